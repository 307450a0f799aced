// The shell without a backend session: safe-area insets and the padding they give the screens, the
// screen registry and rebuilding it, the saved-server migration and the server field, deep links, the
// message dialog, the logo and the small utilities; the home sequence's warnings against a scripted
// server.
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/io/Resources.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tests/app/AppFixture.h"
#include "tests/support/ScriptedServer.h"
#include "ui/UiKit.h"

using namespace tutor;
using namespace tutor::testing;

namespace {

// Exercises the app's frame around its screens, mostly by calling the app's own methods and then
// reading the object tree, the settings and the log. Tests start either signed out against a port
// where nothing answers, or signed in against scripted replies; in both cases the server address,
// token and seeded settings must be in place before Launch, which reads them. Changes of safe area
// or theme replace the screens, so a pointer taken before one serves only for comparison. Order in
// the tree matters throughout: the last child of the UI root is drawn on top.
class ShellTest : public AppTest {
  protected:
    // Signed out against nothing: start-up makes no request.
    void LaunchOffline() {
        // Without an address of its own the app would start on DefaultServer; a free port keeps
        // the test on this machine.
        PointAt("http://127.0.0.1:" + std::to_string(ServerProcess::FreePort()));
        Launch();
    }
    // Signed in against a scripted server (a learner with a goal): the after-login sequence has run and
    // the home screen shows.
    void LaunchSignedIn(velunora::testing::ScriptedServer& server) {
        using Reply = velunora::testing::ScriptedServer::Reply;
        const velunora::testing::ScriptedServer::Fields json{{"Content-Type", "application/json"}};
        server.Script("GET", "/wallet", Reply{.Headers = json, .Body = R"({"balance":40})"});
        // The goal is what leads to the home screen: a learner without one is sent to onboarding.
        // No age group is given, so the theme does not turn to kids.
        server.Script("GET", "/learner/state", Reply{.Headers = json, .Body = R"({"goal":"work"})"});
        server.Script("GET", "/vocab/due", Reply{.Headers = json, .Body = R"({"due_count":0,"total":0})"});
        server.Script("GET", "/scenarios", Reply{.Headers = json, .Body = "[]"});
        PointAt(server.Url());
        // A stored token is enough for the app to start in the after-login sequence. It has to be
        // there before Launch.
        TokenStore().Set(ApiClient::TokenKey, "scripted");
        Launch();
        // Waiting for the tasks as well means no running sequence can change the screen or use a
        // reply that a test scripts later.
        ASSERT_TRUE(StepUntil([&] { return app->Initialized() && app->RunningTasks() == 0; }));
        ASSERT_EQ(app->ActiveScreenName(), "Home");
    }
    // The reference points into the screen's own layout group, so it has to be fetched again after
    // a rebuild.
    static const engine::RectOffset& Padding(engine::RectTransform* screen) {
        return screen->GetComponent<engine::VerticalLayoutGroup>()->padding();
    }
};

}  // namespace

// An inset is the strip of pixels outside the safe area divided by the pixels per canvas unit,
// rounded to a whole number with halves going to the even one. The top never falls below 24, while
// the bottom may be 0.
TEST_F(ShellTest, InsetsFromTheSafeArea) {
    struct Case {
        const char* name;
        int width, height;
        engine::Rect safe;  // pixels from the bottom-left
        int top, bottom;    // canvas units
    };
    // At 720 by 1600 a unit is 2 pixels. In the fourth case the bottom is 61 / 2 = 30.5, which
    // gives 30, and the top is (1600 - 61 - 1490) / 2 = 24.5, which gives 24. In the fifth, 63 / 2
    // = 31.5 gives 32 and 103 / 2 = 51.5 gives 52. At 360 by 800 a unit is one pixel, so 800 -
    // 774.5 = 25.5 gives 26.
    const Case cases[] = {
        {"safe area up to the top edge keeps 24", 720, 1600, {0, 0, 720, 1600}, 24, 0},
        {"30-unit gesture area", 720, 1600, {0, 60, 720, 1540}, 24, 30},
        {"notch of 50 units", 720, 1600, {0, 0, 720, 1500}, 50, 0},
        {"half below rounds down to even", 720, 1600, {0, 61, 720, 1490}, 24, 30},
        {"half above rounds up to even", 720, 1600, {0, 63, 720, 1434}, 52, 32},
        {"top half rounds to even", 360, 800, {0, 0, 360, 774.5f}, 26, 0},
        {"one unit per pixel", 360, 800, {0, 16, 360, 744}, 40, 16},
    };
    LaunchOffline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.SetScreenSize(c.width, c.height);
        host.SetSafeArea(c.safe);
        // Called directly, so the numbers are checked without a frame in which the app would
        // rebuild its screens.
        app->ComputeInsets();
        EXPECT_EQ(app->TopInset(), c.top);
        EXPECT_EQ(app->BottomInset(), c.bottom);
    }
}

