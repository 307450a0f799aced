// What one learner does in the burst of the tests with several servers on one database, each step asked
// of the server given, each failure told to `failures`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/server/integration/Concurrently.h"
#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {

// Adds a word on one server and reviews it on another; the word's id, or 0 when a step failed.
inline std::int64_t AddAndReviewWord(LiveServer& adding, LiveServer& reviewing, const std::string& word,
                                     const std::string& token, Failures& failures) {
    auto added = adding.Call("POST", "/vocab/add", nlohmann::json{{"word", word}}, token);
    failures.Expect(added.Status == 200, "add " + added.Body);
    if (added.Status != 200) return 0;
    const std::int64_t id = added.Json()["id"].get<std::int64_t>();
    auto reviewed =
        reviewing.Call("POST", "/vocab/review", nlohmann::json{{"word_id", id}, {"quality", 4}}, token);
    failures.Expect(reviewed.Status == 200, "review " + reviewed.Body);
    return reviewed.Status == 200 ? id : 0;
}

inline void UnlockRobo(LiveServer& server, const std::string& token, Failures& failures) {
    auto unlocked = server.Call("POST", "/characters/robo/unlock", nlohmann::json::object(), token);
    failures.Expect(unlocked.Status == 200, "unlock " + unlocked.Body);
}

// Starts an order of 240 credits on `shop` and delivers its paid callback to every one of `callbacks`
// at once.
inline void PayWithCallbacksToAll(LiveServer& shop, const std::vector<LiveServer*>& callbacks,
                                  const std::string& token, Failures& failures) {
    auto order =
        shop.Call("POST", "/payments/zarinpal/start", nlohmann::json{{"product_id", "credits_240"}}, token);
    failures.Expect(order.Status == 200, "start " + order.Body);
    if (order.Status != 200) return;
    const std::string url = order.Json()["payment_url"];
    const std::string authority = url.substr(url.find("authority=") + 10);
    std::vector<std::function<void()>> deliveries;
    for (LiveServer* server : callbacks)
        deliveries.push_back([&, server] {
            auto paid = server->Get("/payments/zarinpal/callback?Authority=" + authority + "&Status=OK");
            failures.Expect(paid.Status == 302, "callback " + std::to_string(paid.Status));
        });
    AllAtOnce(std::move(deliveries));
}

}  // namespace velunora::testing
