// Paying through the payment gateway's v4 API, against a scripted gateway on 127.0.0.1 that checks the
// merchant id and the amounts as the real one does: request → StartPay → callback → verify → credited
// once, also under repeated and concurrent callbacks; NOK and a failed verification credit nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "engine/io/Files.h"
#include "server/http/HttpServer.h"
#include "tests/server/integration/LiveServer.h"
#include "tests/support/TempDir.h"

namespace velunora::testing {
namespace {

using server::http::Request;
using server::http::Response;

// A scripted gateway runs over real HTTP inside the test process, and the fixture starts a live
// server that is pointed at it and signs in one learner. The tests play the outside parties by
// hand: Pay settles the order at the gateway, and Callback is the browser coming back to the
// server, which then asks the gateway to verify. A credit needs Pay before an "OK" callback.
// Outcomes are read from both sides: redirects, wallet and ledger on the server, and the recorded
// request and verify count on the gateway.
constexpr std::string_view Merchant = "1344b5d4-0048-11e8-94db-005056a205be";

// The gateway's side: orders by authority, and whether the learner paid on the StartPay page.
class ScriptedGateway {
  public:
    ScriptedGateway() {
        server::http::Router router;
        // The handlers capture this, so the object has to stay at one address while the server
        // runs.
        router.Post("/pg/v4/payment/request.json", [this](const Request& r) { return OnRequest(r); });
        router.Post("/pg/v4/payment/verify.json", [this](const Request& r) { return OnVerify(r); });
        server::http::ServerOptions options;
        options.Host = "127.0.0.1";
        // Port 0 lets the system pick a free port, so Base() is useful only after Start().
        options.Port = 0;
        server = std::make_unique<server::http::HttpServer>(std::move(router), options);
        server->Start();
    }
    std::string Base() const { return server->BaseUrl(); }

    // The learner pays (or not) on the StartPay page of that authority.
    void Pay(const std::string& authority) {
        std::lock_guard lock(mutex);
        // An unknown authority would add an order with amount 0 here, so pass one that OnRequest
        // handed out.
        orders[authority].paid = true;
    }
    nlohmann::json LastRequest() {
        std::lock_guard lock(mutex);
        return lastRequest;
    }
    int Verifications() const { return verifications.load(); }

  private:
    struct Order {
        int amount = 0;
        bool paid = false, verified = false;
    };
    // A refusal is still HTTP 200: only the body tells it from a success, with "data" an empty
    // array and the code under "errors". A success has the empty array under "errors" instead.
    static Response Refuse(int code, const std::string& message) {
        return Response::Json(
            200,
            {{"data", nlohmann::json::array()},
             {"errors", {{"code", code}, {"message", message}, {"validations", nlohmann::json::array()}}}});
    }
    Response OnRequest(const Request& r) {
        // With exceptions off, malformed JSON gives a discarded value, which fails the is_object()
        // check below and is refused with -11.
        auto body = nlohmann::json::parse(r.Body(), nullptr, false);
        std::lock_guard lock(mutex);
        // Stored before the checks, so a refused body can be inspected too.
        lastRequest = body;
        if (!body.is_object() || body.value("merchant_id", "") != Merchant) return Refuse(-11, "merchant");
        // A missing amount becomes null through operator[] and is refused like a string or a
        // fraction. 999 is refused, 1000 passes.
        if (!body["amount"].is_number_integer() || body["amount"].get<int>() < 1000)
            return Refuse(-9, "amount");
        if (body.value("currency", "") != "IRT" || !body.contains("callback_url") ||
            !body["metadata"].contains("order_id"))
            return Refuse(-9, "validation");
        // Orders are never erased, so the size under the lock gives a new number each time: the
        // first order ends in 100000000, the next in 100000001.
        std::string authority = "A00000000000000000000000000" + std::to_string(100000000 + orders.size());
        orders[authority].amount = body["amount"];
        return Response::Json(200, {{"data",
                                     {{"code", 100},
                                      {"message", "Success"},
                                      {"authority", authority},
                                      {"fee_type", "Merchant"},
                                      {"fee", 0}}},
                                    {"errors", nlohmann::json::array()}});
    }
    Response OnVerify(const Request& r) {
        // Counted before any check, so refused verifications count as well; the NOK test relies on
        // this to show that no call came at all.
        ++verifications;
        auto body = nlohmann::json::parse(r.Body(), nullptr, false);
        std::lock_guard lock(mutex);
        if (!body.is_object() || body.value("merchant_id", "") != Merchant) return Refuse(-11, "merchant");
        auto it = orders.find(body.value("authority", ""));
        if (it == orders.end()) return Refuse(-54, "authority");
        // The amount must be repeated exactly as requested. It is compared before the payment, so
        // a wrong amount on an unpaid order gives -50, not -51.
        if (body["amount"] != it->second.amount) return Refuse(-50, "amount");
        if (!it->second.paid) return Refuse(-51, "not paid");
        // The first successful verify of an order gets 100 and later ones 101. Reading and setting
        // the flag under one lock means just one of several concurrent calls sees 100.
        int code = it->second.verified ? 101 : 100;
        it->second.verified = true;
        return Response::Json(200, {{"data", {{"code", code}, {"message", "Verified"}, {"ref_id", 201}}},
                                    {"errors", nlohmann::json::array()}});
    }

