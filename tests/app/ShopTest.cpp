// The shop in the whole app: the development server's packages, a purchase paid on the development
// gateway and credited on the return to the app; and, against a scripted backend that counts the order
// checks, how often an open order is asked about and when the stored order is kept or cleared.
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/net/HttpRequest.h"
#include "tests/app/LearnerFixture.h"
#include "tests/support/ScriptedServer.h"

using namespace tutor;
using namespace tutor::testing;
using velunora::testing::ScriptedServer;

namespace {

constexpr const char* kComeBack =
    "پس از پرداخت به برنامه برگرد؛ اعتبار خودکار اضافه می‌شود.";
constexpr const char* kNotPaid =
    "پرداخت انجام نشد. اگر مبلغی کسر شده، تا چند ساعت به حساب شما برمی‌گردد.";

class ShopTest : public LearnerTest {
  protected:
    void OpenShop() {
        app->OnTab(Tab::Shop);
        Settle();
        ASSERT_EQ(app->ActiveScreenName(), "Shop");
    }
    std::string ShopStatus() { return app->ShopStatus()->Value(); }
    std::vector<engine::RectTransform*> Rows() {
        return host.Ui().FindAll("Shop/Scroll/Viewport/Content/Package");
    }
    std::string RowText(engine::RectTransform* row, std::string_view path) {
        engine::RectTransform* node = path.empty() ? row : row->Find(path);
        return node != nullptr ? node->GetComponent<PersianLabel>()->Value() : "<none>";
    }
    std::int64_t PendingOrder() { return app->Settings().GetInt(TutorApp::PendingOrderKey, 0); }
    // The learner comes back to the app from the browser.
    void ReturnToApp() {
        host.SetFocus(false);
        host.Step();
        host.SetFocus(true);
        host.Step();
    }
    // What the gateway page's pay button sends: the order's reference with "OK". Status of the answer.
    int PayOnGateway(const std::string& paymentUrl) {
        const std::string authority = paymentUrl.substr(paymentUrl.find("authority=") + 10);
        engine::HttpRequest pay(
            "GET",
            DevServer().process.Url("/payments/zarinpal/callback?Authority=" + authority + "&Status=OK"));
        pay.Send();
        engine::RunSync(pay.WaitAsync());
        return pay.StatusCode();
    }
};

// A signed-in learner on a backend whose order answers are scripted by the test.
class ScriptedShopTest : public ShopTest {
  protected:
    void LaunchSignedIn(std::int64_t pendingOrder) {
        const ScriptedServer::Fields json{{"Content-Type", "application/json"}};
        server.Script("GET", "/wallet",
                      {.Headers = json, .Body = R"({"balance":16,"credits_per_minute":8})"});
        server.Script(
            "GET", "/learner/state",
            {.Headers = json, .Body = R"({"age_group":"adult","goal":"travel","placement_done":true})"});
        TokenStore().Set(ApiClient::TokenKey, "token-of-a-learner");
        PointAt(server.Url());
        if (pendingOrder != 0)
            Seed([&](engine::SettingsStore& s) { s.SetInt(TutorApp::PendingOrderKey, pendingOrder); });
        Launch();
        ASSERT_TRUE(StepUntil([&] { return app->Initialized() && app->RunningTasks() == 0; }));
    }
    void ScriptOrder(const std::string& body) {
        server.Script("GET", "/payments/orders/7",
                      {.Headers = {{"Content-Type", "application/json"}}, .Body = body});
    }
    int OrderChecks() {
        int n = 0;
        for (const auto& r : server.Requests())
            n += r.Path == "/payments/orders/7" ? 1 : 0;
        return n;
    }
    ScriptedServer server;
};

}  // namespace

