// AcousticAdaptation: MLLR transforms of the recogniser's acoustic model (PocketSphinx's US English
// model) towards the speech the app hears, estimated with sphinxtrain's bw and mllr_solve from
// sentences spoken by synthetic voices: one transform for wideband microphones (the voices clean and at
// ±15 % tempo) and one for narrow channels (a telephone band with pink noise at 15 dB). The decoder
// picks one by the channel it measures.
//
// The voices are synthetic, so the transforms also learn the synthesisers' own sound; what they gain on
// the same voices overstates what they gain on people. Deterministic: the same inputs give the same
// files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velunora::tools {

struct AdaptationSources {
    std::filesystem::path AcousticModel;  // PocketSphinx's en-us folder (mdef, sendump, means, ...)
    std::filesystem::path Dictionary;     // every word of the sentences must be in it
    std::vector<std::string> Sentences;
    std::vector<std::string> FliteVoices = {"slt", "rms", "awb", "kal"};
    std::vector<std::string> EspeakVoices = {"en-gb",          "en-us",      "en-gb-scotland",
                                             "en-gb-x-gbclan", "en-gb-x-rp", "en-gb-x-gbcwmd",
                                             "en-029",         "en-us-nyc"};
};

class AcousticAdaptation {
  public:
    static constexpr const char* Wideband = "wideband.mllr";
    static constexpr const char* Narrowband = "narrowband.mllr";

    // Writes Wideband and Narrowband into outDir, unless they are there from the same inputs. Needs
    // sphinx_fe, pocketsphinx_mdef_convert, sphinxtrain's bw and mllr_solve, sox and espeak-ng; throws
    // naming what failed. Returns false when it had nothing to do.
    static bool Build(const AdaptationSources& sources, const std::filesystem::path& outDir);

    // The mixture weights of a PocketSphinx sendump file as sphinxtrain's mixture_weights file, which
    // bw needs and the packaged model lacks.
    static void WriteMixtureWeights(const std::filesystem::path& sendump, const std::filesystem::path& out);

    // Where sphinxtrain's programs are installed.
    static std::filesystem::path TrainerDir();
};

}  // namespace velunora::tools
