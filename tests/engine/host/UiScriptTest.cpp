// The automation script format: every step with its arguments, comments and blanks, and one clear
// error per kind of mistake naming the line.
#include "engine/host/UiScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"

namespace engine {
namespace {

TEST(UiScriptTest, ParsesEveryStep) {
    UiScript script = UiScript::Parse(
        "# sign in\n"
        "\n"
        "frames 3\n"
        "  wait Login/Phone\n"
        "wait Home 2.5\r\n"
        "tap Login/Send\n"
        "type 0912 345 6789  \n"
        "type سلام دنیا\n"
        "drag Words/List 0 -120.5\n"
        "screenshot out/login shot.png\n"
        "dump tree.json\n"
        "quit");
    const auto& s = script.steps;
    // An ASSERT, because the indexing below would run past the end if steps were missing.
    ASSERT_EQ(s.size(), 10u);
    EXPECT_EQ(s[0].kind, UiStepKind::Frames);
    EXPECT_EQ(s[0].frames, 3);
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[1].kind, UiStepKind::Wait);
    EXPECT_EQ(s[1].argument, "Login/Phone");
    EXPECT_DOUBLE_EQ(s[1].seconds, UiScript::DefaultWaitSeconds);
    // The line ends in a carriage return, so this also shows that the return is not read as part
    // of the number.
    EXPECT_DOUBLE_EQ(s[2].seconds, 2.5);
    EXPECT_EQ(s[2].argument, "Home");
    EXPECT_EQ(s[3].kind, UiStepKind::Tap);
    EXPECT_EQ(s[3].argument, "Login/Send");
    EXPECT_EQ(s[4].kind, UiStepKind::Type);
    // Spaces inside the text are kept; only the two at the end are dropped.
    EXPECT_EQ(s[4].argument, "0912 345 6789");
    EXPECT_EQ(s[5].argument, "سلام دنیا");
    EXPECT_EQ(s[6].kind, UiStepKind::Drag);
    EXPECT_FLOAT_EQ(s[6].dx, 0);
    EXPECT_FLOAT_EQ(s[6].dy, -120.5f);
    EXPECT_EQ(s[7].kind, UiStepKind::Screenshot);
    EXPECT_EQ(s[7].argument, "out/login shot.png");
    EXPECT_EQ(s[8].kind, UiStepKind::Dump);
    EXPECT_EQ(s[9].kind, UiStepKind::Quit);
    EXPECT_EQ(s[9].line, 12);

    EXPECT_TRUE(UiScript::Parse("").steps.empty());
    EXPECT_TRUE(UiScript::Parse("\n# nothing\n\n").steps.empty());
}

TEST(UiScriptTest, ParsesTheNthMatchKeysLinksAndTextWaits) {
    // The [N] after a path is split off into index and leaves the argument bare; Row[12] shows
    // that it may have more than one digit.
    UiScript script = UiScript::Parse(
        "tap Intro/Button[2]\n"
        "wait List/Row[12] 3\n"
        "drag Card[1] 40 0\n"
        "key Return\n"
        "key Escape\n"
        "link velunora://chat?scenario=job%20interview\n"
        "wait-text Home\n"
        "wait-text \"سؤال ۱ از ۳\" 4.5\n"
        "tap Plain");
    const auto& s = script.steps;
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].argument, "Intro/Button");
    EXPECT_EQ(s[0].index, 2);
    EXPECT_EQ(s[1].argument, "List/Row");
    EXPECT_EQ(s[1].index, 12);
    EXPECT_DOUBLE_EQ(s[1].seconds, 3);
    EXPECT_EQ(s[2].index, 1);
    EXPECT_EQ(s[3].kind, UiStepKind::Key);
    // Scripts write Return while the engine's key is Enter. The name Enter itself is refused, as
    // the list of mistakes below shows.
    EXPECT_EQ(s[3].key, Key::Enter);
    EXPECT_EQ(s[4].key, Key::Escape);
    EXPECT_EQ(s[5].kind, UiStepKind::Link);
    // The URL is passed on as written: %20 is not decoded.
    EXPECT_EQ(s[5].argument, "velunora://chat?scenario=job%20interview");
    EXPECT_EQ(s[6].kind, UiStepKind::WaitText);
    EXPECT_EQ(s[6].argument, "Home");
    EXPECT_DOUBLE_EQ(s[6].seconds, UiScript::DefaultWaitSeconds);
    // The quotes group the words and are not part of the text to look for.
    EXPECT_EQ(s[7].argument, "سؤال ۱ از ۳");
    EXPECT_DOUBLE_EQ(s[7].seconds, 4.5);
    // Zero means that no [N] was given. It can't clash with a real index, since those start at 1
    // and Button[0] is an error.
    EXPECT_EQ(s[8].index, 0);
}

