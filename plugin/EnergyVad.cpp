/*
 * Follows the loudness of a sample stream to cut one utterance out of it. Feed appends to the
 * buffer and hands over each complete frame; AnalyseFrame moves the state from Waiting to Speech
 * to Ended, or to NothingHeard. Positions are absolute sample indexes, and origin, the index of
 * the first sample still held, turns them into buffer offsets. While no speech has started the
 * buffer is trimmed; from the onset on it is kept whole, so that the utterance can be sliced out
 * at the end.
 */
#include "plugin/EnergyVad.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tutor::plugin {

namespace {

// One table for both directions, so the file the packs carry and the reader never disagree.
template <typename Settings, typename Visit>
void ForEachField(Settings& s, Visit&& visit) {
    visit("frame_ms", s.FrameMs);
    visit("start_margin_db", s.StartMarginDb);
    visit("start_floor_db", s.StartFloorDb);
    visit("continue_margin_db", s.ContinueMarginDb);
    visit("continue_floor_db", s.ContinueFloorDb);
    visit("min_speech_ms", s.MinSpeechMs);
    visit("end_silence_ms", s.EndSilenceMs);
    visit("quick_end_silence_ms", s.QuickEndSilenceMs);
    visit("hesitation_silence_ms", s.HesitationSilenceMs);
    visit("stable_ms", s.StableMs);
    visit("complete_log10_prob", s.CompleteLog10Prob);
    visit("incomplete_log10_prob", s.IncompleteLog10Prob);
    visit("pre_roll_ms", s.PreRollMs);
    visit("tail_ms", s.TailMs);
    visit("max_utterance_s", s.MaxUtteranceS);
    visit("no_speech_timeout_s", s.NoSpeechTimeoutS);
    visit("initial_noise_db", s.InitialNoiseDb);
    visit("noise_rise", s.NoiseRise);
    visit("level_floor_db", s.LevelFloorDb);
}

}  // namespace

// A field of the wrong type is passed over like an absent one and keeps its default. The sample
// rate is read apart because the table visits doubles only.
VadSettings VadSettings::FromJson(const nlohmann::json& json) {
    VadSettings s;
    auto sampleRate = json.find("sample_rate");
    if (sampleRate != json.end() && sampleRate->is_number_integer()) s.SampleRate = sampleRate->get<int>();
    ForEachField(s, [&](const char* key, double& field) {
        auto it = json.find(key);
        if (it != json.end() && it->is_number()) field = it->get<double>();
    });
    auto words = json.find("hesitation_words");
    if (words != json.end() && words->is_array()) {
        // A list in the file replaces the default words, so an empty array leaves none.
        s.HesitationWords.clear();
        for (const auto& word : *words)
            if (word.is_string()) s.HesitationWords.push_back(word.get<std::string>());
    }
    return s;
}

nlohmann::json VadSettings::ToJson() const {
    nlohmann::json json = {{"engine", "energy-vad"}, {"sample_rate", SampleRate}};
    ForEachField(*this, [&](const char* key, const double& field) { json[key] = field; });
    json["hesitation_words"] = HesitationWords;
    return json;
}

// At 16000 Hz and 30 ms a frame is 480 samples. It is at least 1, or the loop in Feed would never
// advance.
EnergyVad::EnergyVad(VadSettings s)
    : settings(s),
      frameLength(std::max(1, static_cast<int>(s.SampleRate * s.FrameMs / 1000.0))),
      noiseDb(s.InitialNoiseDb) {}

// Chunks may have any size: samples short of a full frame stay in the buffer and are analysed once
// a later call completes them.
void EnergyVad::Feed(std::span<const float> samples) {
    if (IsDone()) return;
    buffer.insert(buffer.end(), samples.begin(), samples.end());
    while (!IsDone() && analysed + frameLength <= origin + static_cast<std::int64_t>(buffer.size())) {
        auto offset = static_cast<std::size_t>(analysed - origin);
        AnalyseFrame(std::span<const float>(buffer).subspan(offset, static_cast<std::size_t>(frameLength)));
    }
    TrimWhileWaiting();
}

