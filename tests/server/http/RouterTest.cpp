// Routing: which handler a method + path reaches, the {param} values it sees, and the router's own
// answers (404, 405 with Allow, errors from handlers).
#include "server/http/Router.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Log.h"
#include "server/http/HttpError.h"

namespace velunora::server::http {
namespace {

// Handlers made by Named answer with their own route name and the params they saw, so a test can
// read from the response body which route the router picked. MakeRouter registers a table of such
// handlers, and the RouterCases rows send one request each through Dispatch and compare status,
// route and params. The remaining tests cover the Allow header, exceptions thrown by handlers, and
// patterns refused at registration. Everything runs in-process through Dispatch, without a server.
Router::Handler Named(std::string name) {
    return [name](const Request& r) {
        nlohmann::json params = nlohmann::json::object();
        // These are the param names used by the patterns in MakeRouter. A pattern with a new name
        // needs it added here, or its value will not show in the body. An empty value counts as
        // absent.
        for (const char* key : {"id", "path", "a", "b"}) {
            if (!r.Param(key).empty()) params[key] = r.Param(key);
        }
        return Response::Json(200, {{"route", name}, {"params", params}});
    };
}

// Returned by value, so each test dispatches on a router of its own.
Router MakeRouter() {
    Router router;
    // Registered least specific first: specificity, not order, must decide.
    router.Get("/models/{path...}", Named("models-rest"));
    router.Get("/characters/{id}", Named("character"));
    router.Get("/characters/catalogue", Named("catalogue"));
    router.Post("/characters/{id}/unlock", Named("unlock"));
    router.Get("/pair/{a}/{b}", Named("pair"));
    router.Get("/models/manifest", Named("manifest"));
    router.Get("/", Named("root"));
    router.Put("/learner/profile", Named("profile"));
    return router;
}

struct RouteCase {
    // Becomes the last part of the gtest name, so it must be unique among the rows and made of
    // letters and digits.
    const char* name;
    const char* method;
    const char* target;
    unsigned status;
    const char* route;   // expected route name, or "" for the router's own answers
    // Read only when route is not empty, so the 404 and 405 rows can leave it "", which would not
    // parse as JSON.
    const char* params;  // expected params as JSON
};

class RouterCases : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouterCases, ReachesTheExpectedHandler) {
    const RouteCase& c = GetParam();
    Router router = MakeRouter();
    Request request(c.method, c.target);
    Response response = router.Dispatch(request);
    EXPECT_EQ(response.Status(), c.status);
    // Each row's body must parse, the router's own errors included. The HEAD row also expects the
    // GET handler's full body here, so Dispatch does not strip it.
    auto body = nlohmann::json::parse(response.Body());
    if (*c.route) {
        EXPECT_EQ(body["route"], c.route);
        EXPECT_EQ(body["params"], nlohmann::json::parse(c.params));
    } else {
        EXPECT_TRUE(body.contains("error")) << response.Body();
        EXPECT_EQ(response.Header("Content-Type").value_or(""), "application/json");
    }
}

// Several rows come in pairs that fix a boundary. /characters/catalogue fits both the literal and
// {id}, and the literal wins; /models/manifest does the same against {path...}. A rest param joins
// what is left, so /models/a/b/c.zip gives "a/b/c.zip", but like {id} it refuses an empty value.
// DELETE on /learner/profile is 405 because the path exists for PUT, while PUT with a trailing
// slash is 404 because no pattern matches that path at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RouterCases,
    ::testing::Values(
        RouteCase{"Root", "GET", "/", 200, "root", "{}"},
        RouteCase{"LiteralBeatsParam", "GET", "/characters/catalogue", 200, "catalogue", "{}"},
        RouteCase{"Param", "GET", "/characters/vela", 200, "character", R"({"id":"vela"})"},
        RouteCase{"ParamIsDecoded", "GET", "/characters/a%20b", 200, "character", R"({"id":"a b"})"},
        RouteCase{"EncodedSlashStaysInParam", "GET", "/characters/a%2Fb", 200, "character",
                  R"({"id":"a/b"})"},
        RouteCase{"TwoParams", "GET", "/pair/x/y", 200, "pair", R"({"a":"x","b":"y"})"},
        RouteCase{"ParamThenLiteral", "POST", "/characters/vela/unlock", 200, "unlock", R"({"id":"vela"})"},
        RouteCase{"QueryIsNotPartOfThePath", "GET", "/characters/vela?v=3", 200, "character",
                  R"({"id":"vela"})"},
        RouteCase{"LiteralBeatsRest", "GET", "/models/manifest", 200, "manifest", "{}"},
        RouteCase{"RestTakesOneSegment", "GET", "/models/vad.zip", 200, "models-rest",
                  R"({"path":"vad.zip"})"},
        RouteCase{"RestTakesMany", "GET", "/models/a/b/c.zip", 200, "models-rest", R"({"path":"a/b/c.zip"})"},
        RouteCase{"RestNeedsSomething", "GET", "/models/", 404, "", ""},
        RouteCase{"HeadUsesGet", "HEAD", "/characters/vela", 200, "character", R"({"id":"vela"})"},
        RouteCase{"EmptyParamDoesNotMatch", "GET", "/characters/", 404, "", ""},
        RouteCase{"TrailingSlashIsAnotherPath", "PUT", "/learner/profile/", 404, "", ""},
        RouteCase{"UnknownPath", "GET", "/nothing", 404, "", ""},
        RouteCase{"TooManySegments", "GET", "/pair/x/y/z", 404, "", ""},
        RouteCase{"WrongMethod", "DELETE", "/learner/profile", 405, "", ""},
        RouteCase{"CaseMatters", "GET", "/Characters/vela", 404, "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(Router, MethodNotAllowedListsTheMethodsThatWould) {
    Router router = MakeRouter();
    // Only the POST pattern fits this path: /characters/{id} takes a single segment, so the extra
    // /unlock keeps the GET route out of Allow.
    Request request("GET", "/characters/vela/unlock");
    Response response = router.Dispatch(request);
    EXPECT_EQ(response.Status(), 405u);
    EXPECT_EQ(response.Header("Allow").value_or(""), "POST");

    // The path has just a GET route, and Allow adds HEAD because GET routes answer HEAD as well.
    Request put("POST", "/characters/vela");
    EXPECT_EQ(router.Dispatch(put).Header("Allow").value_or(""), "GET, HEAD");
}

TEST(Router, HandlerErrorsBecomeJsonAnswers) {
    Router router;
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void, which does not fit Handler.
    router.Get("/denied", [](const Request&) -> Response { throw HttpError(402, "insufficient_credits"); });
    router.Get("/broken", [](const Request&) -> Response { throw std::runtime_error("database is locked"); });
    // Has to be in place before the dispatches, so that the failure line is caught.
    engine::LogCapture log;

    Request denied("GET", "/denied");
    Response a = router.Dispatch(denied);
    EXPECT_EQ(a.Status(), 402u);
    EXPECT_EQ(nlohmann::json::parse(a.Body()), (nlohmann::json{{"error", "insufficient_credits"}}));

    // The query carries a marker word that the last check looks for in the log.
    Request broken("GET", "/broken?token=secret");
    Response b = router.Dispatch(broken);
    EXPECT_EQ(b.Status(), 500u);
    // The internal reason goes to the log, never to the client; the query stays out of the log.
    EXPECT_EQ(nlohmann::json::parse(b.Body()), (nlohmann::json{{"error", "internal error"}}));
    EXPECT_TRUE(log.Contains("GET /broken failed: database is locked"));
    EXPECT_FALSE(log.Contains("secret"));
}

TEST(Router, RejectsMalformedPatterns) {
    Router router;
    auto ok = [](const Request&) { return Response(204); };
    // In order: no leading slash, an empty name, an unclosed brace, a rest param that is not last,
    // and a rest param without a name. Each is refused when it is registered, so the handler never
    // runs.
    for (const char* bad : {"models", "/a/{}", "/a/{id", "/a/{rest...}/b", "/a/{...}"}) {
        EXPECT_THROW(router.Get(bad, ok), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace velunora::server::http
