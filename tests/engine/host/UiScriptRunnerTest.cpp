// Scripts driving a real UI tree on TestHost: waits that succeed late or fail with the line, taps that
// click, typing into the focused field, drags that scroll, dumps, and failures that end with exit 1.
#include "engine/host/UiScriptRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/host/HostApp.h"
#include "engine/host/TestHost.h"
#include "engine/io/DataDir.h"
#include "engine/io/Files.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace engine {
namespace {

// A small screen: a button, an input field, a hidden panel shown after a while, and a scroll view.
struct Screen : HostApp {
    explicit Screen(TestHost& host) : host(host) {}

    // Builds the whole tree that the scripts act on. ScriptRun steps the host once before it
    // starts the runner, so a script's first step already finds these nodes. Each visible control
    // gets its own stretch of the page, so a tap on one can't land on another.
    void Start() override {
        Canvas* canvas = host.Ui().CreateCanvas("Canvas");
        RectTransform& root = canvas->rectTransform();
        RectTransform* page = root.AddChild("Page");
        Place(*page, {0, 0}, {1, 1});

        RectTransform* ok = page->AddChild("Ok");
        Place(*ok, {0.1f, 0.8f}, {0.5f, 0.9f});
        ok->AddComponent<Image>();
        // The Image comes first because it gives the node something to hit; the Button then counts
        // clicks in a plain int that tests read directly.
        ok->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });

        RectTransform* field = page->AddChild("Field");
        Place(*field, {0.1f, 0.6f}, {0.9f, 0.7f});
        field->AddComponent<Image>();
        input = field->AddComponent<InputField>();
        RectTransform* text = field->AddChild("Text");
        Place(*text, {0, 0}, {1, 1});
        input->SetTextComponent(text->AddComponent<Text>());

        for (int i = 0; i < 2; ++i) {
            RectTransform* twin = page->AddChild("Twin");
            // The first twin spans x 0.55 to 0.7 and the second 0.75 to 0.9. They share a name but
            // not a place, and both stay right of Ok, which ends at 0.5, so each counter moves for
            // its own button alone.
            Place(*twin, {0.55f + 0.2f * float(i), 0.8f}, {0.7f + 0.2f * float(i), 0.9f});
            twin->AddComponent<Image>();
            twin->AddComponent<Button>()->onClick.AddListener([this, i] { ++twinClicks[i]; });
        }
        input->onSubmit.AddListener([this](const std::string& text) { submitted.push_back(text); });
        RectTransform* note = page->AddChild("Note");
        Place(*note, {0.1f, 0.5f}, {0.9f, 0.55f});
        status = note->AddComponent<Text>();
        status->SetText("waiting");
        host.AddDeepLinkHandler([this](const std::string& url) { links.push_back(url); });

        later = page->AddChild("Later");
        Place(*later, {0, 0}, {0.1f, 0.1f});
        // The node is in the tree from the start but inactive, so a wait that looked only at names
        // would succeed too early.
        later->SetActive(false);

        RectTransform* list = page->AddChild("List");
        Place(*list, {0.1f, 0.1f}, {0.9f, 0.5f});
        list->AddComponent<Image>();
        list->AddComponent<RectMask>();
        scroll = list->AddComponent<ScrollRect>();
        // Only vertical movement counts, and without inertia the position after a drag comes from
        // the drag itself, not from how many frames follow it.
        scroll->horizontal = false;
        scroll->inertia = false;
        RectTransform* content = list->AddChild("Content");
        // The content hangs from the top edge of the list, is as wide as the list and 1000 units
        // tall. It has to be taller than the list, or a drag would have nothing to scroll.
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 1000});
        scroll->SetContent(content);
    }
    void Update() override {
        // Equality makes the change happen once, in the 30th update. At 1/60 s per frame that is
        // about half a second: a wait of 2 s reaches it, one of 0.2 s, about 12 frames, does not.
        if (++frames == 30) {
            later->SetActive(true);
            status->SetText("ready at last");
        }
    }

    // Anchors are fractions of the parent, and zero offsets make the node fill the box between
    // them exactly. Ok, from (0.1, 0.8) to (0.5, 0.9), takes 40% of the page's width and 10% of
    // its height.
    static void Place(RectTransform& node, Vector2 min, Vector2 max) {
        node.SetAnchors(min, max);
        node.SetOffsetMin({0, 0});
        node.SetOffsetMax({0, 0});
    }

    TestHost& host;
    InputField* input = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* later = nullptr;
    Text* status = nullptr;
    int clicks = 0;
    // Indexed from 0 in creation order, while scripts count from 1: Twin[2] is twinClicks[1].
    int twinClicks[2] = {0, 0};
    std::vector<std::string> submitted, links;
    int frames = 0;
};