    // Guards orders and lastRequest, which the server's handlers and the test thread both use. The
    // verification counter is atomic and needs no lock.
    std::mutex mutex;
    std::map<std::string, Order> orders;
    nlohmann::json lastRequest;
    std::atomic<int> verifications{0};
    // Declared last so that it is destroyed first, while the mutex and orders its handlers use
    // still exist.
    std::unique_ptr<server::http::HttpServer> server;
};

class PaymentGatewayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string merchantFile = (keys / "merchant").string();
        // The file ends in a newline but OnRequest compares the whole id, so orders succeed only
        // if the server drops the newline.
        engine::Files::WriteAtomic(merchantFile, std::string(Merchant) + "\n", 0600);
        live = std::make_unique<LiveServer>(
            true, std::vector<std::string>{"--payment-merchant-file", merchantFile, "--payment-api",
                                           gateway.Base()});
        token = live->SignIn(LiveServer::FreshPhone());
    }
    nlohmann::json Start(const std::string& product = "credits_240") {
        auto reply =
            live->Call("POST", "/payments/zarinpal/start", nlohmann::json{{"product_id", product}}, token);
        EXPECT_EQ(reply.Status, 200u) << reply.Body;
        return reply.Json();
    }
    // Takes what follows the last slash: ".../pg/StartPay/A0..." gives "A0...".
    static std::string Authority(const nlohmann::json& order) {
        std::string url = order["payment_url"];
        return url.substr(url.rfind('/') + 1);
    }
    // Sends no token, as the order has to be found by its authority alone. The status is only what
    // the URL claims, whatever the gateway knows.
    LiveServer::Reply Callback(const std::string& authority, const std::string& status) {
        return live->Get("/payments/zarinpal/callback?Authority=" + authority + "&Status=" + status);
    }
    int Balance() { return live->Get("/wallet", token).Json()["balance"]; }
    // Counts payment rows of all learners, which is enough because the fixture signs in just one.
    int PaymentCredits() {
        return std::stoi(live->Query("SELECT COUNT(*) FROM ledger WHERE reason = 'payment'")[0][0]);
    }

    // Declared before live, so the gateway and the key folder outlive the server process that uses
    // them.
    ScriptedGateway gateway;
    TempDir keys;
    std::unique_ptr<LiveServer> live;
    std::string token;
};