TEST_F(ShopTest, APackageBoughtOnTheGatewayIsCreditedOnTheReturnToTheApp) {
    NewLearner();
    const std::vector<PackageInfo> packages = engine::RunSync(Client().GetPackages());
    ASSERT_EQ(packages.size(), 3u);
    LaunchHome();
    const int before = app->Balance();
    OpenShop();

    // Every package in the server's order, with its minutes, credits and price.
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), packages.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(RowText(rows[i], "Texts/Label"),
                  Strings::T("credits.package", {{"n", packages[i].est_minutes}}));
        EXPECT_EQ(RowText(rows[i], "Price"), Strings::Money(packages[i].price_toman) + " تومان");
        EXPECT_EQ(RowText(rows[i]->Find("Texts")->GetChild(1), ""),
                  Strings::Fa(packages[i].credits) + " اعتبار");
    }
    EXPECT_EQ(ShopStatus(), "");

    TapAndSettle(rows[1]);
    ASSERT_EQ(host.OpenedUrls().size(), 1u);
    const std::string url = host.OpenedUrls()[0];
    EXPECT_TRUE(url.starts_with(DevServer().process.Url("/payments/zarinpal/gateway?authority="))) << url;
    EXPECT_GT(PendingOrder(), 0);
    EXPECT_EQ(ShopStatus(), kComeBack);

    // Coming back before paying: the order stays open and stored.
    ReturnToApp();
    Settle();
    EXPECT_GT(PendingOrder(), 0);
    EXPECT_EQ(ShopStatus(), kComeBack);

    EXPECT_EQ(PayOnGateway(url), 302);
    SendLink("velunora://payment");
    ASSERT_TRUE(StepUntil([&] { return ShopStatus().starts_with("پرداخت موفق بود"); }));
    EXPECT_EQ(ShopStatus(), "پرداخت موفق بود. " + Strings::Fa(packages[1].credits) + " اعتبار اضافه شد.");
    EXPECT_EQ(app->Balance(), before + packages[1].credits);
    EXPECT_EQ(PendingOrder(), 0);
    EXPECT_FALSE(app->Settings().Has(TutorApp::PendingOrderKey));
    EXPECT_EQ(Text("Conversation/Credits/Label"), Strings::Fa(app->Minutes()) + " دقیقه");
}

TEST_F(ScriptedShopTest, AnOrderPaidOnTheThirdCheckIsCreditedAfterTwoWaits) {
    LaunchSignedIn(7);
    ScriptOrder(R"({"status":"open","credits":0,"balance":16})");
    ReturnToApp();
    ASSERT_TRUE(StepUntil([&] { return OrderChecks() == 2; }));
    // The next check waits 1.5 s on the host's clock, so the answer changes before it is asked.
    ScriptOrder(R"({"status":"paid","credits":480,"balance":496})");
    ASSERT_TRUE(StepUntil([&] { return ShopStatus() != ""; }));
    Settle();
    EXPECT_EQ(OrderChecks(), 3);
    EXPECT_EQ(ShopStatus(), "پرداخت موفق بود. ۴۸۰ اعتبار اضافه شد.");
    EXPECT_EQ(app->Balance(), 496);
    EXPECT_EQ(Text("Conversation/Credits/Label"), "۶۲ دقیقه");
    EXPECT_FALSE(app->Settings().Has(TutorApp::PendingOrderKey));
}

TEST_F(ScriptedShopTest, TheStoredOrderIsKeptUntilTheServerSettlesIt) {
    struct Case {
        const char* name;
        unsigned status;
        const char* body;
        int checks;
        std::string line;
        bool kept;
    };
    const Case cases[] = {
        {"open six times", 200, R"({"status":"open","credits":0,"balance":16})", 6, "", true},
        {"failed", 200, R"({"status":"failed","credits":0,"balance":16})", 1, kNotPaid, false},
        {"the check fails", 500, R"({"error":"internal"})", 1, "", true},
    };
    LaunchSignedIn(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->Settings().SetInt(TutorApp::PendingOrderKey, 7);
        app->ShopStatus()->SetValue("");
        server.Script(
            "GET", "/payments/orders/7",
            {.Status = c.status, .Headers = {{"Content-Type", "application/json"}}, .Body = c.body});
        const int before = OrderChecks();
        engine::LogCapture log;
        ReturnToApp();
        ASSERT_TRUE(StepUntil([&] { return OrderChecks() > before; }));
        Settle();
        EXPECT_EQ(OrderChecks() - before, c.checks);
        EXPECT_EQ(ShopStatus(), c.line);
        EXPECT_EQ(app->Settings().Has(TutorApp::PendingOrderKey), c.kept);
        EXPECT_EQ(log.Contains("order check: "), c.status != 200);
        EXPECT_EQ(app->Balance(), 16);
    }
}