TEST_F(ShellTest, ScreensArePaddedForTheInsetsAndTheNavigationBar) {
    LaunchOffline();
    const int navBar = Theme::Size().navBar;
    ASSERT_EQ(app->BottomInset(), 0);
    // On a screen with the navigation bar the bottom inset counts as at least 16: an inset of 0
    // gives 16 + 16 above the bar's height, and the 30 further down gives 30 + 16.
    EXPECT_EQ(Padding(app->Screen("Shop")).bottom, navBar + 16 + 16);
    // Login has no bar and no such minimum, so an inset of 0 leaves just the 16.
    EXPECT_EQ(Padding(app->Screen("Login")).bottom, 16);
    EXPECT_EQ(Padding(app->Screen("Login")).top, 24 + 8);
    EXPECT_EQ(Padding(app->Screen("Login")).left, 16);
    EXPECT_EQ(Padding(app->Screen("Login")).right, 16);

    // A 30-unit gesture area (405 pixels wide: 1.125 pixels per unit) rebuilds with the new padding.
    host.SetSafeArea({0, 33.75f, 405, 900 - 33.75f - 45});
    // The frame itself notices the new safe area, computes the insets and rebuilds; nothing else
    // is called.
    host.Step();
    EXPECT_EQ(app->BottomInset(), 30);
    // The 45 pixels left above the safe area, at 1.125 pixels per unit, make 40.
    EXPECT_EQ(app->TopInset(), 40);
    EXPECT_EQ(Padding(app->Screen("Words")).bottom, navBar + 30 + 16);
    EXPECT_EQ(Padding(app->Screen("Login")).bottom, 30 + 16);
    EXPECT_EQ(Padding(app->Screen("Login")).top, 40 + 8);
}

TEST_F(ShellTest, RegistryOrderAndOneScreenAtATime) {
    LaunchOffline();
    std::vector<std::string> names;
    for (engine::RectTransform* s : app->Screens())
        names.push_back(s->name);
    // The whole list is compared, so a screen added, removed or moved in the registry has to be
    // changed here too.
    EXPECT_EQ(names, (std::vector<std::string>{"Home", "Conversation", "Login", "Onboarding", "Intro",
                                               "Download", "Shop", "Review", "Words", "Profile"}));
    EXPECT_EQ(app->ActiveScreenName(), "Login");

    app->OpenShop();
    EXPECT_EQ(app->ActiveScreenName(), "Shop");
    // Counts the active screens, because ActiveScreenName would not reveal a second one left on.
    int active = 0;
    for (engine::RectTransform* s : app->Screens())
        active += s->activeSelf() ? 1 : 0;
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(app->NavRoot()->activeSelf());
    EXPECT_EQ(app->SelectedTab(), Tab::Shop);
    // The bar is the last child, so it is drawn over the screen and gets its taps first.
    EXPECT_EQ(app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1), app->NavRoot());

    app->OpenReview();
    // Review has no tab of its own and lights the one for words.
    EXPECT_EQ(app->SelectedTab(), Tab::Words);
    // A screen shown without a tab takes the bar down with it.
    app->ShowScreen(app->Screen("Intro"), std::nullopt);
    EXPECT_FALSE(app->NavRoot()->activeSelf());
    // A null screen is allowed: it turns the current one off and leaves the name empty.
    app->ShowScreen(nullptr, std::nullopt);
    EXPECT_EQ(app->ActiveScreenName(), "");
}

