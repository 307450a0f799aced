// Sign-in codes through an SMS provider's one-time-code API, against a scripted provider on 127.0.0.1:
// what one code request sends (receptor, template, the code as token, the key in the path or a header),
// which failures are tried again, and that a code that could not be sent is taken back.
#include <gtest/gtest.h>

#include "engine/io/Files.h"
#include "server/http/UrlCoding.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempDir.h"

namespace velunora::testing {
namespace {

// Starts a LiveServer whose SMS gateway address points at a scripted provider, then compares what
// the app's client is told with what the provider received. A test scripts the provider's answer
// for a path, requests a code over HTTP, and then counts or inspects the recorded requests through
// Calls and LastRequest. The provider belongs to the fixture and keeps its record for the whole
// test, even when several servers or answers are used in turn.
constexpr std::string_view Key = "sms-key-0123456789abcdef";
// Success needs 200 twice, as the HTTP status and as return.status; the refusal cases below show
// that the first isn't enough.
const std::string Sent = R"({"return":{"status":200,"message":"OK"},"entries":[{"messageid":1}]})";

class SmsGatewayTest : public ::testing::Test {
  protected:
    std::unique_ptr<LiveServer> Start(bool keyInHeader) {
        keyFile = (keys / "sms.key").string();
        // The file ends in a newline while inPath is built from the bare key, so the paths match
        // only if the server strips it.
        engine::Files::WriteAtomic(keyFile, std::string(Key) + "\n", 0600);
        // The 2000 ms time-out has to stay below the 3000 ms pause in the silent-provider test.
        std::vector<std::string> flags = {"--sms-gateway",  provider.Url("/v1"), "--sms-key-file",   keyFile,
                                          "--sms-template", "velunora-otp",      "--sms-timeout-ms", "2000"};
        if (keyInHeader) flags.insert(flags.end(), {"--sms-key-in", "header"});
        return std::make_unique<LiveServer>(true, flags);
    }
    static std::map<std::string, std::string> Form(const std::string& body) {
        std::map<std::string, std::string> fields;
        // A body that can't be parsed becomes an empty list, so the field comparisons fail instead
        // of the test crashing. If a name occurs twice, the last value wins.
        for (auto& [name, value] :
             server::http::ParseQuery(body).value_or(decltype(server::http::ParseQuery(body))::value_type{}))
            fields[name] = value;
        return fields;
    }
    // Counts since the start of the test, so a test that asks repeatedly on one path must compare
    // with an earlier count.
    std::size_t Calls(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : provider.Requests())
            n += r.Path == path;
        return n;
    }

    ScriptedServer provider;
    TempDir keys;
    std::string keyFile;
    const std::string inPath = "/v1/" + std::string(Key) + "/verify/lookup.json";
};

TEST_F(SmsGatewayTest, ACodeRequestSendsOneSmsWithReceptorTemplateAndToken) {
    for (bool keyInHeader : {false, true}) {
        SCOPED_TRACE(keyInHeader ? "key in a header" : "key in the path");
        // The two modes use different paths, so exactly one call is expected in each pass although
        // the provider is shared.
        const std::string path = keyInHeader ? "/v1/verify/lookup.json" : inPath;
        provider.Script("POST", path, {.Body = Sent});
        auto server = Start(keyInHeader);
        std::string phone = LiveServer::FreshPhone();
        auto reply = server->Call("POST", "/auth/request-otp", nlohmann::json{{"phone", phone}});
        ASSERT_EQ(reply.Status, 200u) << reply.Body;
        ASSERT_EQ(Calls(path), 1u);
        // Dereferencing is fine here because the ASSERT above has established that a request was
        // recorded.
        auto sent = *provider.LastRequest(path);
        EXPECT_EQ(sent.Header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
        auto form = Form(sent.Body);
        // The leading 0 gives way to the country code: 09120000001 would be sent as +989120000001.
        EXPECT_EQ(form["receptor"], "+98" + phone.substr(1)) << "the number in its international form";
        EXPECT_EQ(form["template"], "velunora-otp");
        EXPECT_EQ(form["token"], reply.Json()["dev_code"]);
        // With the key in the path, the header must be absent or empty.
        EXPECT_EQ(sent.Header("apikey").value_or(""), keyInHeader ? std::string(Key) : "");
        auto login = server->Call("POST", "/auth/verify-otp",
                                  nlohmann::json{{"phone", phone}, {"code", form["token"]}});
        EXPECT_EQ(login.Status, 200u) << "the code the provider sent signs in";
    }
}

TEST_F(SmsGatewayTest, ProviderErrorsAreTriedAgainRefusalsAreNotAndAFailedCodeIsTakenBack) {
    auto server = Start(false);
    struct Case {
        const char* name;
        ScriptedServer::Reply answer;
        std::size_t tries;
    };
    const Case cases[] = {
        {"a provider error is tried three times", {.Status = 502, .Body = R"({"return":{"status":502}})"}, 3},
        {"a refusal is not tried again", {.Status = 403, .Body = R"({"return":{"status":403}})"}, 1},
        {"a bad return.status in a 200 is a refusal",
         {.Status = 200, .Body = R"({"return":{"status":411}})"},
         1},
    };
    // One number for all cases on purpose: if a failed code were kept, the next request would hit
    // the wait between codes and not return 503.
    std::string phone = LiveServer::FreshPhone();
    for (const auto& c : cases) {
        provider.Script("POST", inPath, c.answer);
        // Earlier cases are still in the record: after the first one this is 3, so a single new
        // try gives 4 - 3 = 1.
        std::size_t before = Calls(inPath);
        auto reply = server->Call("POST", "/auth/request-otp", nlohmann::json{{"phone", phone}});
        EXPECT_EQ(reply.Status, 503u) << c.name << ": " << reply.Body;
        EXPECT_EQ(reply.Json()["error"], "sms_unavailable") << c.name;
        EXPECT_EQ(Calls(inPath) - before, c.tries) << c.name;
    }
    // None of the failed codes used up the minute between codes: the next one goes out at once.
    provider.Script("POST", inPath, {.Body = Sent});
    auto reply = server->Call("POST", "/auth/request-otp", nlohmann::json{{"phone", phone}});
    EXPECT_EQ(reply.Status, 200u) << reply.Body;
}

TEST_F(SmsGatewayTest, ASilentProviderTimesOutAndIsTriedAgain) {
    // The pause outlasts the server's time-out, so every attempt is given up before the answer
    // arrives.
    provider.Script("POST", inPath, {.Chunks = {Sent}, .Pause = std::chrono::milliseconds(3000)});
    auto server = Start(false);
    auto reply =
        server->Call("POST", "/auth/request-otp", nlohmann::json{{"phone", LiveServer::FreshPhone()}});
    EXPECT_EQ(reply.Status, 503u) << reply.Body;
    // A time-out gets the same three tries as a 502, unlike a refusal.
    EXPECT_EQ(Calls(inPath), 3u);
}

}  // namespace
}  // namespace velunora::testing
