// The profile on the whole app against the development server: the level line before and after a
// placement, the theme options (none for a child) and choosing one, the English voice cycling through
// its three voices, and signing out.
#include "engine/io/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/app/LearnerFixture.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

// Each test makes a learner, launches to home and opens the profile by its tab, in that order,
// because the screen is filled from the learner the app has loaded. From there it acts through
// taps and reads the result twice: from what is drawn, and from the settings, the synthesiser or
// the token store behind it. A theme change builds every screen again, so objects are looked up by
// path after it and not carried over.
class ProfileTest : public LearnerTest {
  protected:
    // Nth counts from one, as the two theme options at 1 and 2 show, so 4 is the fourth tab.
    void OpenProfile() {
        TapAndSettle(Nth("Nav/Tabs/Tab", 4));
        ASSERT_EQ(app->ActiveScreenName(), "Profile");
    }
    std::string VoiceLine() { return Text("Profile/Body/Voice/Label"); }
    // One line keeps the row at 64; two lines make it taller, the text inside its padding of 16.
    void ExpectTheVoiceRowHoldsItsLine(const std::string& ageGroup) {
        NewLearner(ageGroup);
        LaunchHome();
        OpenProfile();
        engine::RectTransform* row = Find("Profile/Body/Voice");
        PersianLabel* line = Find("Profile/Body/Voice/Label")->GetComponent<PersianLabel>();
        // The text is set on the label directly, so the row is measured with the same two lines
        // whichever voices are installed.
        line->SetValue("صدای انگلیسی: piper");
        host.Step(2);
        EXPECT_FLOAT_EQ(row->rect().height, 64);
        line->SetValue("صدای انگلیسی: kitten (نصب نشده؛ از Piper استفاده می‌شود)");
        host.Step(2);
        const engine::Rect outer = row->WorldRect(), inner = line->rectTransform().WorldRect();
        EXPECT_GT(outer.height, 64);
        EXPECT_GE(inner.height, line->T()->preferredHeight() - 0.5f);  // every line in its rectangle
        // The padding is checked at both edges: a row 88 high has to keep its text within the
        // middle 56, give or take half a unit.
        EXPECT_GE(inner.y, outer.y + 16 - 0.5f);
        EXPECT_LE(inner.yMax(), outer.yMax() - 16 + 0.5f);
    }
};

}  // namespace

TEST_F(ProfileTest, TheLevelLineWaitsForThePlacement) {
    NewLearner();
    LaunchHome();
    OpenProfile();
    EXPECT_EQ(Text("Profile/Body/Info/Level"), Strings::T("common.level") + ": هنوز تعیین نشده");
    EXPECT_EQ(Find("Profile/Body/Info")->childCount(), 1 + 1);  // the border, then the line: no summary

    // The home sequence reads the learner again, so the way back to the profile goes through home;
    // the level line is then filled from the placed state.
    const LearnerState placed = Place();
    app->GoHome();
    Settle();
    OpenProfile();
    EXPECT_EQ(Text("Profile/Body/Info/Level"), Strings::T("common.level") + ": " + placed.cefr_level + " (" +
                                                   Strings::LevelName(placed.cefr_level) + ")");
    // An empty summary would leave the next check with nothing to look for.
    ASSERT_FALSE(placed.summary.empty());
    EXPECT_TRUE(Shows(placed.summary));
}

