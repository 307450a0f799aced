// The home screen and the navigation bar on the whole app against the development server: the three
// figures with and without a placement and in the kids theme, the level-check and word cards, the topics
// from the server (and, laid out directly, the topics the server never sends), the tabs, and every link
// of the shell landing on its screen.
#include "engine/ui/Image.h"
#include "screens/HomeScreen.h"
#include "tests/app/LearnerFixture.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

class HomeTest : public LearnerTest {
  protected:
    // The value labels of the three stat cells, right to left.
    std::vector<std::string> StatValues() {
        std::vector<std::string> values;
        for (engine::RectTransform* value : host.Ui().FindAll("Stats/Cell/Value")) {
            std::string line;
            Collect(value, line);
            values.push_back(line);
        }
        return values;
    }
    // The texts of the labels under node, depth first, joined by blanks.
    static void Collect(engine::RectTransform* node, std::string& line) {
        if (const PersianLabel* label = node->GetComponent<PersianLabel>())
            line += (line.empty() ? "" : " ") + label->Value();
        for (int i = 0; i < node->childCount(); ++i)
            Collect(node->GetChild(i), line);
    }
    static std::string IconOf(engine::RectTransform* tile) {
        engine::RectTransform* icon = tile->Find("Icon");
        return icon != nullptr ? icon->GetComponent<engine::Image>()->spriteKey() : "(none)";
    }
};

}  // namespace

TEST_F(HomeTest, WithoutPlacementTheLevelIsUnknownAndTheLevelCheckIsOffered) {
    NewLearner();
    LaunchHome();
    EXPECT_EQ(StatValues(), (std::vector<std::string>{"نامشخص", "۱۰ دقیقه", "۰ روز"}));
    EXPECT_TRUE(Shows(Strings::T("home.level_check")));
    EXPECT_TRUE(Shows(Strings::T("home.recommended")));
    // No words yet: no word card.
    EXPECT_FALSE(Shows(Strings::T("home.vocab")));
    // The topics are the server's, in its order, each with its minutes and level.
    const std::vector<ScenarioInfo> topics = engine::RunSync(Client().GetScenarios());
    ASSERT_FALSE(topics.empty());
    ASSERT_EQ(Count("Topics/Topic"), static_cast<int>(topics.size()));
    for (int i = 0; i < static_cast<int>(topics.size()); ++i) {
        engine::RectTransform* row = Nth("Topics/Topic", i + 1);
        SCOPED_TRACE(topics[i].id);
        EXPECT_EQ(row->Find("Texts")->GetChild(0)->GetComponent<PersianLabel>()->Value(), topics[i].title_fa);
        EXPECT_EQ(IconOf(row->Find("Tile")), "Icons/" + std::string(HomeScreen::TopicIcon(topics[i].id)));
    }

    // The level check starts the placement conversation.
    Tap(host.Ui().FindText(Strings::T("home.level_check")));
    EXPECT_EQ(app->ActiveScreenName(), "Conversation");
    EXPECT_TRUE(app->PlacementMode());
}

TEST_F(HomeTest, AfterPlacementTheLevelShowsAndTheWordCardCountsTheDueWords) {
    NewLearner();
    const LearnerState placed = Place();
    ASSERT_TRUE(placed.placement_done);
    AddWords({"cup", "bridge", "quiet"});
    LaunchHome();
    const std::vector<std::string> stats = StatValues();
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0], placed.cefr_level + " " + Strings::LevelName(placed.cefr_level));
    EXPECT_FALSE(Shows(Strings::T("home.level_check")));
    EXPECT_TRUE(Shows(Strings::T("home.vocab_due", {{"n", 3}})));
    EXPECT_TRUE(Shows("۳"));  // the badge

    // The word card opens the list.
    Tap(host.Ui().FindText(Strings::T("home.vocab")));
    EXPECT_EQ(app->ActiveScreenName(), "Words");
    EXPECT_EQ(app->SelectedTab(), Tab::Words);
}

TEST_F(HomeTest, WordsWithNothingDueShowTheQuietLineAndNoBadge) {
    NewLearner();
    AddWords({"cup", "bridge"});
    ApiClient client = Client();
    for (const VocabCard& card : engine::RunSync(client.GetDueVocab(10)).cards)
        engine::RunSync(client.ReviewVocab(card.id, 5));
    LaunchHome();
    EXPECT_TRUE(Shows(Strings::T("home.vocab")));
    EXPECT_TRUE(Shows("امروز واژه‌ای برای مرور نیست"));
    EXPECT_EQ(Find("Card/Badge"), nullptr);
}

TEST_F(HomeTest, ForAChildTheMiddleFigureIsStarsNeverCredit) {
    NewLearner("child");
    LaunchHome();
    EXPECT_TRUE(Theme::Kids());
    EXPECT_EQ(StatValues()[1], "۰");
    EXPECT_TRUE(Shows(Strings::T("home.stars")));
    EXPECT_FALSE(Shows(Strings::T("common.credit")));
}