void EnergyVad::AnalyseFrame(std::span<const float> frame) {
    double energy = 0;
    for (float s : frame)
        energy += static_cast<double>(s) * s;
    const double rms = std::sqrt(energy / frame.size());
    // Digital silence would drag the floor to -inf; nothing real is quieter than -100 dBFS.
    const double db = std::max(-100.0, 20.0 * std::log10(rms + 1e-12));
    // With a level floor of -60, a frame at -30 dBFS gives (-30 + 60) / 60 = 0.5.
    level = static_cast<float>(std::clamp((db - settings.LevelFloorDb) / -settings.LevelFloorDb, 0.0, 1.0));

    const std::int64_t frameStart = analysed;
    const std::int64_t frameEnd = analysed + frameLength;
    analysed = frameEnd;
    if (state == State::Waiting) {
        // With the defaults the fixed floor decides at first: -60 + 12 is -48, so a frame must
        // exceed -45. The margin takes over once the noise rises above -57.
        if (db > std::max(noiseDb + settings.StartMarginDb, settings.StartFloorDb)) {
            if (loudRun++ == 0) runStart = frameStart;
            // 90 ms at 16 kHz is 1440 samples, so three loud frames of 480 in a row make an onset;
            // one quiet frame starts the count again.
            if (static_cast<double>(loudRun) * frameLength >=
                settings.MinSpeechMs * settings.SampleRate / 1000.0) {
                state = State::Speech;
                // The onset is only known frames after it began, so the start goes back to the
                // run's first frame and then by the pre-roll, but not before the oldest sample
                // held.
                speechStart = std::max(origin, runStart - Samples(settings.PreRollMs));
                lastVoiced = frameEnd;
            }
        } else {
            loudRun = 0;
            // A quieter frame sets the floor at once, a louder one moves it by a fraction: from
            // -60, a frame at -50 gives -59.8.
            noiseDb = db < noiseDb ? db : noiseDb + (db - noiseDb) * settings.NoiseRise;
            // Tested on quiet frames only, so the timeout does not cut off an onset in progress.
            if (frameEnd >= Samples(settings.NoSpeechTimeoutS * 1000.0)) state = State::NothingHeard;
        }
        return;
    }

    // Speech: the floor is frozen so that a long sentence does not raise it.
    if (db > std::max(noiseDb + settings.ContinueMarginDb, settings.ContinueFloorDb)) lastVoiced = frameEnd;
    const double endSilenceMs = endpointHint == EndpointHint::Complete     ? settings.QuickEndSilenceMs
                                : endpointHint == EndpointHint::Incomplete ? settings.HesitationSilenceMs
                                                                           : settings.EndSilenceMs;
    const bool quietLongEnough = frameEnd - lastVoiced >= Samples(endSilenceMs);
    const std::int64_t cap = Samples(settings.MaxUtteranceS * 1000.0);
    const bool capped = frameEnd - speechStart >= cap;
    if (quietLongEnough || capped) {
        state = State::Ended;
        // A short end silence can be over before the tail is: 250 ms is reached at the ninth quiet
        // frame, 4320 samples after the last voiced one, while the tail asks for 4800. The end
        // then stays at the frame just analysed.
        speechEnd = std::min({frameEnd, lastVoiced + Samples(settings.TailMs), speechStart + cap});
    }
}

void EnergyVad::TrimWhileWaiting() {
    if (state != State::Waiting) return;
    // Keep what a Finish without onset may return, plus the pre-roll of an onset in progress.
    const std::int64_t keep = static_cast<std::int64_t>(settings.MaxUtteranceS * settings.SampleRate);
    const std::int64_t total = origin + static_cast<std::int64_t>(buffer.size());
    // Trimming waits for twice the kept length, so the costly erase at the front runs rarely and
    // not on every Feed.
    if (total - origin < 2 * keep) return;
    std::int64_t newOrigin = total - keep;
    if (loudRun > 0)
        newOrigin = std::min(newOrigin, runStart - static_cast<std::int64_t>(settings.PreRollMs *
                                                                             settings.SampleRate / 1000.0));
    // The pre-roll may reach back before the samples still held; origin must not move backwards.
    newOrigin = std::max(origin, newOrigin);
    buffer.erase(buffer.begin(), buffer.begin() + (newOrigin - origin));
    origin = newOrigin;
}

// Both ends are clamped to what the buffer holds, so a range reaching outside it comes back
// shorter or empty.
std::vector<float> EnergyVad::Slice(std::int64_t from, std::int64_t to) const {
    const std::int64_t end = origin + static_cast<std::int64_t>(buffer.size());
    from = std::clamp(from, origin, end);
    to = std::clamp(to, from, end);
    return {buffer.begin() + (from - origin), buffer.begin() + (to - origin)};
}

std::int64_t EnergyVad::Samples(double ms) const {
    return static_cast<std::int64_t>(ms * settings.SampleRate / 1000.0);
}

// During speech the end moves on only with voiced frames, since the quiet after the tail may turn
// out to be the end silence. Once ended, it is the same end that Utterance uses.
std::span<const float> EnergyVad::SettledSince(std::int64_t from) const {
    const std::int64_t end = origin + static_cast<std::int64_t>(buffer.size());
    std::int64_t settled = 0;
    if (state == State::Ended) {
        settled = speechEnd;
    } else if (state == State::Speech) {
        settled = std::min({end, lastVoiced + Samples(settings.TailMs),
                            speechStart + Samples(settings.MaxUtteranceS * 1000.0)});
    } else {
        return {};
    }
    from = std::clamp(from, origin, end);
    settled = std::clamp(settled, from, end);
    return std::span<const float>(buffer).subspan(static_cast<std::size_t>(from - origin),
                                                  static_cast<std::size_t>(settled - from));
}

std::vector<float> EnergyVad::Utterance() const {
    if (state != State::Ended) return {};
    return Slice(speechStart, speechEnd);
}

// Here the end is that of the buffer, so samples of an incomplete last frame can still fall into
// the tail. When the stream has already ended, the call changes nothing and returns the same
// result again.
std::vector<float> EnergyVad::EndOfInput() {
    if (state == State::Speech) {
        const std::int64_t end = origin + static_cast<std::int64_t>(buffer.size());
        speechEnd = std::min(end, lastVoiced + Samples(settings.TailMs));
        state = State::Ended;
    } else if (state == State::Waiting) {
        state = State::NothingHeard;
    }
    return Utterance();
}

std::vector<float> EnergyVad::Finish() {
    if (state == State::Waiting) {
        const std::int64_t end = origin + static_cast<std::int64_t>(buffer.size());
        const std::int64_t keep = static_cast<std::int64_t>(settings.MaxUtteranceS * settings.SampleRate);
        // The state says nothing was heard although samples are returned, so a later Utterance
        // call gives an empty result: the caller must keep this one.
        state = State::NothingHeard;
        return Slice(end - keep, end);
    }
    return EndOfInput();
}

}  // namespace tutor::plugin