TEST_F(ShellTest, ConversationScreenTurnsTheAvatarCameraOnAndDrawsFirst) {
    LaunchOffline();
    ASSERT_NE(app->AvatarCamera(), nullptr);
    EXPECT_FALSE(app->AvatarCamera()->Enabled);
    app->ShowConversationScreen();
    EXPECT_TRUE(app->AvatarCamera()->Enabled);
    const float ratio = Theme::Size().stageRatio;
    // The viewport is in fractions of the window: a ratio of 0.4 would give y 0.6 and height 0.4,
    // which together reach 1.
    EXPECT_EQ(app->AvatarCamera()->Viewport, engine::Rect(0, 1 - ratio, 1, ratio));
    // As first child it is drawn below all the others.
    EXPECT_EQ(app->UiRoot()->GetChild(0), app->Screen("Conversation"));
    EXPECT_FALSE(app->NavRoot()->activeSelf());
    app->OpenWords();
    // Leaving by any tab has to turn the camera off again, or it would go on drawing behind the
    // other screens.
    EXPECT_FALSE(app->AvatarCamera()->Enabled);
}

TEST_F(ShellTest, RebuildKeepsTheActiveScreenWithoutTheBar) {
    velunora::testing::ScriptedServer server;
    LaunchSignedIn(server);
    app->OpenWords();
    engine::RectTransform* before = app->Screen("Words");
    // Opened before the rebuild, with an empty body, to see that the message is carried across.
    app->ShowMessage("title", "");
    // 40 pixels at 1.125 per unit give a bottom inset of about 36 instead of 0, and that change
    // sets off the rebuild in the next frame.
    host.SetSafeArea({0, 40, 405, 860});
    host.Step();
    EXPECT_NE(app->Screen("Words"), before);
    EXPECT_EQ(app->ActiveScreenName(), "Words");
    // A rebuild restores the screen but not its tab, so the bar stays down until a screen is
    // opened with a tab again.
    EXPECT_FALSE(app->NavRoot()->activeSelf());
    // The dialog is built again on top of the new screens, still open.
    ASSERT_NE(Find("Dialog"), nullptr);
    EXPECT_EQ(app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1)->name, "Dialog");
    EXPECT_TRUE(Shows("title"));
}

TEST_F(ShellTest, AnOpenMessageSurvivesTheHomeSequencesThemeSwitchAboveTheBar) {
    velunora::testing::ScriptedServer server;
    LaunchSignedIn(server);
    ASSERT_FALSE(Theme::Kids());
    // Taken now, because Theme::C answers for whichever theme is current at the time of the call.
    const engine::Color darkSurface = Theme::C("surface");
    // Replaces the first learner reply, so the next home sequence finds a child and switches the
    // theme.
    server.Script("GET", "/learner/state",
                  {.Headers = {{"Content-Type", "application/json"}}, .Body = R"({"age_group":"child"})"});
    app->ShowMessage("سطح تو: A2 (مقدماتی)", "خوب پیش رفتی.");
    app->ShowHomeScreen();  // the bar comes up, under the dialog
    EXPECT_EQ(app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1)->name, "Dialog");
    app->GoHome();
    // The theme changes in the middle of the sequence, so waiting for it alone would check the
    // tree before the bar is back.
    ASSERT_TRUE(StepUntil([&] { return Theme::Kids() && app->RunningTasks() == 0; }));
    host.Step();

    // The sequence both rebuilds the screens and raises the bar, and either could have covered the
    // dialog.
    ASSERT_EQ(app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1)->name, "Dialog");  // over the bar
    EXPECT_TRUE(app->NavRoot()->activeSelf());
    EXPECT_TRUE(Shows("سطح تو: A2 (مقدماتی)"));
    EXPECT_TRUE(Shows("خوب پیش رفتی."));
    engine::RectTransform* panel = Find("Dialog/Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetComponent<engine::Image>()->color, Theme::C("surface"));  // drawn in the kids theme
    // If both themes had the same surface colour, the check above would also pass for a panel left
    // over from the dark theme.
    EXPECT_NE(Theme::C("surface"), darkSurface);

    // The button is the panel's last child, with or without a body.
    Tap(panel->GetChild(panel->childCount() - 1));
    host.Step();
    EXPECT_EQ(Find("Dialog"), nullptr);
    // Closing must also forget the text the app keeps for rebuilding, or the message would come
    // back here.
    app->RebuildUi();  // a closed message is not built again
    host.Step();
    EXPECT_EQ(Find("Dialog"), nullptr);
}

