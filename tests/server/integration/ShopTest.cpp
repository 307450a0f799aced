// Packages, orders and the development payment gateway against a real server: the page, the callback's
// redirect to the app, an order credited exactly once, and order status for its owner only.
#include <gtest/gtest.h>

#include "tests/server/integration/LiveServer.h"

namespace velunora::testing {
namespace {

// Sends HTTP requests to one live server that the whole suite shares, with each test signed in as
// a newly created learner who starts at 80 credits. A purchase begins in Start, and the order JSON
// it returns feeds the other helpers: PagePath and Authority cut pieces out of its payment_url,
// Callback answers as the gateway would, and Order reads back the resulting status and balance.
// Orders and ledger rows of earlier tests stay in the shared database, so checks have to be tied
// to the current token.
class ShopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new LiveServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LiveServer* server;

    // A new phone number per test gives a new learner, which is why the literal balances 80 and
    // 560 hold in whatever order the tests run.
    void SetUp() override { token = server->SignIn(LiveServer::FreshPhone()); }

    nlohmann::json Start(const std::string& product) {
        auto reply =
            server->Call("POST", "/payments/zarinpal/start", nlohmann::json{{"product_id", product}}, token);
        // EXPECT rather than ASSERT, because the fatal form returns without a value and so can't
        // be used in a function that returns JSON.
        EXPECT_EQ(reply.Status, 200u) << reply.Body;
        return reply.Json();
    }
    // The gateway page's path and query, from the absolute payment_url.
    std::string PagePath(const nlohmann::json& order) {
        std::string url = order["payment_url"];
        std::string base = "http://127.0.0.1:" + std::to_string(server->Port());
        EXPECT_TRUE(url.starts_with(base + "/")) << url;
        // The base has no trailing slash, so the result keeps its leading one and can go straight
        // to Get.
        return url.substr(base.size());
    }
    std::string Authority(const nlohmann::json& order) {
        std::string url = order["payment_url"];
        // Skips the 10 characters of "authority=" and takes the rest of the URL, so this relies on
        // authority being the last parameter.
        return url.substr(url.find("authority=") + 10);
    }
    // Sends no token, as the order is found by its authority alone. The 302 itself is returned,
    // which lets tests inspect Location.
    LiveServer::Reply Callback(const std::string& authority, const std::string& status) {
        return server->Get("/payments/zarinpal/callback?Authority=" + authority + "&Status=" + status);
    }
    nlohmann::json Order(const nlohmann::json& order) {
        return server->Get("/payments/orders/" + std::to_string(order["order_id"].get<int>()), token).Json();
    }

