// make-speech-packs [--vad-model FILE] [--pocketsphinx DIR] [--espeak-data DIR] [--adaptation DIR] [--force]
//                   OUTDIR
// Writes the speech packs and their manifest.json into OUTDIR for velunora-server --packs OUTDIR.
// Without --force it leaves packs alone that were made from the same inputs. --adaptation makes the
// recogniser's acoustic adaptation in DIR (minutes the first time; kept while its inputs stay) and puts
// it into the recogniser's pack.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tools/make-speech-packs/SpeechPacks.h"

int main(int argc, char** argv) {
    using velunora::tools::PackSources;
    using velunora::tools::SpeechPacks;
    // Zip time stamps are local time: one zone for every build keeps the archives byte for byte equal.
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    PackSources sources = PackSources::Debian();
    std::string outDir;
    bool force = false;
    std::string adaptation;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "make-speech-packs: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--vad-model")
            sources.VadModel = value();
        else if (arg == "--pocketsphinx")
            sources.PocketSphinxModel = value();
        else if (arg == "--espeak-data")
            sources.EspeakData = value();
        else if (arg == "--adaptation")
            adaptation = value();
        else if (arg == "--force")
            force = true;
        else if (!arg.starts_with("--") && outDir.empty())
            outDir = arg;
        else {
            std::fprintf(stderr, "make-speech-packs: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (outDir.empty()) {
        std::fprintf(
            stderr,
            "usage: make-speech-packs [--vad-model FILE] [--pocketsphinx DIR] [--espeak-data DIR] [--adaptation DIR] "
            "[--force] OUTDIR\n");
        return 2;
    }
    try {
        if (!adaptation.empty()) SpeechPacks::Adapt(sources, adaptation);
        bool built = SpeechPacks::Build(sources, outDir, force);
        std::printf("make-speech-packs: %s %s\n", built ? "wrote the packs to" : "packs are up to date in",
                    outDir.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-speech-packs: %s\n", error.what());
        return 1;
    }
}