TEST_F(ShellTest, RebuildBeforeTheFirstSignInLandsOnTheLoginScreen) {
    LaunchOffline();
    // Other screens can be opened while signed out, but a rebuild does not return to them until
    // the after-login sequence has run.
    app->OpenWords();
    app->RebuildUi();
    EXPECT_EQ(app->ActiveScreenName(), "Login");
}

TEST_F(ShellTest, RebuildWithNoActiveScreenGoesHome) {
    velunora::testing::ScriptedServer server;
    LaunchSignedIn(server);
    // Leaves the rebuild with no screen to restore. It then falls back to home, this time with its
    // tab and the bar.
    app->ShowScreen(nullptr, std::nullopt);
    app->RebuildUi();
    EXPECT_EQ(app->ActiveScreenName(), "Home");
    EXPECT_EQ(app->SelectedTab(), Tab::Home);
    EXPECT_TRUE(app->LoggedInUi());
}

TEST_F(ShellTest, SavedServerMigration) {
    struct Case {
        const char* stored;
        bool kept;
    };
    const Case cases[] = {
        {"http://localhost:8000/api", false},
        {"http://localhost", false},
        {"http://127.0.0.1:8787", false},
        {"http://192.168.1.20:8787/", false},
        {"http://10.0.2.2:5000", false},
        {"https://localhost:8443", true},
        {"https://api.example.com", true},
        {"http://example.com", true},
        {"http://127.0.0.1.example.com", true},
        {"http://192.168.1.300", true},
        {"http://10.0.2.25", true},
    };
    LaunchOffline();
    engine::SettingsStore& s = app->Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        s.SetText(TutorApp::UrlKey, c.stored);
        // The migration runs once per installation and this mark records it; it is deleted so that
        // each case counts as a first run.
        s.Delete("server_default_v2");
        app->MigrateSavedServer();
        EXPECT_EQ(s.Has(TutorApp::UrlKey), c.kept);
        // The mark is set even when the address was kept, so that address is not looked at again.
        EXPECT_EQ(s.GetInt("server_default_v2"), 1);
    }
    // Once it has run, a development address entered later stays.
    s.SetText(TutorApp::UrlKey, "http://localhost:9000");
    // The mark from the last case is still set, so this call changes nothing.
    app->MigrateSavedServer();
    EXPECT_EQ(s.GetText(TutorApp::UrlKey), "http://localhost:9000");
}

TEST_F(ShellTest, FirstStartForgetsAStoredDevelopmentServer) {
    // Seeded before Launch, as an earlier run would have left it, and without the migration's
    // mark.
    Seed([](engine::SettingsStore& s) { s.SetText(TutorApp::UrlKey, "http://localhost:3000/"); });
    Launch();
    EXPECT_EQ(app->Api()->BaseUrl, TutorApp::DefaultServer);
    EXPECT_EQ(UrlInput()->text(), TutorApp::DefaultServer);
    // The default is used but not written, so the key stays absent.
    EXPECT_FALSE(app->Settings().Has(TutorApp::UrlKey));
}

TEST_F(ShellTest, ServerFieldIsTrimmedOfBlanksAndTrailingSlashes) {
    struct Case {
        const char* field;
        const char* base;  // BaseUrl afterwards
    };
    // The order counts, since the app carries its address from one case to the next: the last
    // three come to nothing after trimming and keep what the second one set. The bytes C2 A0 are a
    // no-break space in UTF-8, which counts as a blank. In \" /// \" the blanks go first, then the
    // slashes, and nothing is left.
    const Case cases[] = {
        {"  https://tutor.example.com//  ", "https://tutor.example.com"},
        {"\thttp://10.1.2.3:8787/\xC2\xA0", "http://10.1.2.3:8787"},
        {"   ", "http://10.1.2.3:8787"},
        {"", "http://10.1.2.3:8787"},
        {" /// ", "http://10.1.2.3:8787"},
    };
    LaunchOffline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        UrlInput()->SetText(c.field);
        app->UseServer();
        EXPECT_EQ(app->Api()->BaseUrl, c.base);
        // The setting follows BaseUrl, so the stored address is the trimmed one and never the raw
        // field.
        EXPECT_EQ(app->Settings().GetText(TutorApp::UrlKey), c.base);
    }
}