TEST_F(ProfileTest, ChoosingLightRebuildsAndReturnsHereWithItsTabAndOption) {
    NewLearner();
    LaunchHome();
    OpenProfile();
    ASSERT_EQ(Theme::Name(), "dark");
    ASSERT_EQ(Count("Profile/Body/Theme/ThemeOpt"), 2);
    // Kept only to compare addresses afterwards; the rebuild replaces the object behind it.
    engine::RectTransform* before = app->Screen("Profile");
    TapAndSettle(Nth("Profile/Body/Theme/ThemeOpt", 2));  // "روشن"
    EXPECT_EQ(Theme::Name(), "light");
    // The choice is stored under two keys: "theme" is the one in use, "theme_adult" the one an
    // adult gets back after the kids theme.
    EXPECT_EQ(app->Settings().GetText("theme_adult"), "light");
    EXPECT_EQ(app->Settings().GetText("theme"), "light");
    EXPECT_NE(app->Screen("Profile"), before);  // every screen built again
    EXPECT_EQ(app->ActiveScreenName(), "Profile");
    EXPECT_EQ(app->SelectedTab(), Tab::Profile);
    EXPECT_TRUE(app->NavRoot()->activeSelf());
    // Looks the option up at each call, since the options on screen now are not the ones that were
    // tapped.
    auto fill = [&](int n) {
        return Nth("Profile/Body/Theme/ThemeOpt", n)->GetComponent<engine::Image>()->color;
    };
    EXPECT_EQ(fill(2), Theme::C("primarySoft"));
    EXPECT_EQ(fill(1), Theme::C("surface2"));

    TapAndSettle(Nth("Profile/Body/Theme/ThemeOpt", 1));  // back to "تیره"
    EXPECT_EQ(Theme::Name(), "dark");
    EXPECT_EQ(app->Settings().GetText("theme_adult"), "dark");
}

TEST_F(ProfileTest, AChildHasNoThemeOptions) {
    NewLearner("child");
    LaunchHome();
    OpenProfile();
    // The section is not built at all for a child, rather than built and hidden.
    EXPECT_EQ(Find("Profile/Body/Theme"), nullptr);
    EXPECT_FALSE(Shows("ظاهر برنامه"));
}

TEST_F(ProfileTest, TheVoiceRowCyclesTheEnglishVoiceAndStoresIt) {
    NewLearner();
    LaunchHome();
    OpenProfile();
    SherpaTts* tts = app->Synthesiser();
    ASSERT_NE(tts, nullptr);
    // Starting on "kitten" lets three taps go round the whole cycle and end where they began. The
    // field is set behind the screen's back, so the label has to be refreshed by hand.
    tts->EnglishVoice = "kitten";
    app->RefreshVoiceLabel();
    // The note depends on whether the voice is installed on this machine, so the expected line
    // asks the synthesiser instead of assuming either case.
    auto expected = [&](const std::string& voice) {
        return "صدای انگلیسی: " + voice +
               (tts->IsAvailable(voice) ? ""
                                        : " (نصب نشده؛ از Piper استفاده می‌شود)");
    };
    EXPECT_EQ(VoiceLine(), expected("kitten"));
    for (const char* voice : {"piper", "kokoro", "kitten"}) {
        SCOPED_TRACE(voice);
        Tap(Find("Profile/Body/Voice"));
        EXPECT_EQ(tts->EnglishVoice, voice);
        // Choosing by hand also ends the automatic choice of voice.
        EXPECT_FALSE(tts->AutoVoice);
        EXPECT_EQ(app->Settings().GetText("tts_voice"), voice);
        EXPECT_EQ(VoiceLine(), expected(voice));
    }
}

TEST_F(ProfileTest, TheVoiceRowGrowsToHoldAWrappedLine) {
    ExpectTheVoiceRowHoldsItsLine("adult");
}

// The age group "child" is what brings in the kids theme, so the same measurements run with its
// sizes.
TEST_F(ProfileTest, TheVoiceRowGrowsToHoldAWrappedLineInTheKidsTheme) {
    ExpectTheVoiceRowHoldsItsLine("child");
}

TEST_F(ProfileTest, SigningOutReturnsToTheLoginAndForgetsTheToken) {
    NewLearner();
    LaunchHome();
    OpenProfile();
    // Makes sure there is a token to lose; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(TokenStore().Get(ApiClient::TokenKey).has_value());
    TapAndSettle(host.Ui().FindText("خروج از حساب"));
    EXPECT_EQ(app->ActiveScreenName(), "Login");
    EXPECT_TRUE(Find("Login/PhoneStep")->activeInHierarchy());
    EXPECT_FALSE(app->NavRoot()->activeSelf());
    // The session has to be gone from both places: the running client and the store the next start
    // reads.
    EXPECT_FALSE(app->Api()->IsLoggedIn());
    EXPECT_FALSE(TokenStore().Get(ApiClient::TokenKey).has_value());
}
