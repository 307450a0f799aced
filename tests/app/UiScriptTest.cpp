// Automation scripts on the whole app: a learner signs in, answers onboarding and leaves the intro by its
// second button, then deep links arrive as the platform would hand them over; every step addresses the
// controls as a script on the desktop does.
#include "engine/host/UiScriptRunner.h"
#include "tests/app/AppFixture.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

class UiScriptTest : public AppTest {
  protected:
    // Runs the script to its end (or its failure) on the launched app.
    void Run(const std::string& text, double seconds = 30) {
        runner = std::make_unique<engine::UiScriptRunner>(host, engine::UiScript::Parse(text));
        runner->Start();
        ASSERT_TRUE(StepUntil([&] { return runner->IsDone(); }, seconds));
        ASSERT_FALSE(runner->Failed()) << runner->Error();
    }
    std::unique_ptr<engine::UiScriptRunner> runner;
};

}  // namespace

TEST_F(UiScriptTest, SignInThroughTheIntrosSecondButtonThenLinksOpenTheirScreens) {
    Use(DevServer());
    Launch();
    Run("tap Login/PhoneStep/Phone\n"
        "type " +
        NewPhone() +
        "9\n"
        "key Backspace\n"  // the stray last digit
        "key Return\n"     // asks for the code, as the button does
        "wait-text \"کد ارسال شد. (کد آزمایشی خودکار وارد شد)\"\n"
        "tap Login/CodeStep/Button[1]\n"
        "wait Onboarding/Options/Option/adult\n"
        "tap Onboarding/Options/Option[3]\n"
        "tap Onboarding/Options/Option[1]\n"
        "tap Onboarding/Options/Option/A2\n"
        "wait Intro\n"
        "tap Intro/Button[2]\n"
        "wait Home\n"
        "link velunora://words\n"
        "wait Words\n"
        "link velunora://profile\n"
        "wait Profile\n");
    EXPECT_EQ(app->ActiveScreenName(), "Profile");
    EXPECT_EQ(app->Learner().age_group, "adult");
    EXPECT_EQ(app->Learner().goal, "travel");
    EXPECT_EQ(app->SelectedTab(), Tab::Profile);
}