TEST_F(ShellTest, ServerOptionIsAppliedAfterTheMigration) {
    TutorApp::Options options;
    // This is an address the migration would drop, so it can only survive if the option is applied
    // later. The slash at the end shows that it is trimmed like the field.
    options.Server = "http://127.0.0.1:9999/";
    Launch(options);
    EXPECT_EQ(app->Api()->BaseUrl, "http://127.0.0.1:9999");
    EXPECT_EQ(UrlInput()->text(), "http://127.0.0.1:9999");
    EXPECT_EQ(app->Settings().GetText(TutorApp::UrlKey), "http://127.0.0.1:9999");
}

TEST_F(ShellTest, ParseLink) {
    using Params = std::map<std::string, std::string>;
    struct Case {
        std::optional<std::string_view> url;
        std::string target;
        Params params;
    };
    // The query starts at the first question mark, so a second one belongs to the value. Pairs
    // split at their first \"=\", the last of two equal keys wins, and a pair with an empty key is
    // dropped. A plus sign stays a plus. Escapes are decoded only where they form valid UTF-8: in
    // \"%FF%41%C3\" just %41 becomes \"A\", while the other two stay as written, as do broken ones
    // such as \"%zz\" and \"%4\".
    const Case cases[] = {
        {std::nullopt, "", {}},
        {"", "", {}},
        {"velunora://home", "home", {}},
        {"velunora://Shop/extra", "shop", {}},
        {"velunora:///words/", "words", {}},
        {"profile", "profile", {}},
        {"velunora://chat?scenario=cafe", "chat", {{"scenario", "cafe"}}},
        {"velunora://chat?scenario=job%20interview", "chat", {{"scenario", "job interview"}}},
        {"velunora://chat?scenario=", "chat", {{"scenario", ""}}},
        {"velunora://chat?scenario", "chat", {{"scenario", ""}}},
        {"velunora://chat?a=1&a=2&=x&&b=c=d", "chat", {{"a", "2"}, {"b", "c=d"}}},
        {"velunora://chat?q=a+b", "chat", {{"q", "a+b"}}},
        {"velunora://chat?q=%D8%B3%D9%84%D8%A7%D9%85", "chat", {{"q", "سلام"}}},
        {"velunora://chat?q=100%", "chat", {{"q", "100%"}}},
        {"velunora://chat?q=%zz%4", "chat", {{"q", "%zz%4"}}},
        {"velunora://chat?q=%FF%41%C3", "chat", {{"q", "%FFA%C3"}}},
        {"velunora://chat?q=%E2%82", "chat", {{"q", "%E2%82"}}},
        {"velunora://chat/x?q=1?2", "chat", {{"q", "1?2"}}},
        {"velunora://?q=1", "", {{"q", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url.value_or("(absent)")));
        TutorApp::Link link = TutorApp::ParseLink(c.url);
        EXPECT_EQ(link.Target, c.target);
        EXPECT_EQ(link.Params, c.params);
    }
}

TEST_F(ShellTest, PendingLinksRunByTarget) {
    struct Case {
        const char* url;
        const char* screen;
    };
    const Case cases[] = {
        {"velunora://words", "Words"},
        {"velunora://review", "Review"},
        {"velunora://profile", "Profile"},
        {"velunora://shop", "Shop"},
        {"velunora://chat?scenario=job%20interview", "Conversation"},
    };
    LaunchOffline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Each case starts from a screen no link leads to, so a link that did nothing cannot pass
        // on the screen of the case before.
        app->ShowScreen(app->Screen("Intro"), std::nullopt);
        SendLink(c.url);
        // Before the first home screen a link only waits, so the test runs it by hand.
        app->RunPendingLink();
        EXPECT_EQ(app->ActiveScreenName(), c.screen);
        EXPECT_TRUE(app->PendingLink().empty());
    }
    // Left by the last case, with its %20 decoded to a space.
    EXPECT_EQ(app->Orchestrator().ScenarioId, "job interview");
    EXPECT_FALSE(app->PlacementMode());

    SendLink("velunora://chat?scenario=");
    app->RunPendingLink();
    // An empty scenario replaces \"job interview\" instead of leaving the former one in force.
    EXPECT_EQ(app->Orchestrator().ScenarioId, "");

    std::string lastTold;
    // Records the last call passed to the conversation, which shows that \"character\" opens its
    // sheet as well as the screen.
    app->Conversation().OnTold = [&](const std::string& line) { lastTold = line; };
    SendLink("velunora://character");
    app->RunPendingLink();
    EXPECT_EQ(app->ActiveScreenName(), "Conversation");
    EXPECT_EQ(lastTold, "ShowCharacterSheet");

    engine::LogCapture log;
    app->ShowScreen(app->Screen("Intro"), std::nullopt);
    SendLink("velunora://nowhere/at/all");
    app->RunPendingLink();
    // The warning names just the target, not the rest of the path. The link is used up all the
    // same, so the second run finds nothing.
    EXPECT_TRUE(log.Contains("unknown deep link target: nowhere"));
    EXPECT_EQ(app->ActiveScreenName(), "Intro");
    app->RunPendingLink();  // nothing pending: nothing happens
    EXPECT_EQ(app->ActiveScreenName(), "Intro");
}

