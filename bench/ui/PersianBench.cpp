// Visual order with shaping over Debian's Persian word list: Persian::ToVisual against FriBidi's
// fribidi_log2vis (which joins and shapes Arabic as well) on the same words. Prints both timings per word
// and their ratio. Build with the release preset; sanitizers distort the figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "tests/ui/FribidiPeer.h"
#include "ui/Persian.h"

using namespace tutor;

namespace {

struct Corpus {
    std::vector<std::u32string> utf32;
    std::vector<std::u16string> utf16;
    std::size_t codeUnits = 0;
};

const Corpus& Words() {
    static const Corpus corpus = [] {
        Corpus c;
        const auto path = fribidi_peer::WordListPath();
        if (!path) {
            std::fprintf(stderr, "Persian word list not found: install the Debian package myspell-fa\n");
            std::exit(1);
        }
        c.utf32 = fribidi_peer::LoadWords(*path);
        for (const auto& w : c.utf32) {
            c.utf16.push_back(fribidi_peer::ToUtf16(w));
            c.codeUnits += w.size();
        }
        return c;
    }();
    return corpus;
}

void BM_ToVisual(benchmark::State& state) {
    const Corpus& c = Words();
    for (auto _ : state) {
        for (const std::u16string& w : c.utf16)
            benchmark::DoNotOptimize(Persian::ToVisual(w));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.utf16.size()));
}

void BM_FribidiLog2Vis(benchmark::State& state) {
    const Corpus& c = Words();
    std::vector<FriBidiChar> out;
    for (auto _ : state) {
        for (const std::u32string& w : c.utf32) {
            out.resize(w.size());
            FriBidiParType base = FRIBIDI_PAR_RTL;
            benchmark::DoNotOptimize(fribidi_log2vis(reinterpret_cast<const FriBidiChar*>(w.data()),
                                                     static_cast<FriBidiStrIndex>(w.size()), &base,
                                                     out.data(), nullptr, nullptr, nullptr));
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * c.utf32.size()));
}

BENCHMARK(BM_ToVisual)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FribidiLog2Vis)->Unit(benchmark::kMillisecond);

double UnitsPerSecond(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return 1e9;
        case benchmark::kMicrosecond:
            return 1e6;
        case benchmark::kMillisecond:
            return 1e3;
        default:
            return 1;
    }
}

// Keeps the real time per iteration of every run so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the mean is the figure; a single run stands for itself.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (mean || single) {
                seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / UnitsPerSecond(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Corpus& c = Words();
    std::printf("word list: %zu words, %zu code units\n", c.utf32.size(), c.codeUnits);

    // The comparison is only fair while the peer shapes too: its visual "salam" must hold the lam-alef.
    const std::u32string salam = U"\u0633\u0644\u0627\u0645";
    FriBidiChar visual[4] = {};
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_log2vis(reinterpret_cast<const FriBidiChar*>(salam.data()), 4, &base, visual, nullptr,
                        nullptr, nullptr) == 0 ||
        visual[1] != 0xFEFC) {
        std::fprintf(stderr, "fribidi_log2vis does not shape Arabic here; the ratio would be meaningless\n");
        return 1;
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ours = reporter.seconds.find("BM_ToVisual");
    const auto theirs = reporter.seconds.find("BM_FribidiLog2Vis");
    if (ours != reporter.seconds.end() && theirs != reporter.seconds.end()) {
        const double words = static_cast<double>(c.utf32.size());
        std::printf("ToVisual %.1f ns/word, fribidi_log2vis %.1f ns/word, ratio ToVisual/FriBidi = %.2f\n",
                    ours->second / words * 1e9, theirs->second / words * 1e9, ours->second / theirs->second);
    }
    benchmark::Shutdown();
    return 0;
}
