/*
 * Runs one capture at a time through a chain of cleaner, voice activity and recogniser stream, and
 * returns the utterance that the voice activity cut out. The listening thread owns that chain;
 * other threads reach it only through two atomics, the request they set and the level they read.
 * The loops poll the request between pieces, so finish and cancel take effect at the next piece.
 */
#include "plugin/Listener.h"

#include <stdexcept>

#include "plugin/EngineConfig.h"
#include "plugin/LiveRecogniser.h"
#include "plugin/Resampler.h"
#include "plugin/SdlCapture.h"
#include "plugin/WavFile.h"

namespace tutor::plugin {

Listener::Listener(const std::string& modelsDir, int /*mode*/) : modelsDir(modelsDir) {
    auto config = EngineConfig::Load(std::filesystem::path(modelsDir) / VadDir);
    config.RequireEngine("energy-vad");
    settings = VadSettings::FromJson(config.Json());
    settings.SampleRate = SampleRate;
    cleaning = CleanerSettings::FromJson(config.Json());
}

void Listener::finish() {
    // Only an idle request turns into Finish, so a finish never overwrites a cancel that is still
    // pending.
    int none = static_cast<int>(Request::None);
    request.compare_exchange_strong(none, static_cast<int>(Request::Finish));
}

void Listener::cancel() {
    request.store(static_cast<int>(Request::Cancel));
}

std::vector<float> Listener::listen(int /*mode*/, const std::optional<std::string>& testWavPath) {
    // A second caller fails at once instead of queueing behind the running listen.
    std::unique_lock lock(running, std::try_to_lock);
    if (!lock.owns_lock()) throw std::runtime_error("listener: another listen is running");
    // A finish left over from an earlier utterance means nothing now; a cancel may be meant for us.
    int finishLeft = static_cast<int>(Request::Finish);
    request.compare_exchange_strong(finishLeft, static_cast<int>(Request::None));

    // Built anew for each call, so nothing carries over from the utterance before. The recogniser
    // is looked up once, here; one offered later serves the next listen.
    Path path{SignalCleaner(cleaning, SampleRate), EnergyVad(settings),
              UtteranceStream(LiveRecogniser::Find(modelsDir), settings)};
    std::vector<float> result;
    try {
        result = testWavPath ? ListenToFile(path, *testWavPath) : ListenToMicrophone(path);
    } catch (...) {
        // Cleared on failure too, or the request would end the next listen.
        request.store(static_cast<int>(Request::None));
        level.store(0);
        throw;
    }
    request.store(static_cast<int>(Request::None));
    level.store(0);
    return result;
}

void Listener::Path::Take(std::span<const float> samples) {
    vad.Feed(cleaner.Process(samples));
    stream.Follow(vad);
}

std::vector<float> Listener::ListenToFile(Path& path, const std::string& file) {
    auto audio = WavFile::Read(file);
    auto samples = Resampler::Convert(audio.Samples, audio.SampleRate, SampleRate);
    auto& vad = path.vad;
    // Fed in microphone-sized pieces so that finish and cancel behave as they do live.
    constexpr std::size_t piece = 512;
    for (std::size_t at = 0; at < samples.size() && !vad.IsDone(); at += piece) {
        auto r = static_cast<Request>(request.load());
        if (r == Request::Cancel) return {};
        if (r == Request::Finish) return vad.Finish();
        // The last piece may be shorter: 1200 samples go in as 512, 512 and 176.
        path.Take(std::span<const float>(samples).subspan(at, std::min(piece, samples.size() - at)));
        level.store(vad.Level());
    }
    // Catches a cancel that came during the last piece, after the loop's own check.
    if (static_cast<Request>(request.load()) == Request::Cancel) return {};
    if (vad.IsDone()) return vad.Utterance();
    vad.Feed(path.cleaner.Flush());
    path.stream.Follow(vad);
    return vad.IsDone() ? vad.Utterance() : vad.EndOfInput();
}

std::vector<float> Listener::ListenToMicrophone(Path& path) {
    if (static_cast<Request>(request.load()) == Request::Cancel) return {};
    SdlCapture microphone(SampleRate);
    auto& vad = path.vad;
    for (;;) {
        auto samples = microphone.Take(20);
        // Read after the capture and acted on after Take, so the samples already captured when a
        // finish is seen still belong to the utterance.
        auto r = static_cast<Request>(request.load());
        if (r == Request::Cancel) return {};
        path.Take(samples);
        level.store(vad.Level());
        if (r == Request::Finish) return vad.Finish();
        if (vad.IsDone()) return vad.Utterance();
    }
}

}  // namespace tutor::plugin
