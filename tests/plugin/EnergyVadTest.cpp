// The voice-activity rule on synthetic signals: where an utterance starts and ends, the end silence the
// recogniser's hint chooses, the settled part that may be streamed, the cap, the no-speech time-out,
// finishing early and the level scale.
#include "plugin/EnergyVad.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>
#include <vector>

namespace tutor::plugin {
namespace {

// Checks a voice-activity detector against made-up signals in which a tone stands for speech and
// low or zero amplitude for a quiet room. Add builds a signal at this rate, FeedAll hands it over
// in small pieces, and the tests then compare the detector's state and the length it cut out with
// sums of the known parts. Detectors are built from default settings, and each one serves a single
// signal.
constexpr int Rate = 16000;

// Appends seconds of a 220 Hz tone (amplitude 0: silence).
void Add(std::vector<float>& signal, double seconds, float amplitude) {
    const auto n = static_cast<std::size_t>(seconds * Rate);
    // The sine's phase runs on from the samples already there, so a voice added after a hum
    // changes in loudness without a jump in phase.
    const std::size_t base = signal.size();
    for (std::size_t i = 0; i < n; ++i)
        signal.push_back(amplitude *
                         static_cast<float>(std::sin(2 * std::numbers::pi * 220 * (base + i) / Rate)));
}

// Feeds the signal in microphone-sized pieces.
void FeedAll(EnergyVad& vad, const std::vector<float>& signal) {
    // 512 samples are 32 ms while a frame is 30 ms, or 480 samples, so pieces and frames drift
    // apart and the detector has to carry part frames across Feed calls.
    for (std::size_t at = 0; at < signal.size(); at += 512)
        vad.Feed(std::span<const float>(signal).subspan(at, std::min<std::size_t>(512, signal.size() - at)));
}

TEST(EnergyVad, UtteranceRunsFromPreRollToTailAfterSilence) {
    std::vector<float> signal;
    Add(signal, 1.0, 0);
    Add(signal, 1.0, 0.3f);
    Add(signal, 1.5, 0);
    EnergyVad vad({});
    FeedAll(vad, signal);
    ASSERT_EQ(vad.Current(), EnergyVad::State::Ended);
    // 1 s tone, plus 300 ms before and after, within one 30 ms frame of rounding.
    const double seconds = static_cast<double>(vad.Utterance().size()) / Rate;
    EXPECT_NEAR(seconds, 1.6, 0.035);
}

TEST(EnergyVad, SilenceShorterThanTheEndRuleKeepsOneUtterance) {
    struct Case {
        const char* name;
        double gap;
        bool oneUtterance;
    };
    // The gaps lie 200 ms either side of the default 700 ms rule. At 500 ms both bursts join into
    // 0.3 + 0.6 + 0.5 + 0.6 + 0.3 = 2.3 s; at 900 ms the first gives 1.2 s, and the second, fed
    // after the end, must not change it.
    for (const Case& c : {Case{"pause of 500 ms", 0.5, true}, Case{"pause of 900 ms", 0.9, false}}) {
        std::vector<float> signal;
        Add(signal, 0.5, 0);
        Add(signal, 0.6, 0.3f);
        Add(signal, c.gap, 0);
        Add(signal, 0.6, 0.3f);
        Add(signal, 1.0, 0);
        EnergyVad vad({});
        FeedAll(vad, signal);
        ASSERT_EQ(vad.Current(), EnergyVad::State::Ended) << c.name;
        const double seconds = static_cast<double>(vad.Utterance().size()) / Rate;
        if (c.oneUtterance)
            EXPECT_NEAR(seconds, 0.3 + 0.6 + c.gap + 0.6 + 0.3, 0.065) << c.name;  // two edges, two frames
        else
            EXPECT_NEAR(seconds, 0.3 + 0.6 + 0.3, 0.035) << c.name;
    }
}

TEST(EnergyVad, EndpointHintChoosesTheEndSilence) {
    struct Case {
        const char* name;
        EndpointHint hint;
        double gap;
        bool oneUtterance;
    };
    // Quick 250 ms, plain 700 ms, after a hesitation 1000 ms.
    for (const Case& c : {Case{"finished sentence, 180 ms", EndpointHint::Complete, 0.18, true},
                          Case{"finished sentence, 400 ms", EndpointHint::Complete, 0.4, false},
                          Case{"no view, 600 ms", EndpointHint::Unknown, 0.6, true},
                          Case{"no view, 800 ms", EndpointHint::Unknown, 0.8, false},
                          Case{"hesitation, 900 ms", EndpointHint::Incomplete, 0.9, true},
                          Case{"hesitation, 1100 ms", EndpointHint::Incomplete, 1.1, false}}) {
        std::vector<float> signal;
        Add(signal, 0.5, 0);
        Add(signal, 0.6, 0.3f);
        Add(signal, c.gap, 0);
        Add(signal, 0.6, 0.3f);
        // Outlasts even the 1000 ms rule after a hesitation, so every case ends within its signal.
        Add(signal, 1.5, 0);
        EnergyVad vad({});
        vad.SetEndpointHint(c.hint);
        FeedAll(vad, signal);
        ASSERT_EQ(vad.Current(), EnergyVad::State::Ended) << c.name;
        const double seconds = static_cast<double>(vad.Utterance().size()) / Rate;
        const double expected = c.oneUtterance ? 0.3 + 0.6 + c.gap + 0.6 + 0.3 : 0.3 + 0.6 + 0.3;
        // The 180 ms gap gives 1.98 s, the 400 ms one 1.2 s. A tail stopped by the quick rule at
        // 250 ms would make 1.15 s, which this tolerance still admits.
        EXPECT_NEAR(seconds, expected, 0.065) << c.name;
    }
}

TEST(EnergyVad, SettledSamplesAddUpToTheUtterance) {
    std::vector<float> signal;
    Add(signal, 0.5, 0);
    Add(signal, 0.6, 0.3f);
    Add(signal, 0.5, 0);  // a pause held back until speech resumes
    Add(signal, 0.6, 0.3f);
    Add(signal, 1.0, 0);
    EnergyVad vad({});
    std::vector<float> streamed;
    std::int64_t from = 0;
    bool started = false;
    std::size_t heldBack = 0;
    for (std::size_t at = 0; at < signal.size(); at += 512) {
        vad.Feed(std::span<const float>(signal).subspan(at, std::min<std::size_t>(512, signal.size() - at)));
        if (vad.Current() == EnergyVad::State::Waiting) {
            EXPECT_TRUE(vad.SettledSince(0).empty());
            continue;
        }
        // Taken once, on the first piece that leaves Waiting. It is a position in the whole stream
        // and already lies before the onset by the pre-roll.
        if (!started) from = vad.UtteranceStart(), started = true;
        auto settled = vad.SettledSince(from);
        streamed.insert(streamed.end(), settled.begin(), settled.end());
        // Advancing by exactly what came back keeps the next request from repeating or skipping
        // samples, which the comparison with Utterance would show.
        from += static_cast<std::int64_t>(settled.size());
        // Distance from the release position to the end of the input. The signal is 51200 samples,
        // exactly 100 pieces, so at + 512 never counts past it.
        heldBack = std::max(heldBack, at + 512 - static_cast<std::size_t>(from));
    }
    ASSERT_EQ(vad.Current(), EnergyVad::State::Ended);
    EXPECT_EQ(streamed, vad.Utterance());
    EXPECT_GT(heldBack, static_cast<std::size_t>(0.15 * Rate)) << "quiet past the tail waits for the end";
}

TEST(EnergyVad, LongSpeechIsCapped) {
    std::vector<float> signal;
    Add(signal, 0.2, 0);
    // No silence follows, so only the cap can end this. The 30 s include the pre-roll.
    Add(signal, 33, 0.3f);
    EnergyVad vad({});
    FeedAll(vad, signal);
    ASSERT_EQ(vad.Current(), EnergyVad::State::Ended);
    EXPECT_EQ(vad.Utterance().size(), static_cast<std::size_t>(30 * Rate));
}

TEST(EnergyVad, QuietStreamEndsWithNothingHeard) {
    std::vector<float> signal;
    Add(signal, 10.5, 0.001f);  // -63 dBFS room noise
    EnergyVad vad({});
    FeedAll(vad, signal);
    EXPECT_EQ(vad.Current(), EnergyVad::State::NothingHeard);
    EXPECT_TRUE(vad.Utterance().empty());
}

TEST(EnergyVad, OnsetIsJudgedAgainstTheNoiseFloor) {
    struct Case {
        const char* name;
        float background;  // amplitude of 3 s before the voice
        float voice;
        bool onset;
    };
    // -42 dBFS is speech in a silent room but not over a -50 dBFS hum the floor has followed.
    for (const Case& c :
         {Case{"quiet voice in silence", 0, 0.0112f, true},
          Case{"quiet voice over hum", 0.0045f, 0.0112f, false},
          Case{"normal voice over hum", 0.0045f, 0.08f, true}, Case{"hum alone", 0.0045f, 0.0045f, false}}) {
        std::vector<float> signal;
        // Three seconds let the floor climb to the hum. The quiet voice is then only 8 dB above it
        // and is refused, while amplitude 0.08, about -25 dBFS, stands 25 dB clear.
        Add(signal, 3.0, c.background);
        Add(signal, 0.5, c.voice);
        EnergyVad vad({});
        FeedAll(vad, signal);
        EXPECT_EQ(vad.Current() == EnergyVad::State::Speech, c.onset) << c.name;
    }
}

TEST(EnergyVad, ShortClickIsNoOnset) {
    std::vector<float> signal;
    Add(signal, 0.5, 0);
    // With frames counted from the first sample, the click at 8000 to 8479 puts 160 samples in one
    // frame and 320 in the next, so even two loud frames must not open an utterance.
    Add(signal, 0.03, 0.8f);  // loud in at most two 30 ms frames
    Add(signal, 1.0, 0);
    EnergyVad vad({});
    FeedAll(vad, signal);
    EXPECT_EQ(vad.Current(), EnergyVad::State::Waiting);
}

TEST(EnergyVad, FinishAndEndOfInput) {
    std::vector<float> quiet;
    Add(quiet, 2.0, 0.001f);
    {
        EnergyVad vad({});
        FeedAll(vad, quiet);
        // All 32000 samples come back, including the part frame left after 66 whole ones.
        EXPECT_EQ(vad.Finish().size(), quiet.size()) << "finish without onset returns everything captured";
    }
    {
        EnergyVad vad({});
        FeedAll(vad, quiet);
        EXPECT_TRUE(vad.EndOfInput().empty()) << "a quiet file is nothing heard";
    }
    std::vector<float> speaking;
    Add(speaking, 0.5, 0);
    Add(speaking, 1.0, 0.3f);
    EnergyVad vad({});
    FeedAll(vad, speaking);
    ASSERT_EQ(vad.Current(), EnergyVad::State::Speech);
    EXPECT_NEAR(static_cast<double>(vad.Finish().size()) / Rate, 1.3, 0.035)
        << "pre-roll and the speech so far";
}

TEST(EnergyVad, LevelFollowsLoudness) {
    struct Case {
        float amplitude;
        float level;
    };
    // RMS of a sine is amplitude / sqrt 2; the scale maps -60..0 dBFS to 0..1.
    for (const Case& c : {Case{0, 0}, Case{0.001f, 0}, Case{0.0447f, 0.5f}, Case{1.0f, 0.95f}}) {
        std::vector<float> signal;
        // Two whole 30 ms frames. One holds 6.6 cycles of the tone, so its RMS is slightly off the
        // ideal; a tolerance of 0.02 allows 1.2 dB.
        Add(signal, 0.06, c.amplitude);
        EnergyVad vad({});
        FeedAll(vad, signal);
        // Amplitude 0.0447 is -30 dBFS, halfway up the scale. Both -63 dBFS and zero, whose
        // logarithm is not finite, are held at 0.
        EXPECT_NEAR(vad.Level(), c.level, 0.02) << "amplitude " << c.amplitude;
    }
}

TEST(EnergyVad, SettingsFromJson) {
    auto s =
        VadSettings::FromJson(nlohmann::json{{"end_silence_ms", 400}, {"max_utterance_s", 5}, {"other", 1}});
    EXPECT_EQ(s.EndSilenceMs, 400);
    EXPECT_EQ(s.MaxUtteranceS, 5);
    EXPECT_EQ(s.PreRollMs, VadSettings{}.PreRollMs);
    auto back = VadSettings::FromJson(s.ToJson());
    EXPECT_EQ(back.ToJson(), s.ToJson());
    EXPECT_EQ(s.ToJson()["engine"], "energy-vad");
    EXPECT_EQ(s.ToJson()["end_silence_ms"], 400);
    // The list mixes a string with a number; the number is dropped instead of failing the load.
    auto fillers = VadSettings::FromJson(nlohmann::json{{"hesitation_words", {"uhm", 3}}});
    EXPECT_EQ(fillers.HesitationWords, std::vector<std::string>{"uhm"});
}

}  // namespace
}  // namespace tutor::plugin
