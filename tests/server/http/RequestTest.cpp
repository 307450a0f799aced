// What a handler sees of a request: decoded path segments and query, headers, the bearer token and the
// JSON body; malformed targets are refused with 400.
#include "server/http/Request.h"

#include <gtest/gtest.h>

#include "server/http/HttpError.h"

namespace velunora::server::http {
namespace {

// The tests build Request objects directly, with no socket or server. The target is checked and
// decoded in the constructor, so a malformed one throws before there is an object to ask. The JSON
// body is parsed only when Json() is called, so a request with a broken body can still be built.
TEST(Request, DecodesPathSegmentsAndQuery) {
    // Splitting comes before decoding: a%2Fb stays one segment, "a/b", although Path() shows a
    // slash there. In the query, %26 likewise becomes a plain & inside q and does not start a new
    // field.
    Request r("GET", "/vocab/%D8%B3%D9%84%D8%A7%D9%85/a%2Fb?limit=10&q=a+b%26c&flag&limit=2");
    EXPECT_EQ(r.RawPath(), "/vocab/%D8%B3%D9%84%D8%A7%D9%85/a%2Fb");
    EXPECT_EQ(r.RawQuery(), "limit=10&q=a+b%26c&flag&limit=2");
    EXPECT_EQ(r.Path(), "/vocab/سلام/a/b");
    EXPECT_EQ(r.Segments(), (std::vector<std::string>{"vocab", "سلام", "a/b"}));
    EXPECT_EQ(r.Query("limit"), "10");  // the first of repeated names
    EXPECT_EQ(r.Query("q"), "a b&c");
    EXPECT_EQ(r.Query("flag"), "");
    EXPECT_EQ(r.Query("missing"), std::nullopt);
    // The root path has one empty segment, not an empty list.
    EXPECT_EQ(Request("GET", "/").Segments(), (std::vector<std::string>{""}));
    // '+' is a space only in the query.
    EXPECT_EQ(Request("GET", "/a+b").Path(), "/a+b");
}

TEST(Request, RefusesMalformedTargets) {
    // In order: empty, no leading slash, a full URL, non-hex digits, an escape cut short, an
    // encoded NUL, and a bad escape in the query.
    for (const char* target :
         {"", "relative", "http://host/x", "/bad%zzescape", "/cut%4", "/nul%00byte", "/x?q=%g1"}) {
        try {
            Request r("GET", target);
            ADD_FAILURE() << "accepted " << target;
        } catch (const HttpError& e) {
            EXPECT_EQ(e.Status(), 400u) << target;
        }
    }
}

TEST(Request, HeadersAndBearerToken) {
    struct Case {
        const char* header;
        std::optional<std::string> token;
    };
    // The scheme matches in either case but needs a space after it, and spaces around the token
    // are dropped. A scheme with nothing after it gives nullopt, not an empty token.
    for (const Case& c :
         {Case{"Bearer abc123", "abc123"}, Case{"bearer  abc123 ", "abc123"}, Case{"Bearer ", std::nullopt},
          Case{"Basic abc123", std::nullopt}, Case{"Bearerabc", std::nullopt}}) {
        Request r("GET", "/wallet", {{"authorization", c.header}});
        EXPECT_EQ(r.BearerToken(), c.token) << c.header;
        // Stored in lower case and looked up in upper case, the name still matches; the value
        // comes back untouched, trailing space included.
        EXPECT_EQ(r.Header("AUTHORIZATION"), c.header);
    }
    EXPECT_EQ(Request("GET", "/wallet").BearerToken(), std::nullopt);
}

TEST(Request, JsonBody) {
    Request good("POST", "/auth/request-otp", {}, R"({"phone":"09121234567"})");
    EXPECT_EQ(good.Json()["phone"], "09121234567");
    Request bad("POST", "/auth/request-otp", {}, "{phone:");
    try {
        (void)bad.Json();
        ADD_FAILURE() << "parsed a broken body";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.Status(), 400u);
    }
}

}  // namespace
}  // namespace velunora::server::http