TEST_F(ShellTest, MessageDialogCoversEverythingAndItsButtonClosesIt) {
    LaunchOffline();
    app->ShowMessage("سطح تو: B1", "");
    // A second message does not replace the first but lies on top of it.
    app->ShowMessage("second", "body text");
    host.Step();
    engine::RectTransform* dialog = app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1);
    ASSERT_EQ(dialog->name, "Dialog");
    engine::RectTransform* scrim = dialog->Find("Scrim");
    ASSERT_NE(scrim, nullptr);
    // The scrim takes the taps that miss the panel, which keeps them from the screen below.
    EXPECT_TRUE(scrim->GetComponent<engine::Image>()->raycastTarget);
    EXPECT_EQ(scrim->rect().Size(), app->UiRoot()->rect().Size());
    engine::RectTransform* panel = dialog->Find("Panel");
    ASSERT_NE(panel, nullptr);
    // 24 units are left free on either side: 312 on a canvas 360 wide.
    EXPECT_FLOAT_EQ(panel->rect().width, app->UiRoot()->rect().width - 48);
    // The body shows when it is not empty: heading, body, button.
    EXPECT_EQ(panel->childCount(), 1 + 3);  // the border, then the three
    // The first message, one place lower, has an empty body: its panel holds the border, the
    // heading and the button.
    EXPECT_EQ(Child(app->UiRoot(), app->UiRoot()->childCount() - 2)->Find("Panel")->childCount(), 1 + 2);

    // A tap on the login screen's button behind the dialog does nothing.
    app->ShowScreen(app->Screen("Login"), std::nullopt);
    // The button would put a text on the status line; an empty line shows the tap was caught by
    // the dialog.
    Tap(Child(Find("Login/PhoneStep"), 1));
    EXPECT_EQ(Status(), "");

    Tap(panel->GetChild(panel->childCount() - 1));
    host.Step();
    EXPECT_EQ(app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1)->name, "Dialog");  // the first one
    // Without a body the button sits at index 2, after the border and the heading.
    Tap(app->UiRoot()->GetChild(app->UiRoot()->childCount() - 1)->Find("Panel")->GetChild(2));
    host.Step();
    EXPECT_EQ(Find("Dialog"), nullptr);
}

