// EnergyVad: finds one utterance in a stream of 16 kHz mono samples by its loudness against a tracked
// noise floor. Speech starts when a few frames in a row rise well above the floor, and ends after a
// stretch of quiet frames; an utterance never grows past a cap, and a stream that stays quiet too long
// ends with nothing heard.
//
//   floor ──────────┐ start: MinSpeechMs above floor+StartMarginDb (and above StartFloorDb)
//   [pre-roll][ speech ... ][ quiet for the end silence ] → utterance = pre-roll .. last voiced + tail
//
// How long the end silence is depends on what the recogniser has heard so far (SetEndpointHint): short
// when the words so far make a finished sentence, long after a hesitation ("um", "the", "and"), and
// EndSilenceMs when nothing is known.
//
// Not thread-safe: the capture loop that feeds it owns it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tutor::plugin {

struct VadSettings {
    int SampleRate = 16000;             // Hz of the fed samples
    double FrameMs = 30;                // analysis frame
    double StartMarginDb = 12;          // above the noise floor to count as speech onset
    double StartFloorDb = -45;          // an onset is never quieter than this (dBFS)
    double ContinueMarginDb = 6;        // above the floor to keep counting as speech
    double ContinueFloorDb = -50;       // quieter than this is silence whatever the floor (dBFS)
    double MinSpeechMs = 90;            // loud frames in a row that make an onset
    double EndSilenceMs = 700;          // quiet time that ends the utterance when the recogniser has no view
    double QuickEndSilenceMs = 250;     // quiet time after words that make a finished sentence
    double HesitationSilenceMs = 1000;  // quiet time after a hesitation or an unfinished phrase
    double StableMs = 150;  // the recogniser's words unchanged this long before they count as finished
    // log10 of the language model's probability that the sentence ends after the words so far: at or
    // above CompleteLog10Prob the quick end silence applies, below IncompleteLog10Prob the hesitation one.
    double CompleteLog10Prob = -1.2;
    double IncompleteLog10Prob = -1.4;
    // Fillers the recogniser spells as words: the speaker is looking for the next word.
    std::vector<std::string> HesitationWords = {"uh", "um", "er", "ah", "eh", "hmm"};
    double PreRollMs = 300;        // kept before the onset (soft consonants)
    double TailMs = 300;           // kept after the last voiced frame
    double MaxUtteranceS = 30;     // cap of one utterance
    double NoSpeechTimeoutS = 10;  // quiet stream ends with nothing heard
    double InitialNoiseDb = -60;   // noise floor before anything was measured (dBFS)
    double NoiseRise = 0.02;       // per-frame step of the floor towards louder frames (falls at once)
    double LevelFloorDb = -60;     // dBFS shown as level 0; 0 dBFS is level 1

    // Reads the fields of an "energy-vad" engine.json (snake_case names); absent fields keep defaults.
    static VadSettings FromJson(const nlohmann::json& json);
    // The settings as an "energy-vad" engine.json object.
    nlohmann::json ToJson() const;
};

// What the recogniser makes of the utterance so far, for choosing the end silence.
enum class EndpointHint : std::uint8_t {
    Unknown,     // no view (no recogniser, a word in progress, a hypothesis still changing)
    Complete,    // the words so far can end here
    Incomplete,  // the speaker hesitated or stopped inside a phrase
};

class EnergyVad {
  public:
    enum class State : std::uint8_t { Waiting, Speech, Ended, NothingHeard };

    explicit EnergyVad(VadSettings settings);

    // Takes the next captured samples; frames are analysed as they complete. Samples after the end are
    // ignored.
    void Feed(std::span<const float> samples);
    State Current() const { return state; }
    bool IsDone() const { return state == State::Ended || state == State::NothingHeard; }
    // Loudness of the latest frame, 0..1.
    float Level() const { return level; }
    // Chooses the end silence for the quiet that follows (kept until changed).
    void SetEndpointHint(EndpointHint hint) { endpointHint = hint; }

    // Absolute sample index (from the first fed sample) where the utterance begins, pre-roll included;
    // meaningful once speech has started.
    std::int64_t UtteranceStart() const { return speechStart; }
    // The samples from absolute index `from` on that are sure to belong to the utterance: up to its
    // end once it ended, else up to the latest voiced frame and its tail. Empty while waiting for
    // speech. Valid until the next Feed.
    std::span<const float> SettledSince(std::int64_t from) const;

    // The utterance once it ended; empty when nothing was heard.
    std::vector<float> Utterance() const;
    // Ends the stream now (end of a file): the utterance so far, or nothing when speech never started.
    std::vector<float> EndOfInput();
    // Ends on request: the utterance so far, or when speech never started, everything captured in the
    // last MaxUtteranceS (the speaker said they are done, so there was something to hear).
    std::vector<float> Finish();

  private:
    void AnalyseFrame(std::span<const float> frame);
    void TrimWhileWaiting();
    std::int64_t Samples(double ms) const;
    std::vector<float> Slice(std::int64_t from, std::int64_t to) const;

    VadSettings settings;
    int frameLength;
    State state = State::Waiting;
    EndpointHint endpointHint = EndpointHint::Unknown;
    float level = 0;
    double noiseDb;
    std::vector<float> buffer;  // captured samples from absolute index `origin` on
    std::int64_t origin = 0;
    std::int64_t analysed = 0;  // absolute index of the next frame to analyse
    int loudRun = 0;
    std::int64_t runStart = 0;
    std::int64_t speechStart = 0;
    std::int64_t lastVoiced = 0;
    std::int64_t speechEnd = 0;
};

}  // namespace tutor::plugin
