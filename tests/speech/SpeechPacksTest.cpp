// The pack builder over the Debian engine data: what each pack holds, byte-identical archives from the
// same inputs, the manifest the server reads, skipping work that is up to date, and a missing input.
#include "tools/make-speech-packs/SpeechPacks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/io/Files.h"
#include "engine/io/Sha256.h"
#include "engine/io/Zip.h"
#include "tests/support/TempDir.h"

namespace velunora::tools {
namespace {

using velunora::testing::TempDir;

class SpeechPacksTest : public ::testing::Test {
  protected:
    // Uses the Debian inputs except for the VAD model, which is written into the test's own
    // directory so that a test can change or withdraw it.
    void SetUp() override {
        sources = PackSources::Debian();
        sources.VadModel = dir.Write("silero_vad_v5.onnx", "not a real model, enough for the layout");
    }
    TempDir dir;
    PackSources sources;
};

TEST_F(SpeechPacksTest, PacksHoldTheDirectoriesTheAppLooksFor) {
    struct Case {
        const char* id;
        bool required;
        std::vector<std::string> entries;
    };
    // One row for each pack: its id, whether it is required, and a few paths that must be in it.
    // The entries are a sample, so a pack may hold more than its row lists.
    const Case cases[] = {
        {"vad", true, {"silero_vad_v5.onnx", "vad/engine.json"}},
        {"stt-parakeet",
         true,
         {"sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8/engine.json",
          "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8/en-us/mdef",
          "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8/en-us.lm.bin",
          "sherpa-onnx-nemo-parakeet_tdt_ctc_110m-en-36000-int8/cmudict-en-us.dict"}},
        {"tts-piper",
         true,
         {"vits-piper-en_US-amy-medium-int8/engine.json", "vits-piper-en_US-joe-medium-int8/engine.json"}},
        {"tts-kitten", false, {"kitten-nano-en-v0_8-int8/engine.json"}},
        {"tts-kokoro", false, {"kokoro-multi-lang-v1_1/engine.json"}},
        {"tts-fa",
         false,
         {"vits-piper-fa-haaniye_low/engine.json", "vits-piper-fa-haaniye_low/espeak-ng-data/fa_dict",
          "vits-piper-fa-haaniye_low/espeak-ng-data/en_dict",
          "vits-piper-fa-haaniye_low/espeak-ng-data/lang/ira/fa"}},
    };
    auto packs = SpeechPacks::Describe(sources);
    // Comparing the counts makes a pack that was added without a row fail here, where the loop
    // over the rows alone would not notice it.
    ASSERT_EQ(packs.size(), std::size(cases));
    for (const Case& c : cases) {
        auto pack = SpeechPacks::Find(sources, c.id);
        EXPECT_EQ(pack.Required, c.required) << c.id;
        EXPECT_FALSE(pack.Title.empty()) << c.id;
        // Names are compared in full, including the directory in front, because that directory is
        // part of the layout.
        for (const auto& name : c.entries)
            EXPECT_TRUE(std::any_of(pack.Entries.begin(), pack.Entries.end(),
                                    [&](auto& e) { return e.Name == name; }))
                << c.id << " lacks " << name;
    }
    auto kittenPack = SpeechPacks::Find(sources, "tts-kitten");
    // Matches by suffix, so this check doesn't depend on the name of the model directory.
    auto config = std::find_if(kittenPack.Entries.begin(), kittenPack.Entries.end(),
                               [](auto& e) { return e.Name.ends_with("/engine.json"); });
    // Has to stop the test on failure, because the next statement dereferences config.
    ASSERT_NE(config, kittenPack.Entries.end());
    EXPECT_EQ(nlohmann::json::parse(config->Content)["speakers"].size(), 8u)
        << "the quality voice offers eight speakers";
    // An unknown id is an error and not an empty pack, so a mistyped id in a caller can't go
    // unnoticed.
    EXPECT_THROW(SpeechPacks::Find(sources, "tts-opera"), std::runtime_error);
}

TEST_F(SpeechPacksTest, BuildWritesStableArchivesAndTheManifest) {
    // A small stand-in for the 36 MB recogniser model keeps this quick; the layout is the same.
    dir.Write("ps/en-us/mdef", "mdef");
    dir.Write("ps/en-us/means", "means");
    dir.Write("ps/en-us.lm.bin", "lm");
    dir.Write("ps/cmudict-en-us.dict", "dict");
    // Redirects only the recogniser's model; the other packs are still built from the inputs
    // chosen in SetUp.
    sources.PocketSphinxModel = dir / "ps";
    // Build returns true when it had work to do. Both target directories are new, so both calls
    // must build everything, giving two independent sets to compare.
    ASSERT_TRUE(SpeechPacks::Build(sources, dir / "a"));
    ASSERT_TRUE(SpeechPacks::Build(sources, dir / "b"));
    auto manifest = nlohmann::json::parse(engine::Files::ReadText(dir / "a" / "manifest.json"));
    // The manifest lists optional packs as well as required ones, hence the same six as in the
    // table of the test above.
    ASSERT_EQ(manifest["packs"].size(), 6u);
    for (const auto& pack : manifest["packs"]) {
        const std::string file = pack["file"];
        EXPECT_EQ(file, pack["id"].get<std::string>() + ".zip");
        // Compares whole files, so anything that varies between builds, such as a timestamp or the
        // order of entries, would fail here.
        EXPECT_EQ(engine::Files::ReadBytes(dir / "a" / file), engine::Files::ReadBytes(dir / "b" / file))
            << file << " differs between two builds";
        // Hash and size describe the zip file as it lies on disk, whereas unpacked_bytes below is
        // the sum of the entries' sizes.
        EXPECT_EQ(pack["sha256"], engine::Sha256::HexOfFile(dir / "a" / file));
        EXPECT_EQ(pack["bytes"], engine::Files::Size(dir / "a" / file));
        std::uint64_t unpacked = 0;
        engine::ZipArchive zip(dir / "a" / file);
        for (const auto& e : zip.Entries())
            unpacked += e.Size;
        EXPECT_EQ(pack["unpacked_bytes"], unpacked) << file;
    }
    // The remaining builds all reuse directory a, and their order matters: each one starts from
    // the up-to-date state that the one before it left.
    EXPECT_FALSE(SpeechPacks::Build(sources, dir / "a")) << "nothing changed: nothing to do";
    dir.Write("silero_vad_v5.onnx", "a newer model");
    EXPECT_TRUE(SpeechPacks::Build(sources, dir / "a")) << "an input changed";
    // The build just above has taken in the new model, so the deleted archive is the only reason
    // left for Build to return true.
    std::filesystem::remove(dir / "a" / "tts-fa.zip");
    EXPECT_TRUE(SpeechPacks::Build(sources, dir / "a")) << "an archive is missing";
}

TEST_F(SpeechPacksTest, MissingInputIsNamed) {
    // Points at a file that was never written; the other inputs stay valid, so the error can only
    // concern this one.
    sources.VadModel = dir / "nowhere.onnx";
    try {
        SpeechPacks::Describe(sources);
        // Reached only when Describe did not throw; without it the test would pass with no error
        // raised.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The message must say where the input comes from, which the path of the absent file alone
        // would not tell.
        EXPECT_NE(std::string(e.what()).find("@ricky0123/vad-web"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velunora::tools
