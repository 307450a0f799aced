// The credits sheet in the whole app: the recommended package from the backend's list (the second of
// several, the only one of one), and a failing list that leaves the sheet as it was.
#include "engine/core/Log.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ScriptedServer.h"

using namespace tutor;
using namespace tutor::testing;
using velunora::testing::ScriptedServer;

namespace {

class CreditsSheetTest : public AppTest {
  protected:
    std::string LabelText(std::string_view path) {
        engine::RectTransform* node = Find(path);
        return node != nullptr ? node->GetComponent<PersianLabel>()->Value() : "<none>";
    }
    ScriptedServer server;
};

}  // namespace

TEST_F(CreditsSheetTest, TheRecommendedPackageComesFromTheBackend) {
    struct Case {
        const char* packages;
        std::string name;
        std::string price;
    };
    // A single package is shown as it is; of three, the middle one is, here 90 minutes for 249000.
    const Case cases[] = {
        {R"([{"product_id":"p1","price_toman":99000,"credits":240,"est_minutes":30}])", "۳۰ دقیقه گفتگو",
         "۹۹٬۰۰۰ تومان"},
        {R"([{"product_id":"p1","price_toman":99000,"est_minutes":30},
             {"product_id":"p2","price_toman":249000,"est_minutes":90},
             {"product_id":"p3","price_toman":449000,"est_minutes":180}])",
         "۹۰ دقیقه گفتگو", "۲۴۹٬۰۰۰ تومان"},
    };
    PointAt(server.Url());
    Launch();
    for (const Case& c : cases) {
        server.Script("GET", "/packages",
                      {.Headers = {{"Content-Type", "application/json"}}, .Body = c.packages});
        app->ShowConversationScreen();
        app->Conversation().ShowCreditsSheet(true);
        // The name reads 60 minutes until the list has arrived, so its change ends the wait. A
        // case that expects a 60 minute package could not be told from the sheet's initial text.
        ASSERT_TRUE(StepUntil([&] { return !LabelText("Package/Names/Name").starts_with("۶۰"); }, 5));
        EXPECT_EQ(LabelText("Package/Names/Name"), c.name);
        EXPECT_EQ(LabelText("Sheet/Panel/Package/Price"), c.price);
        app->Conversation().CloseSheet();
        host.Step();
    }

    engine::LogCapture log;
    server.Script("GET", "/packages", {.Status = 500, .Body = "down"});
    app->Conversation().ShowCreditsSheet(true);
    // A failed list changes nothing on the sheet, so the log line is the sign to wait for. The
    // name is then 60 minutes again, not the 90 left by the last case.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("packages: "); }, 5));
    EXPECT_EQ(LabelText("Package/Names/Name"), "۶۰ دقیقه گفتگو");
    EXPECT_EQ(LabelText("Sheet/Panel/Package/Price"), "");
}
