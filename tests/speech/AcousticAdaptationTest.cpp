// The acoustic adaptation on a few sentences: both transforms are made, the same inputs give the same
// bytes and are not made again, and the recogniser loads a pack that carries them and hears a sentence
// clean and through a telephone band with noise.
#include "tools/make-speech-packs/AcousticAdaptation.h"

#include <gtest/gtest.h>

#include "engine/io/Files.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"
#include "tests/support/TempDir.h"
#include "tools/make-speech-packs/Channels.h"
#include "tools/make-speech-packs/SpeechPacks.h"

namespace velunora::tools {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// The steps depend on each other: the transforms must exist before the packs are laid out, and the
// packs before the engines open them. The engines are real ones, so the test needs the speech
// models and voices installed on the system.
TEST(AcousticAdaptation, TransformsAreMadeOnceAlikeAndHeardWith) {
    TempDir dir;
    auto sources = PackSources::Debian();
    AdaptationSources adaptation;
    adaptation.AcousticModel = sources.PocketSphinxModel / "en-us";
    adaptation.Dictionary = sources.PocketSphinxModel / "cmudict-en-us.dict";
    adaptation.Sentences = {"My name is Sara and I live in Shiraz.", "I would like a cup of tea, please.",
                            "We went to the park on Friday."};
    adaptation.FliteVoices = {"slt"};
    adaptation.EspeakVoices = {"en-gb"};
    ASSERT_TRUE(AcousticAdaptation::Build(adaptation, dir / "first"));
    // Build returns true only when it did the work. Same inputs and same folder must give false,
    // while the fresh folder below forces a second full run to compare with the first.
    EXPECT_FALSE(AcousticAdaptation::Build(adaptation, dir / "first")) << "nothing changed";
    ASSERT_TRUE(AcousticAdaptation::Build(adaptation, dir / "second"));
    for (const char* name : {AcousticAdaptation::Wideband, AcousticAdaptation::Narrowband})
        EXPECT_EQ(engine::Files::ReadText(dir / "first" / name),
                  engine::Files::ReadText(dir / "second" / name))
            << name;
    // Guards against one transform being written under both names, which the comparison above
    // would not notice.
    EXPECT_NE(engine::Files::ReadText(dir / "first" / AcousticAdaptation::Wideband),
              engine::Files::ReadText(dir / "first" / AcousticAdaptation::Narrowband));
    EXPECT_FALSE(fs::exists(dir / "first/work")) << "the recordings and statistics are not kept";

    sources.VadModel = dir.Write("silero_vad_v5.onnx", "energy");
    // Points the packs at the transforms just made, so this has to come before LayOut.
    sources.Adaptation = dir / "first";
    for (const char* pack : {"stt-parakeet", "tts-piper"})
        SpeechPacks::LayOut(SpeechPacks::Find(sources, pack), dir / "models");
    tutor::plugin::TtsEngine tts((dir / "models").string(), "piper", "vits-piper-en_US-amy-medium-int8", 1);
    tutor::plugin::SttEngine stt((dir / "models").string(), "parakeet", "en", 1);
    const auto said = tts.generate("I would like a cup of coffee please.", 0, 1.0f);
    // The sentence asks for coffee, while the adaptation sentences mention only tea, so the
    // recogniser is not just repeating what it was adapted to. Clean speech must match word for
    // word.
    EXPECT_EQ(stt.transcribe(said, 16000), "i would like a cup of coffee please");
    // The band limit comes first and the noise second, so the noise itself is not narrowed to the
    // telephone band.
    const auto phone = Channels::WithPinkNoise(Channels::PhoneBand(said, dir.Path()), 20, 5);
    const std::string heard = stt.transcribe(phone, 16000);
    // Only the middle of the sentence has to survive the noisy line; words at either end may be
    // misheard.
    EXPECT_NE(heard.find("like a cup of coffee"), std::string::npos) << heard;
}

}  // namespace
}  // namespace velunora::tools
