// Listener: hears one utterance at a time, from the microphone or from a test recording, and returns it
// as 16 kHz mono float samples. Voice activity is found by EnergyVad with the settings of the "vad"
// model directory. While it listens, each captured piece of speech already goes to the recogniser loaded
// for the same models directory, which both ends the utterance sooner and leaves less to decode after.
// listen blocks its (worker) thread; getLevel, finish and cancel may be called from any other thread
// meanwhile.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugin/EnergyVad.h"
#include "plugin/SignalCleaner.h"
#include "plugin/UtteranceStream.h"

namespace tutor::plugin {

class Listener {
  public:
    static constexpr int SampleRate = 16000;
    // The directory under the models directory that holds the voice-activity settings.
    static constexpr const char* VadDir = "vad";

    // Reads modelsDir/vad/engine.json (engine "energy-vad"); throws std::runtime_error naming the
    // directory when it is missing or not a voice-activity directory. `mode` is kept for the phone
    // plugin's signature and ignored.
    Listener(const std::string& modelsDir, int mode);

    // Captures one utterance. With testWavPath the file is decoded (any rate, mixed to mono) and run
    // through the same voice-activity rule instead of the microphone. Returns the utterance, or nothing
    // when nothing was heard or the listening was cancelled. Throws when the microphone cannot be
    // opened, the file cannot be read, or another listen is running. `mode` is ignored.
    std::vector<float> listen(int mode, const std::optional<std::string>& testWavPath);
    // Input level of the latest 30 ms, 0..1 (0 while not listening).
    float getLevel() const { return level.load(); }
    // Ends the utterance now; listen returns what it has.
    void finish();
    // Abandons listening; listen returns nothing within a few tens of milliseconds. A cancel that comes
    // while no listen runs applies to the next one (it raced with its start).
    void cancel();

  private:
    enum class Request : int { None, Finish, Cancel };

    // The capture path after the microphone or the file: cleaning, voice activity, streaming.
    struct Path {
        SignalCleaner cleaner;
        EnergyVad vad;
        UtteranceStream stream;
        void Take(std::span<const float> samples);
    };
    std::vector<float> ListenToFile(Path& path, const std::string& file);
    std::vector<float> ListenToMicrophone(Path& path);

    std::string modelsDir;
    VadSettings settings;
    CleanerSettings cleaning;
    std::atomic<float> level{0};
    std::atomic<int> request{static_cast<int>(Request::None)};
    std::mutex running;
};

}  // namespace tutor::plugin