TEST_F(PaymentGatewayTest, AnOrderGoesFromRequestToStartPayToAVerifiedCredit) {
    auto packages = live->Get("/packages", token).Json();
    const auto& package = packages[0];
    // Balances are compared with this starting value, so the tests don't depend on what a new
    // learner is given.
    int before = Balance();
    auto order = Start(package["product_id"]);
    std::string authority = Authority(order);
    EXPECT_EQ(order["payment_url"], gateway.Base() + "/pg/StartPay/" + authority);
    auto asked = gateway.LastRequest();
    // The toman price goes out unconverted, matching the "IRT" currency that OnRequest insists on.
    EXPECT_EQ(asked["amount"], package["price_toman"]);
    EXPECT_EQ(asked["metadata"]["order_id"], std::to_string(order["order_id"].get<int>()));
    EXPECT_TRUE(asked["callback_url"].get<std::string>().ends_with("/payments/zarinpal/callback"));

    gateway.Pay(authority);
    auto back = Callback(authority, "OK");
    EXPECT_EQ(back.Status, 302u);
    EXPECT_EQ(back.Header("Location").value_or(""),
              "velunora://payment?order_id=" + std::to_string(order["order_id"].get<int>()) + "&status=paid");
    EXPECT_EQ(gateway.Verifications(), 1);
    EXPECT_EQ(Balance(), before + package["credits"].get<int>());

    // The same callback again (a reload): the order is settled, nothing more is credited.
    EXPECT_EQ(Callback(authority, "OK").Status, 302u);
    EXPECT_EQ(Balance(), before + package["credits"].get<int>());
}

TEST_F(PaymentGatewayTest, NokAndAFailedVerificationCreditNothing) {
    int before = Balance();
    auto cancelled = Start();
    gateway.Pay(Authority(cancelled));  // even a paid-looking order: NOK is never verified
    auto back = Callback(Authority(cancelled), "NOK");
    EXPECT_NE(back.Header("Location").value_or("").find("status=failed"), std::string::npos);
    EXPECT_EQ(gateway.Verifications(), 0);

    auto unpaid = Start();  // "OK" in the URL, but the gateway says it was not paid
    back = Callback(Authority(unpaid), "OK");
    EXPECT_NE(back.Header("Location").value_or("").find("status=failed"), std::string::npos);
    EXPECT_EQ(gateway.Verifications(), 1);
    EXPECT_EQ(Balance(), before);
    EXPECT_EQ(PaymentCredits(), 0);
}

TEST_F(PaymentGatewayTest, TwentyCallbacksAtOnceCreditOnce) {
    int before = Balance();
    auto order = Start();
    std::string authority = Authority(order);
    gateway.Pay(authority);
    std::vector<std::thread> callers;
    // Atomic because all twenty threads add to it; each adds 1 for a 302 and 0 for anything else.
    std::atomic<int> redirected{0};
    for (int i = 0; i < 20; ++i)
        callers.emplace_back([&] { redirected += Callback(authority, "OK").Status == 302u; });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(redirected.load(), 20);
    EXPECT_EQ(Balance(), before + order["credits"].get<int>());
    EXPECT_EQ(PaymentCredits(), 1);
    // Not exactly 1: several callbacks may reach the gateway before the order is settled, the
    // first answered 100 and the others 101. What must stay single is the credit.
    EXPECT_GE(gateway.Verifications(), 1);
}

TEST_F(PaymentGatewayTest, AGatewayThatRefusesTheOrderLeavesNoneBehind) {
    // SetUp's server holds the accepted merchant id, so it is stopped and replaced by one started
    // with another id. The old token goes with it, hence the second sign-in below.
    live.reset();
    std::string wrongFile = (keys / "wrong").string();
    engine::Files::WriteAtomic(wrongFile, "not-our-merchant\n", 0600);
    live = std::make_unique<LiveServer>(true, std::vector<std::string>{"--payment-merchant-file", wrongFile,
                                                                       "--payment-api", gateway.Base()});
    token = live->SignIn(LiveServer::FreshPhone());
    auto reply =
        live->Call("POST", "/payments/zarinpal/start", nlohmann::json{{"product_id", "credits_240"}}, token);
    // The gateway answers -11 inside an HTTP 200, so this 503 shows that the server read the body
    // and not just the status.
    EXPECT_EQ(reply.Status, 503u) << reply.Body;
    EXPECT_EQ(live->Query("SELECT COUNT(*) FROM orders")[0][0], "0");
}

}  // namespace
}  // namespace velunora::testing