TEST(UiScriptTest, MistakesNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each message is a part of the full error. A mistake after quit is still reported, because
    // the whole text is parsed before anything runs. The nan case matters because every ordered
    // comparison with NaN is false, so a test for negative seconds alone would let it pass.
    std::vector<Case> cases = {
        {"tapp Home", "line 1: unknown step \"tapp\""},
        {"quit\nframes", "line 2: usage: frames N"},
        {"frames -1", "frames wants a whole number"},
        {"frames 2.5", "frames wants a whole number"},
        {"wait", "usage: wait PATH [SECONDS]"},
        {"wait Home soon", "wait wants SECONDS"},
        {"wait Home -1", "wait wants SECONDS"},
        {"wait Home nan", "wait wants SECONDS"},
        {"wait Home 1 2", "usage: wait PATH [SECONDS]"},
        {"tap", "usage: tap PATH"},
        {"tap A B", "usage: tap PATH"},
        {"type   ", "usage: type TEXT"},
        {"drag List 10", "usage: drag PATH DX DY"},
        {"drag List up 10", "drag wants DX and DY"},
        {"screenshot", "usage: screenshot FILE"},
        {"dump", "usage: dump FILE"},
        {"quit now", "usage: quit"},
        {"tap Button[0]", "PATH[N] wants N as a whole number from 1"},
        {"tap Button[x]", "PATH[N] wants N"},
        {"wait [2]", "PATH[N] wants N"},
        {"key", "usage: key NAME"},
        {"key Enter", "key wants Return, Escape, Backspace or Tab, not \"Enter\""},
        {"link", "usage: link URL"},
        {"link a b", "usage: link URL"},
        {"wait-text", "usage: wait-text TEXT [SECONDS]"},
        {"wait-text \"open", "no closing"},
        {"wait-text a b c", "usage: wait-text TEXT [SECONDS]"},
        {"wait-text a soon", "wait-text wants SECONDS"},
        {"wait-text \"a b\" 1 2", "usage: wait-text TEXT [SECONDS]"},
        {"recording  ", "usage: recording FILE"},
        {"include", "usage: include FILE"},
    };
    for (const Case& c : cases) {
        try {
            UiScript::Parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::invalid_argument& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind("ui-script: line ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // A script that can't be found has an error type of its own, apart from mistakes in its text.
    EXPECT_THROW(UiScript::Load("/nonexistent/script.txt"), FileNotFound);
}

// Scripts in a folder of their own, removed afterwards.
struct ScriptFolder {
    // The process id keeps test processes that run at once out of each other's folders.
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("velunora-script-" + std::to_string(getpid()));
    // Makes the parent folders first, because WriteAtomic throws FileNotFound when the folder of
    // its target is missing.
    void Write(const std::string& name, std::string_view text) const {
        std::filesystem::create_directories((root / name).parent_path());
        Files::WriteAtomic(root / name, text);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~ScriptFolder() { std::filesystem::remove_all(root); }
};

TEST(UiScriptTest, IncludesAndRecordingsAreTakenFromTheFolderOfTheScriptThatNamesThem) {
    ScriptFolder scripts;
    // Five lines become six steps: the include gives way to the two steps of sign-in.ui, so the
    // recordings stand at 2, 3 and 4 and the screenshot at 5.
    scripts.Write("journeys/talk.ui",
                  "frames 1\n"
                  "include parts/sign-in.ui\n"
                  "recording voice/hello there.wav\n"
                  "recording /abs/said.wav\n"
                  "screenshot shots/a.png\n");
    scripts.Write("journeys/parts/sign-in.ui", "\ntap Login\nrecording said.wav\n");
    UiScript loaded = UiScript::Load(scripts.root / "journeys" / "talk.ui");
    const auto& s = loaded.steps;
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[1].kind, UiStepKind::Tap);
    // A step remembers its file as the include line spelled it; steps of the outermost script have
    // an empty name, as s[3] shows.
    EXPECT_EQ(s[1].file, "parts/sign-in.ui");
    EXPECT_EQ(s[1].line, 2);
    EXPECT_EQ(s[2].argument, (scripts.root / "journeys" / "parts" / "said.wav").string());
    EXPECT_EQ(s[3].kind, UiStepKind::Recording);
    EXPECT_EQ(s[3].file, "");
    EXPECT_EQ(s[3].argument, (scripts.root / "journeys" / "voice" / "hello there.wav").string());
    EXPECT_EQ(s[4].argument, "/abs/said.wav");
    EXPECT_EQ(s[5].argument, "shots/a.png");  // output stays relative to the current folder
    // Text parsed without a file has no folder to resolve against, so the path stays as written.
    EXPECT_EQ(UiScript::Parse("recording voice/a.wav").steps[0].argument, "voice/a.wav");

    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    // A script that includes itself would never end, so the depth limit of 8 stops it with an
    // error. For a mistake inside an include, the error names the included file and the line
    // within that file.
    const Case cases[] = {
        {"self.ui", "frames 1\ninclude self.ui", "self.ui: line 2: includes nest deeper than 8"},
        {"broken.ui", "include parts/bad.ui", "ui-script: parts/bad.ui: line 1: unknown step \"tapp\""},
    };
    scripts.Write("parts/bad.ui", "tapp Home");
    for (const Case& c : cases) {
        scripts.Write(c.name, c.text);
        try {
            UiScript::Load(scripts.root / c.name);
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A lost include raises the same type as a lost script, not the invalid_argument of a parse
    // mistake.
    scripts.Write("lost.ui", "include nowhere.ui");
    EXPECT_THROW(UiScript::Load(scripts.root / "lost.ui"), FileNotFound);
}

// The scripts that ship beside the app: a step misspelt or an include lost shows here, not halfway
// through a long run.
TEST(UiScriptTest, EveryShippedScriptLoads) {
    // The path is built from the source folder given at compile time, so the test doesn't depend
    // on the folder it is run from.
    const std::filesystem::path folder =
        std::filesystem::path(VELUNORA_SOURCE_DIR) / "app/desktop/ui-scripts";
    // Counted so that the test can't pass by finding no scripts at all.
    int scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The iterator doesn't go into subfolders; scripts kept there are reached only when
        // another one includes them.
        if (entry.path().extension() != ".ui") continue;
        ++scripts;
        try {
            const UiScript script = UiScript::Load(entry.path());
            EXPECT_FALSE(script.steps.empty()) << entry.path();
        } catch (const std::exception& e) {
            // Records the failure and goes on, so one run reports every broken script.
            ADD_FAILURE() << entry.path() << ": " << e.what();
        }
    }
    EXPECT_GT(scripts, 0);
}

}  // namespace
}  // namespace engine