// Runs a script to its end inside the constructor, so a test only has to look at the results left
// in host, app and runner.
struct ScriptRun {
    // The order of the members matters: app takes a reference to host, and the runner, made last,
    // drives a host whose app has already started.
    TestHost host{360, 800};
    Screen app{host};
    std::unique_ptr<UiScriptRunner> runner;

    explicit ScriptRun(const std::string& script) {
        host.SetApp(&app);
        host.Step();  // the app builds its screen
        runner = std::make_unique<UiScriptRunner>(host, UiScript::Parse(script));
        runner->Start();
        // Both a finished and a failed script make the host ask to quit, which ends the loop. The
        // bound of 2000 leaves room for a default wait of 10 s, which is 600 frames at 1/60 s
        // each.
        host.StepUntil([&] { return host.QuitRequested(); }, 2000);
    }
};

TEST(UiScriptRunnerTest, TapsTypesAndQuits) {
    // Field is tapped before the typing because text goes to whichever field has the focus. The
    // typed line mixes Latin and Arabic script, so multi-byte text has to arrive whole.
    ScriptRun run("wait Page/Ok\ntap Ok\ntap Field\ntype hello سلام\nframes 2\nquit\ntap Ok");
    EXPECT_TRUE(run.runner->IsDone());
    EXPECT_FALSE(run.runner->Failed());
    EXPECT_EQ(run.host.ExitCode(), 0);
    EXPECT_EQ(run.app.clicks, 1);  // the tap after quit never ran
    EXPECT_EQ(run.app.input->text(), "hello سلام");
}

TEST(UiScriptRunnerTest, WaitsForANodeThatAppearsLater) {
    ScriptRun run("wait Later 2\ntap Ok");
    EXPECT_FALSE(run.runner->Failed()) << run.runner->Error();
    EXPECT_GE(run.app.frames, 30);
    EXPECT_EQ(run.app.clicks, 1);
    EXPECT_EQ(run.host.ExitCode(), 0);  // the end of the script ends the app
}

TEST(UiScriptRunnerTest, AStepWhoseNodeNeverAppearsFailsWithItsLine) {
    struct Case {
        std::string script;
        std::string message;
    };
    // A tap takes no time limit of its own, so the second case fails with the default of 10 s. In
    // the first case the wait stands on the second line and a tap follows it, which must not run.
    std::vector<Case> cases = {
        {"frames 1\nwait Page/Missing 0.5\ntap Ok",
         "ui-script: line 2: \"Page/Missing\" did not appear within 0.5 s"},
        {"tap Nowhere", "ui-script: line 1: \"Nowhere\" did not appear within 10 s"},
        {"wait Later 0.2", "line 1: \"Later\" did not appear within 0.2 s"},  // exists, but inactive
        {"wait Ok/Page 0", "\"Ok/Page\" did not appear"},                     // the chain must match in order
        {"screenshot shot.png", "ui-script: line 1: screenshot: this host does not render"},
        {"include other.ui", "ui-script: line 1: include needs a script loaded from a file"},
    };
    for (const Case& c : cases) {
        // A new host and screen for each case, so frame and click counts start from zero.
        ScriptRun run(c.script);
        EXPECT_TRUE(run.runner->Failed()) << c.script;
        // Some entries spell out the error from its start and others hold only a part of it, so a
        // match at the front or anywhere else passes.
        EXPECT_EQ(run.runner->Error().rfind(c.message, 0) == 0 ||
                      run.runner->Error().find(c.message) != std::string::npos,
                  true)
            << run.runner->Error();
        EXPECT_EQ(run.host.ExitCode(), 1) << c.script;
        EXPECT_EQ(run.app.clicks, 0) << c.script;
    }
}

TEST(UiScriptRunnerTest, WaitTimesOutOnTheRealTimeClock) {
    // ScriptRun steps one frame before the runner starts, and the wait adds 60, which gives the 61
    // expected below, with 3 frames of slack either way.
    ScriptRun run("wait Missing 1");
    // 1 s at 1/60 s per frame: the failure comes after about sixty frames, not at once and not never.
    EXPECT_NEAR(run.host.FramesRun(), 61, 3);
}

TEST(UiScriptRunnerTest, DragScrollsAndDumpWritesTheTree) {
    // The process id in the name keeps test processes running at the same time from sharing a dump
    // file.
    auto dump =
        std::filesystem::temp_directory_path() / ("velunora-dump-" + std::to_string(getpid()) + ".json");
    // The list starts at its top, where the normalized position is 1. A positive DY moves the
    // pointer up and the content with it, so the value has to drop.
    ScriptRun run("drag List 0 200\ndump " + dump.string());
    EXPECT_FALSE(run.runner->Failed()) << run.runner->Error();
    EXPECT_LT(run.app.scroll->verticalNormalizedPosition(), 0.99f);  // dragged up: shows further down
    std::string json = Files::ReadText(dump);
    EXPECT_NE(json.find("Canvas/Page/List/Content"), std::string::npos);
    std::filesystem::remove(dump);
}