TEST_F(ShellTest, LogoIsAddedOnlyWhenTheResourceExists) {
    LaunchOffline();
    engine::RectTransform* logo = app->Screen("Login")->Find("Logo");
    ASSERT_NE(logo, nullptr);
    auto* image = logo->GetComponent<engine::Image>();
    EXPECT_TRUE(image->preserveAspect);
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_FLOAT_EQ(logo->rect().height, 96);

    // The resource root is shared by the whole process, so it is put back before anything else can
    // load from the empty folder.
    const std::filesystem::path shipped = engine::Resources::Root();
    engine::Resources::SetRoot(dir / "empty-resources");
    engine::RectTransform* parent = UiKit::Obj("Parent", app->UiRoot());
    app->AddLogo(parent, 40);
    engine::Resources::SetRoot(shipped);
    // With no picture to show, not even an empty object is added that would take up height in the
    // layout.
    EXPECT_EQ(parent->childCount(), 0);
}

TEST_F(ShellTest, MinutesAndShort) {
    // This app is never launched: the sums need only its balance and rate.
    TutorApp bare(host);
    EXPECT_EQ(bare.Minutes(), 0);  // balance unknown
    bare.SetBalance(15);
    // Minutes are rounded down to whole ones, so the credits left over do not count.
    EXPECT_EQ(bare.Minutes(), 1);
    bare.SetBalance(-3);
    // A negative balance gives no minutes, not a negative number of them.
    EXPECT_EQ(bare.Minutes(), 0);
    // Below one credit a minute counts as one: see the home sequence's wallet of 0.5 a minute.

    EXPECT_EQ(TutorApp::Short(std::runtime_error(std::string(200, 'x'))), std::string(140, 'x'));
    // 139 units then a character of two: it is left out rather than cut.
    EXPECT_EQ(TutorApp::Short(std::runtime_error(std::string(139, 'a') + "😀b")), std::string(139, 'a'));
    // A text under the limit of 140 comes back unchanged.
    EXPECT_EQ(TutorApp::Short(std::runtime_error("کوتاه")), "کوتاه");
}

TEST_F(ShellTest, HomeSequenceWarnsAndGoesOnWhenWordsOrTopicsFail) {
    velunora::testing::ScriptedServer server;
    using Reply = velunora::testing::ScriptedServer::Reply;
    const velunora::testing::ScriptedServer::Fields json{{"Content-Type", "application/json"}};
    server.Script("GET", "/wallet",
                  Reply{.Headers = json, .Body = R"({"balance":40,"credits_per_minute":4})"});
    server.Script("GET", "/learner/state", Reply{.Headers = json, .Body = R"({"goal":"work"})"});
    // One failure has a body and the other has none; the warnings further down show the body after
    // a colon only where there is one.
    server.Script("GET", "/vocab/due", Reply{.Status = 500, .Body = "down"});
    server.Script("GET", "/scenarios", Reply{.Status = 503});
    PointAt(server.Url());
    Launch();
    engine::LogCapture log;
    // Called without a sign-in, which the scripted server does not ask for. The task is kept so
    // that the test can wait for this very run.
    auto home = app->GoHomeAsync(app->Lifetime());
    // Home shows as soon as the call is made, before any reply has come.
    EXPECT_EQ(app->ActiveScreenName(), "Home");
    ASSERT_TRUE(StepUntil([&] { return home.IsDone(); }));
    EXPECT_TRUE(log.Contains("vocab: GET /vocab/due?limit=1 failed (500): down"));
    EXPECT_TRUE(log.Contains("scenarios: GET /scenarios failed (503)"));
    // Home is filled with what came: the minutes, no word card, no topics.
    EXPECT_TRUE(Shows("۱۰ دقیقه"));
    EXPECT_FALSE(Shows(Strings::T("home.vocab")));
    // The topics container is still there and merely stays empty.
    EXPECT_EQ(Find("Cards/Topics")->childCount(), 0);
    EXPECT_EQ(app->Balance(), 40);
    EXPECT_EQ(app->Learner().goal, "work");
    EXPECT_EQ(app->ActiveScreenName(), "Home");

    // Below one credit a minute counts as one.
    server.Script("GET", "/wallet",
                  Reply{.Headers = json, .Body = R"({"balance":15,"credits_per_minute":0.5})"});
    auto cheap = app->GoHomeAsync(app->Lifetime());
    ASSERT_TRUE(StepUntil([&] { return cheap.IsDone(); }));
    // At 0.5 credits a minute the 15 would last 30 minutes; with the rate raised to 1 they last
    // 15.
    EXPECT_EQ(app->Minutes(), 15);

    // A failing wallet ends the sequence with one warning; home stays.
    server.Script("GET", "/wallet", Reply{.Status = 500, .Body = "x"});
    auto again = app->GoHomeAsync(app->Lifetime());
    ASSERT_TRUE(StepUntil([&] { return again.IsDone(); }));
    // The wallet is the one request here whose failure stops the sequence; words and topics are
    // skipped over.
    EXPECT_TRUE(log.Contains("home: GET /wallet failed (500): x"));
    EXPECT_EQ(app->ActiveScreenName(), "Home");
}