    std::string token;
};

LiveServer* ShopTest::server = nullptr;

TEST_F(ShopTest, PackagesAreThreeWithTheirMinutes) {
    auto packages = server->Get("/packages", token).Json();
    ASSERT_EQ(packages.size(), 3u) << packages.dump();
    // Starting at 0 makes the first package prove it has credits, and each later one must hold
    // strictly more than the one before.
    int previous = 0;
    for (const auto& p : packages) {
        EXPECT_EQ(p.size(), 4u) << p.dump();
        EXPECT_FALSE(p["product_id"].get<std::string>().empty());
        EXPECT_GT(p["price_toman"].get<int>(), 0);
        EXPECT_GT(p["credits"].get<int>(), previous);
        // Integer division: 480 credits give 60 minutes.
        EXPECT_EQ(p["est_minutes"], p["credits"].get<int>() / 8);
        previous = p["credits"];
    }
}

TEST_F(ShopTest, PaidOrderIsCreditedOnce) {
    auto order = Start("credits_480");
    EXPECT_EQ(order["credits"], 480);
    EXPECT_GT(order["order_id"].get<int>(), 0);
    // Comparing the whole object also fails on an extra field, not just on a wrong value.
    EXPECT_EQ(Order(order), (nlohmann::json{{"status", "open"}, {"credits", 480}, {"balance", 80}}));

    auto page = server->Get(PagePath(order));
    ASSERT_EQ(page.Status, 200u) << page.Body;
    EXPECT_EQ(page.Header("Content-Type").value_or("").substr(0, 9), "text/html");
    // The page shows numbers in Persian digits, so 480 is looked for as ۴۸۰. The last two entries
    // match the fields that submit OK and NOK.
    for (const char* part : {"dir=\"rtl\"", "پرداخت", "انصراف", "۴۸۰", "۱۷۹٬۰۰۰", "Status\" value=\"OK\"",
                             "Status\" value=\"NOK\""})
        EXPECT_NE(page.Body.find(part), std::string::npos) << part;

    auto paid = Callback(Authority(order), "OK");
    EXPECT_EQ(paid.Status, 302u);
    EXPECT_TRUE(paid.Header("Location").value_or("").starts_with("velunora://payment"))
        << paid.Header("Location").value_or("");
    // 80 to start with plus the 480 bought.
    EXPECT_EQ(Order(order), (nlohmann::json{{"status", "paid"}, {"credits", 480}, {"balance", 560}}));

    // The gateway calling again, or the learner going back and cancelling, changes nothing.
    EXPECT_EQ(Callback(Authority(order), "OK").Status, 302u);
    EXPECT_EQ(Callback(Authority(order), "NOK").Status, 302u);
    EXPECT_EQ(Order(order)["balance"], 560);
    EXPECT_EQ(Order(order)["status"], "paid");
    EXPECT_EQ(server->Get("/wallet", token).Json()["balance"], 560);
    EXPECT_EQ(server->Get(PagePath(order)).Body.find("value=\"OK\""), std::string::npos)
        << "no buttons once paid";

    // The balance alone could hide a double credit that was later reversed; one row summing to 480
    // can't.
    auto rows =
        server->Query("SELECT COUNT(*), SUM(delta) FROM ledger WHERE learner_id = ?1 AND reason = 'payment'",
                      {server->LearnerId(token)});
    EXPECT_EQ(rows[0][0], "1");
    EXPECT_EQ(rows[0][1], "480");
}

TEST_F(ShopTest, CancelledOrderFailsAndCreditsNothing) {
    auto order = Start("credits_240");
    auto cancelled = Callback(Authority(order), "NOK");
    EXPECT_EQ(cancelled.Status, 302u);
    EXPECT_NE(cancelled.Header("Location").value_or("").find("failed"), std::string::npos);
    EXPECT_EQ(Order(order), (nlohmann::json{{"status", "failed"}, {"credits", 240}, {"balance", 80}}));
    // A late OK still gets its redirect, but must not revive the cancelled order.
    EXPECT_EQ(Callback(Authority(order), "OK").Status, 302u);
    EXPECT_EQ(Order(order)["status"], "failed") << "a failed order stays failed";
    EXPECT_EQ(server->Get("/wallet", token).Json()["balance"], 80);
}

TEST_F(ShopTest, BadRequestsAreRefused) {
    EXPECT_EQ(
        server->Call("POST", "/payments/zarinpal/start", nlohmann::json{{"product_id", "free_money"}}, token)
            .Status,
        400u);
    EXPECT_EQ(server->Get("/payments/orders/999999", token).Status, 404u);
    EXPECT_EQ(server->Get("/payments/orders/abc", token).Status, 404u);
    // Decodes to "1 OR 1=1": an id that merely begins with a number must not be read as order 1.
    EXPECT_EQ(server->Get("/payments/orders/1%20OR%201=1", token).Status, 404u);
    EXPECT_EQ(Callback("0000", "OK").Status, 404u);
    EXPECT_EQ(server->Get("/payments/zarinpal/callback?Status=OK").Status, 400u);
    // The raw spaces break the request line, hence 400. The encoded form below is well-formed,
    // reaches the lookup and matches no order, hence 404.
    EXPECT_EQ(server->Get("/payments/zarinpal/gateway?authority=' OR 1=1 --").Status, 400u);
    EXPECT_EQ(server->Get("/payments/zarinpal/gateway?authority=%27%20OR%201%3D1%20--").Status, 404u);
    EXPECT_EQ(server->Get("/wallet", token).Json()["balance"], 80);
}

}  // namespace
}  // namespace velunora::testing
