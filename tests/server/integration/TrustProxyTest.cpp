// Behind a reverse proxy every request comes from the proxy's address: with --trust-proxy the sign-in
// limits per address count the address the proxy forwarded (the last X-Forwarded-For entry, not what a
// client wrote before it); without it the header changes nothing.
#include <gtest/gtest.h>

#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// One code request at once per address (a sixth of six an hour).
const std::vector<std::string> OneAtOnce = {"--otp-requests-per-address", "6"};

unsigned Ask(LiveServer& live, const std::string& forwardedFor) {
    return live
        .Call("POST", "/auth/request-otp", nlohmann::json{{"phone", LiveServer::FreshPhone()}}, "",
              "X-Forwarded-For: " + forwardedFor + "\r\n")
        .Status;
}

TEST(TrustProxy, LimitsCountTheForwardedAddressOnlyWhenTrusted) {
    auto trusted = OneAtOnce;
    trusted.push_back("--trust-proxy");
    LiveServer behindProxy(true, trusted);
    EXPECT_EQ(Ask(behindProxy, "10.0.0.1"), 200u);
    EXPECT_EQ(Ask(behindProxy, "10.0.0.1"), 429u) << "the same learner's address";
    EXPECT_EQ(Ask(behindProxy, "10.0.0.2"), 200u) << "another learner behind the same proxy";
    EXPECT_EQ(Ask(behindProxy, "10.0.0.2, 10.0.0.3"), 200u) << "what the proxy added counts, not the claim";
    EXPECT_EQ(Ask(behindProxy, "10.0.0.9, 10.0.0.3"), 429u);

    LiveServer direct(true, OneAtOnce);
    EXPECT_EQ(Ask(direct, "10.0.0.1"), 200u);
    EXPECT_EQ(Ask(direct, "10.0.0.2"), 429u) << "an untrusted header changes nothing";
}

}  // namespace
}  // namespace velunora::testing