TEST_F(ScriptedShopTest, NoOrderOrNoSessionMakesNoRequest) {
    ScriptOrder(R"({"status":"paid","credits":480,"balance":496})");
    LaunchSignedIn(0);
    ReturnToApp();
    SendLink("velunora://payment");
    Settle();
    EXPECT_EQ(OrderChecks(), 0);

    // Signed out with an order stored: neither a return nor the link asks, and the order stays.
    app->SignOut();
    app->Settings().SetInt(TutorApp::PendingOrderKey, 7);
    ReturnToApp();
    SendLink("velunora://payment");
    Settle();
    EXPECT_EQ(OrderChecks(), 0);
    EXPECT_EQ(PendingOrder(), 7);
}

TEST_F(ScriptedShopTest, FailuresShowOnTheStatusLine) {
    const ScriptedServer::Fields json{{"Content-Type", "application/json"}};
    LaunchSignedIn(0);

    // An empty list: no rows and no message.
    server.Script("GET", "/packages", {.Headers = json, .Body = "[]"});
    OpenShop();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(ShopStatus(), "");

    server.Script("GET", "/packages", {.Status = 418, .Body = "no packages today"});
    OpenShop();
    EXPECT_TRUE(ShopStatus().starts_with("بسته‌ها بارگذاری نشد: ")) << ShopStatus();

    server.Script("GET", "/packages",
                  {.Headers = json,
                   .Body = R"([{"product_id":"p1","price_toman":99000,"credits":240,"est_minutes":30}])"});
    OpenShop();
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(ShopStatus(), "");

    // The gateway refuses the order: nothing is stored, nothing opens.
    server.Script("POST", "/payments/zarinpal/start", {.Status = 418, .Body = "gateway says no"});
    TapAndSettle(Rows()[0]);
    EXPECT_TRUE(ShopStatus().starts_with("خطا در اتصال به درگاه: ")) << ShopStatus();
    EXPECT_FALSE(app->Settings().Has(TutorApp::PendingOrderKey));
    EXPECT_TRUE(host.OpenedUrls().empty());

    // A payment page the browser must not be handed is not opened, and the learner is told.
    server.Script(
        "POST", "/payments/zarinpal/start",
        {.Headers = json, .Body = R"js({"order_id":9,"payment_url":"javascript:alert(1)","credits":240})js"});
    TapAndSettle(Rows()[0]);
    EXPECT_TRUE(host.OpenedUrls().empty());
    EXPECT_TRUE(ShopStatus().starts_with("خطا در اتصال به درگاه: ")) << ShopStatus();
    EXPECT_FALSE(app->Settings().Has(TutorApp::PendingOrderKey));

    server.Script(
        "POST", "/payments/zarinpal/start",
        {.Headers = json,
         .Body = R"({"order_id":9,"payment_url":")" + server.Url("/pay/9") + R"(","credits":240})"});
    TapAndSettle(Rows()[0]);
    ASSERT_EQ(host.OpenedUrls().size(), 1u);
    EXPECT_EQ(host.OpenedUrls()[0], server.Url("/pay/9"));
    EXPECT_EQ(PendingOrder(), 9);
    EXPECT_EQ(ShopStatus(), kComeBack);
    const auto start = server.LastRequest("/payments/zarinpal/start");
    ASSERT_TRUE(start.has_value());
    EXPECT_NE(start->Body.find("\"p1\""), std::string::npos) << start->Body;
}
