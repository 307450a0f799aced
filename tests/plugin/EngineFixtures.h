// Model directories for the engine tests, pointing at the Debian engine data installed on this machine.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace tutor::plugin::testing {

// Builds model directories for tests by writing an engine.json and linking the installed engine
// data in beside it. File settings may not leave their directory, so the data is reached through
// links with local names instead of absolute paths. The helpers must run before the engine that
// reads the directory is constructed.
inline const std::filesystem::path PocketSphinxModel = "/usr/share/pocketsphinx/model/en-us";

// Looks for a file within each candidate, not just the folder; the first match wins, and an empty
// path means none was found.
inline std::filesystem::path EspeakData() {
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/espeak-ng-data",
                                  "/usr/lib/aarch64-linux-gnu/espeak-ng-data", "/usr/share/espeak-ng-data"})
        if (std::filesystem::exists(std::filesystem::path(candidate) / "phontab")) return candidate;
    return {};
}

inline void LinkInto(const std::filesystem::path& dir, const std::string& name,
                     const std::filesystem::path& target) {
    std::filesystem::create_directories(dir);
    // Throws if the name is already taken, so a directory can be filled only once.
    std::filesystem::create_symlink(target, dir / name);
}

// models/<dir> served by PocketSphinx with the Debian en-us model.
inline void AddRecogniser(const velunora::testing::TempDir& models, const std::string& dir,
                          const std::string& language = "en") {
    models.Write(dir + "/engine.json", R"({"engine": "pocketsphinx", "language": ")" + language +
                                           R"(", "sample_rate": 16000, "hmm": "en-us", "lm": "en-us.lm.bin",
                                           "dict": "cmudict-en-us.dict"})");
    // These names must match the hmm, lm and dict values above.
    for (const char* name : {"en-us", "en-us.lm.bin", "cmudict-en-us.dict"})
        LinkInto(models / dir, name, PocketSphinxModel / name);
}

inline void AddVad(const velunora::testing::TempDir& models) {
    models.Write("vad/engine.json", R"({"engine": "energy-vad", "end_silence_ms": 700})");
}

inline void AddEspeak(const velunora::testing::TempDir& models, const std::string& dir) {
    models.Write(
        dir + "/engine.json",
        R"({"engine": "espeak-ng", "kind": "piper", "data": ".", "voice": "fa", "words_per_minute": 150})");
    // The "data" setting names the parent of this link, not the link itself.
    LinkInto(models / dir, "espeak-ng-data", EspeakData());
}

}  // namespace tutor::plugin::testing
