// engine.json: a clear error naming the directory when it is missing or broken, and file settings that
// cannot leave their directory.
#include "plugin/EngineConfig.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDir.h"

namespace tutor::plugin {
namespace {

// Lays out small model directories in a temporary folder, loads their engine.json and looks for
// the expected words in the error. ErrorOf runs a call and turns a std::runtime_error into its
// text, while an exception of another type passes through and fails the test. Tests match
// fragments of a message, not the whole, so wording around them may change.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(EngineConfig, MissingOrBrokenConfigNamesTheDirectory) {
    velunora::testing::TempDir dir;
    dir.Write("plain/readme.txt", "no config here");
    dir.Write("broken/engine.json", "{not json");
    dir.Write("nameless/engine.json", R"({"kind": "piper"})");
    struct Case {
        const char* folder;
        const char* error;
    };
    // Each folder gets one step further than the one before: no directory, no file, a file that
    // does not parse, then valid JSON without an engine.
    for (const Case& c :
         {Case{"absent", "does not exist"}, Case{"plain", "has no engine.json"},
          Case{"broken", "is not a JSON object"}, Case{"nameless", "does not name its engine"}}) {
        auto error = ErrorOf([&] { EngineConfig::Load(dir / c.folder); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.folder << ": " << error;
        EXPECT_NE(error.find((dir / c.folder).string()), std::string::npos) << c.folder << ": " << error;
    }
}

TEST(EngineConfig, FileSettingsStayInsideTheDirectory) {
    velunora::testing::TempDir dir;
    // Really exists beside the model directory, so the "up" and "sneaky" settings can only be
    // refused for where they point, not for a missing file. The latter starts with a folder name
    // but normalises to ../outside.txt.
    dir.Write("outside.txt", "secret");
    dir.Write("model/inside.bin", "x");
    dir.Write("model/engine.json",
              R"({"engine": "flite", "good": "inside.bin", "here": ".", "up": "../outside.txt",
        "sneaky": "sub/../../outside.txt", "absolute": "/etc/hostname", "missing": "gone.bin", "number": 3})");
    auto config = EngineConfig::Load(dir / "model");
    EXPECT_EQ(config.Engine(), "flite");
    EXPECT_EQ(config.File("good"), (dir / "model" / "inside.bin").lexically_normal());
    EXPECT_EQ(config.File("here"), (dir / "model").lexically_normal());
    for (const char* key : {"up", "sneaky", "absolute"})
        EXPECT_NE(ErrorOf([&] { config.File(key); }).find("points outside"), std::string::npos) << key;
    EXPECT_NE(ErrorOf([&] { config.File("missing"); }).find("lacks gone.bin"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { config.Text("number"); }).find("missing text setting"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { config.RequireEngine("pocketsphinx"); }).find("served by 'flite'"),
              std::string::npos);
    EXPECT_EQ(config.Number("number", 0), 3);
    EXPECT_EQ(config.Number("absent", 7), 7);
}

}  // namespace
}  // namespace tutor::plugin