TEST_F(HomeTest, TopicsTheServerNeverSendsStillReadRight) {
    NewLearner();
    LaunchHome();
    const std::vector<ScenarioInfo> topics = {
        {.id = "cafe", .title_fa = "در کافه", .min_level = "A2", .minutes = 0},
        {.id = "space_travel", .title_fa = "سفر فضایی", .min_level = "B2", .minutes = 9},
    };
    LearnerState st;
    st.cefr_level = "A2";
    // Laid out as the home sequence would, through the screen's own operation.
    app->HomeView().Refresh(&st, 5, 0, 0, topics, 24, 80);
    EXPECT_EQ(IconOf(Nth("Topics/Topic", 1)->Find("Tile")), "Icons/ic_coffee");
    EXPECT_EQ(IconOf(Nth("Topics/Topic", 2)->Find("Tile")), "Icons/ic_sparkles");
    EXPECT_TRUE(Shows(Strings::T("topic.meta", {{"n", 6}})));  // minutes 0 reads as 6
    EXPECT_TRUE(Shows(Strings::T("topic.meta", {{"n", 9}})));
    // The tag of the learner's level is filled; another level's only outlined.
    engine::RectTransform* mine = Nth("Topics/Topic", 1)->Find("Level");
    engine::RectTransform* other = Nth("Topics/Topic", 2)->Find("Level");
    EXPECT_EQ(mine->GetComponent<engine::Image>()->color, Theme::C("primarySoft"));
    EXPECT_EQ(other->GetComponent<engine::Image>()->color.a, 0.0f);
    EXPECT_EQ(other->Find("Border")->GetComponent<engine::Image>()->color, Theme::C("lineStrong"));

    // No state at all: level unknown, streak 0, no level check.
    app->HomeView().Refresh(nullptr, 5, 0, 0, {}, 24, 80);
    EXPECT_EQ(StatValues()[0], "نامشخص");
    EXPECT_EQ(StatValues()[2], "۰ روز");
    EXPECT_FALSE(Shows(Strings::T("home.level_check")));
    EXPECT_EQ(Find("Cards/Topics")->childCount(), 0);
}

TEST_F(HomeTest, TheBarHasOneTabPerScreenAndLeavesRoomUnderIt) {
    NewLearner();
    LaunchHome();
    ASSERT_EQ(app->BottomInset(), 0);
    EXPECT_FLOAT_EQ(app->NavRoot()->rect().height, static_cast<float>(Theme::Size().navBar + 16));
    ASSERT_EQ(Count("Nav/Tabs/Tab"), 4);
    // Home is the rightmost tab and the selected one.
    EXPECT_GT(host.Ui().ScreenRect(*Nth("Nav/Tabs/Tab", 1)).x,
              host.Ui().ScreenRect(*Nth("Nav/Tabs/Tab", 4)).x);
    auto barShown = [&](int n) { return Nth("Nav/Tabs/Tab", n)->Find("Bar")->activeSelf(); };
    EXPECT_TRUE(barShown(1));
    EXPECT_FALSE(barShown(2));

    const std::pair<int, const char*> tabs[] = {{2, "Words"}, {3, "Shop"}, {4, "Profile"}, {1, "Home"}};
    for (const auto& [n, screen] : tabs) {
        SCOPED_TRACE(screen);
        TapAndSettle(Nth("Nav/Tabs/Tab", n));
        EXPECT_EQ(app->ActiveScreenName(), screen);
        for (int other = 1; other <= 4; ++other)
            EXPECT_EQ(barShown(other), other == n);
    }
}

TEST_F(HomeTest, EveryLinkOfTheShellLandsOnItsScreen) {
    NewLearner();
    AddWords({"cup"});
    LaunchHome();
    struct Case {
        const char* url;
        const char* screen;
        std::function<bool()> filled;  // the screen shows its real content
    };
    const Case cases[] = {
        {"velunora://words", "Words", [&] { return Count("Words/Scroll/Viewport/Content/WordRow") == 1; }},
        {"velunora://review", "Review", [&] { return Shows("کارت ۱ از ۱"); }},
        {"velunora://profile", "Profile", [&] { return Find("Profile/Body/Info") != nullptr; }},
        {"velunora://shop", "Shop", [] { return true; }},
        {"velunora://home", "Home", [&] { return Find("Home/Scroll/Viewport/Content/Stats") != nullptr; }},
        {"velunora://chat?scenario=cafe", "Conversation",
         [&] { return app->Orchestrator().ScenarioId == "cafe"; }},
        {"velunora://character", "Conversation", [&] { return app->Orchestrator().ScenarioId.empty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SendLink(c.url);
        Settle();
        EXPECT_EQ(app->ActiveScreenName(), c.screen);
        EXPECT_TRUE(c.filled());
    }
}
