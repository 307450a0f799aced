// How long the built-in tutor takes to write a reply as conversations grow (it replays the whole
// conversation for every reply), and the cost of one correction and one word look-up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "server/glossary/Glossary.h"
#include "server/tutor/Corrector.h"
#include "server/tutor/Placement.h"
#include "server/tutor/Tutor.h"

namespace {

using namespace velunora::server;

// Conversation cycles through these by index, so their order and number decide what each
// benchmark's conversation contains.
const std::vector<std::string> kLearner = {
    "hello",
    "my name is Reza and I am from Tabriz",
    "I goed to the park with my friends yesterday",
    "I like playing football because it is fun",
    "I would like a latte please",
    "I have a headache since yesterday",
    "I agree because people waste a lot of time online",
    "In my opinion working from home is better because I save two hours every day",
};

// Puts an assistant line between learner turns but none after the last, so the request ends on a
// learner message waiting for a reply. For n turns that makes 2n - 1 messages: 3 turns give 5.
TutorRequest Conversation(std::size_t learnerTurns, std::string scenario, bool placement) {
    TutorRequest r;
    r.characterName = "Vela";
    r.persona = "Warm, patient and a little humorous.";
    r.scenarioId = std::move(scenario);
    r.placement = placement;
    for (std::size_t i = 0; i < learnerTurns; ++i) {
        r.messages.push_back({"user", kLearner[i % kLearner.size()]});
        if (i + 1 < learnerTurns)
            r.messages.push_back({"assistant", "That sounds nice. What else can you tell me?"});
    }
    return r;
}

void Reply(benchmark::State& state, std::string scenario, bool placement) {
    const auto tutor = MakeBuiltinTutor();
    // Tutor and request are built before the loop, so only Reply is timed. The benchmark's Arg is
    // the number of learner turns.
    const TutorRequest request =
        Conversation(static_cast<std::size_t>(state.range(0)), std::move(scenario), placement);
    for (auto _ : state)
        benchmark::DoNotOptimize(tutor->Reply(request));
    state.counters["learner_turns"] = static_cast<double>(state.range(0));
}

void BM_FreeTalkReply(benchmark::State& state) {
    Reply(state, "", false);
}
void BM_ScenarioReply(benchmark::State& state) {
    Reply(state, "cafe", false);
}
void BM_PlacementReply(benchmark::State& state) {
    Reply(state, "", true);
}
// These lengths make 1, 19, 79 and 199 messages, which shows how the time grows with the
// conversation.
BENCHMARK(BM_FreeTalkReply)->Arg(1)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScenarioReply)->Arg(1)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);
// Eight turns use each kLearner line exactly once.
BENCHMARK(BM_PlacementReply)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_Correct(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Corrector::Correct("yesterday my sister he goed to two shop in Monday"));
}
BENCHMARK(BM_Correct)->Unit(benchmark::kMicrosecond);

void BM_AssessPlacement(benchmark::State& state) {
    // Fourteen turns run through the eight lines once and then repeat the first six. The
    // assessment gets the messages alone, so the placement flag set here doesn't reach it.
    const TutorRequest r = Conversation(14, "", true);
    for (auto _ : state)
        benchmark::DoNotOptimize(AssessPlacement(r.messages));
}
BENCHMARK(BM_AssessPlacement)->Unit(benchmark::kMicrosecond);

void BM_GlossaryLookup(benchmark::State& state) {
    const Glossary& g = Glossary::Builtin();
    const char* words[] = {"studying", "Books,", "went", "happily", "xylophone", "stopped"};
    std::size_t i = 0;
    // Each iteration looks up the next word, so the reported time is an average over the mix. The
    // 6 has to match the number of words: a larger value would read past the array, a smaller one
    // would leave words out.
    for (auto _ : state)
        benchmark::DoNotOptimize(g.Lookup(words[i++ % 6]));
}
BENCHMARK(BM_GlossaryLookup);

}  // namespace

BENCHMARK_MAIN();