TEST(UiScriptRunnerTest, NthMatchReachesTheControlThatSharesItsName) {
    // The first two taps hit the second twin, and the third, with no index, takes the first match.
    // That gives counts of 1 and 2 before the fourth tap waits out its time and fails.
    ScriptRun run("tap Page/Twin[2]\ntap Twin[2]\ntap Twin\ntap Twin[3]");
    EXPECT_EQ(run.app.twinClicks[0], 1);
    EXPECT_EQ(run.app.twinClicks[1], 2);
    EXPECT_EQ(run.host.ExitCode(), 1);  // there is no third
    EXPECT_EQ(run.runner->Error(), "ui-script: line 4: \"Twin[3]\" did not appear within 10 s");
}

TEST(UiScriptRunnerTest, KeysGoToTheFocusedField) {
    // Traced: abc loses its c to Backspace, Tab adds nothing to the text, and Return submits ab.
    // The second tap focuses the field again, d makes it abd, and Escape drops the focus. Typing e
    // without a focused field changes nothing and is not a failure.
    ScriptRun run(
        "tap Field\ntype abc\nkey Backspace\nkey Tab\nkey Return\ntap Field\ntype d\nkey Escape\ntype e");
    EXPECT_FALSE(run.runner->Failed()) << run.runner->Error();
    EXPECT_EQ(run.app.submitted, (std::vector<std::string>{"ab"}));  // Return submitted what Backspace left
    EXPECT_EQ(run.app.input->text(), "abd");                         // nothing typed once Escape left it
    EXPECT_FALSE(run.app.input->isFocused());
}

TEST(UiScriptRunnerTest, LinksReachTheAppAsThePlatformHandsThemOver) {
    ScriptRun run("link velunora://words\nlink velunora://chat?scenario=cafe\nframes 1");
    EXPECT_FALSE(run.runner->Failed()) << run.runner->Error();
    EXPECT_EQ(run.app.links, (std::vector<std::string>{"velunora://words", "velunora://chat?scenario=cafe"}));
}

TEST(UiScriptRunnerTest, WaitTextWaitsForAShownLabelAndFailsWithItsLine) {
    // The label first reads "waiting" and changes in the 30th update, so this wait can't succeed
    // on its first look. The quotes keep the spaces inside one argument.
    ScriptRun run("wait-text \"ready at last\" 3\ntap Ok");
    EXPECT_FALSE(run.runner->Failed()) << run.runner->Error();
    EXPECT_GE(run.app.frames, 30);
    EXPECT_EQ(run.app.clicks, 1);

    ScriptRun hidden("wait-text waiting 0.2");
    EXPECT_FALSE(hidden.runner->Failed());  // shown from the start
    ScriptRun never("wait-text nowhere 0.2");
    EXPECT_EQ(never.runner->Error(), "ui-script: line 1: no label read \"nowhere\" within 0.2 s");
}

TEST(UiScriptRunnerTest, ARecordingBecomesTheDataFoldersTestRecording) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velunora-recording-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "data");
    // The data dir is set for the whole process, so it has to point at the test's own folder
    // before the recording step writes there.
    DataDir::Set(folder / "data");
    // The length 16 is given because the literal holds zero bytes, at the first of which a plain
    // string would end. With the 28 bytes after it the file has 44 bytes, and its size field, 0x24
    // or 36, is that less the first 8.
    const std::string wav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\x01');
    Files::WriteAtomic(folder / "said.wav", wav);
    Files::WriteAtomic(folder / "said.txt", "not a recording, though it is long enough");

    ScriptRun run("recording " + (folder / "said.wav").string());
    EXPECT_FALSE(run.runner->Failed()) << run.runner->Error();
    EXPECT_EQ(Files::ReadText(folder / "data" / DataDir::TestRecordingName), wav);

    struct Case {
        std::string file, message;
    };
    for (const Case& c :
         std::vector<Case>{{"said.txt", "is not a WAV file"}, {"missing.wav", "no such file"}}) {
        ScriptRun bad("frames 1\nrecording " + (folder / c.file).string() + "\ntap Ok");
        EXPECT_EQ(bad.host.ExitCode(), 1) << c.file;
        EXPECT_EQ(bad.runner->Error().rfind("ui-script: line 2: recording: ", 0), 0u) << bad.runner->Error();
        EXPECT_NE(bad.runner->Error().find(c.message), std::string::npos) << bad.runner->Error();
        EXPECT_EQ(bad.app.clicks, 0);
    }
    // A refused file leaves the recording that was there.
    EXPECT_EQ(Files::ReadText(folder / "data" / DataDir::TestRecordingName), wav);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace engine
