// Plugin: the app's only door to the speech and SMS plugin. It mirrors the plugin's four classes with
// their operations and arguments (SmsConsent, Listener, SttEngine, TtsEngine); `Plugin` creates the
// plugin's objects and attaches worker threads, as the phone's Java bridge does. On the desktop the
// objects are the real on-device engines of plugin/; tests put a double in their place.
//
// Errors of the plugin reach the caller as exceptions (std::runtime_error with the plugin's message).
// SmsConsent reads its failures as values: start logs "sms consent: <message>" and answers false, take
// answers nothing, stop ignores them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tutor {

// The host activity the phone plugin wants for SMS consent; the desktop needs none (nullptr).
using HostActivity = void*;

class PluginSmsConsent {
  public:
    // Starts watching for the code SMS; true when watching began (main thread).
    static bool start(HostActivity activity);
    // The text of a newly received SMS, or nothing (main thread, polled every 400 ms).
    static std::optional<std::string> take();
    static void stop(HostActivity activity);

    // Desktop only: the folder where velunora-server --sms-spool writes each SMS as a file, from the
    // app's own --sms-spool flag. Without one, start answers false.
    static void SetSpoolFolder(const std::filesystem::path& folder);
};

// Microphone capture with voice-activity detection. listen blocks a worker thread; getLevel, finish and
// cancel are called from the main thread meanwhile.
class PluginListener {
  public:
    virtual ~PluginListener() = default;
    // One utterance as 16 kHz mono samples; empty when nothing was heard. testWavPath replaces the
    // microphone with a recording. `mode` is 6 in the app.
    virtual std::vector<float> listen(int mode, const std::optional<std::string>& testWavPath) = 0;
    virtual float getLevel() = 0;
    // Ends the utterance now; listen returns what it has.
    virtual void finish() = 0;
    // Abandons listening; listen returns promptly.
    virtual void cancel() = 0;
};

class PluginSttEngine {
  public:
    virtual ~PluginSttEngine() = default;
    virtual std::string transcribe(const std::vector<float>& samples, int sampleRate) = 0;
    // Text that the next utterances likely answer (the tutor's question, the topic), for the recogniser
    // to lean towards its words; empty for none. Called before listen. A plugin without it ignores it.
    virtual void setContext(const std::string& text) { (void)text; }
    // Frees the recogniser.
    virtual void release() = 0;
};

class PluginTtsEngine {
  public:
    virtual ~PluginTtsEngine() = default;
    // Mono samples of text; speed 1 is normal, greater faster.
    virtual std::vector<float> generate(const std::string& text, int speaker, float speed) = 0;
    // Hz of generate's samples.
    virtual int getSampleRate() = 0;
};

class Plugin {
  public:
    virtual ~Plugin() = default;

    // The plugin of this process: the desktop's on-device engines.
    static Plugin& Default();

    // Creating the plugin's objects (worker threads; they may load models for a second or more).
    virtual std::shared_ptr<PluginListener> NewListener(const std::string& modelsDir, int mode) = 0;
    virtual std::shared_ptr<PluginSttEngine> NewSttEngine(const std::string& modelsDir,
                                                          const std::string& size,
                                                          const std::string& language, int threads) = 0;
    virtual std::shared_ptr<PluginTtsEngine> NewTtsEngine(const std::string& modelsDir,
                                                          const std::string& kind,
                                                          const std::string& modelDir, int threads) = 0;

    // A worker thread attaches before its first plugin call and detaches when done. The phone's Java VM
    // needs it; the desktop has no VM, but the calls stay in every worker's path.
    virtual void AttachThread() {}
    virtual void DetachThread() {}
};

}  // namespace tutor