TEST_F(ShellTest, HomeSequenceSwitchesTheThemeToMatchTheLearner) {
    velunora::testing::ScriptedServer server;
    using Reply = velunora::testing::ScriptedServer::Reply;
    const velunora::testing::ScriptedServer::Fields json{{"Content-Type", "application/json"}};
    // The wallet may leave out its fields. Words and topics are not scripted at all, since their
    // failure does not end the sequence.
    server.Script("GET", "/wallet", Reply{.Headers = json, .Body = "{}"});
    server.Script("GET", "/learner/state", Reply{.Headers = json, .Body = R"({"age_group":"child"})"});
    PointAt(server.Url());
    // The adult's choice differs from the usual dark theme, so the way back from kids shows
    // whether it was remembered.
    Seed([](engine::SettingsStore& s) { s.SetText("theme_adult", "light"); });
    Launch();
    auto home = app->GoHomeAsync(app->Lifetime());
    ASSERT_TRUE(StepUntil([&] { return home.IsDone(); }));
    EXPECT_TRUE(Theme::Kids());
    EXPECT_EQ(app->ActiveScreenName(), "Home");
    EXPECT_EQ(app->SelectedTab(), Tab::Home);

    server.Script("GET", "/learner/state", Reply{.Headers = json, .Body = R"({"age_group":"adult"})"});
    auto back = app->GoHomeAsync(app->Lifetime());
    ASSERT_TRUE(StepUntil([&] { return back.IsDone(); }));
    // Back with an adult, the theme comes from \"theme_adult\" and is stored as the current one
    // again.
    EXPECT_EQ(Theme::Name(), "light");
    EXPECT_EQ(app->Settings().GetText("theme"), "light");
    EXPECT_TRUE(app->NavRoot()->activeSelf());
}

TEST_F(ShellTest, ThemeOptionIsStoredAndBuildsTheScreensInIt) {
    TutorApp::Options options;
    options.Theme = "kids";
    PointAt("http://127.0.0.1:" + std::to_string(ServerProcess::FreePort()));
    Launch(options);
    EXPECT_TRUE(Theme::Kids());
    EXPECT_EQ(app->Settings().GetText("theme"), "kids");
    // The colour on the screen shows that the theme was set before the first build, not after it.
    EXPECT_EQ(app->Screen("Login")->GetComponent<engine::Image>()->color, Theme::C("bg"));
}

TEST_F(ShellTest, AnotherServerDoesNotGetTheSessionOfTheFormerOne) {
    const std::string first = "http://127.0.0.1:" + std::to_string(ServerProcess::FreePort());
    PointAt(first);
    // The server does not answer, which leaves the token in place: only a rejected session removes
    // it.
    TokenStore().Set(ApiClient::TokenKey, "token-of-the-first-server");
    Launch();
    ASSERT_TRUE(app->Api()->IsLoggedIn());
    // Trimming the slash makes this the same address, so the session must stay. Comparing the raw
    // text would sign the learner out.
    UrlInput()->SetText(first + "/");  // the same server
    app->UseServer();
    EXPECT_TRUE(app->Api()->IsLoggedIn());
    UrlInput()->SetText("https://elsewhere.example");
    app->UseServer();
    EXPECT_FALSE(app->Api()->IsLoggedIn());
    // The token has to leave the store too, or the next start would send it to the new server.
    EXPECT_FALSE(TokenStore().Get(ApiClient::TokenKey).has_value());
}
