/*
 * Connects the app's plugin interfaces to the on-device engines. Plugin::Default hands out one
 * factory whose methods build adapter objects; each adapter holds its engine by value and passes
 * calls straight through, so the engine lives exactly as long as the adapter. Exceptions from the
 * adapters reach the caller unchanged, whereas starting, polling and stopping the SMS watch turn
 * failures into plain results.
 */
#include "speech/Plugin.h"

#include "engine/core/Log.h"
#include "plugin/Listener.h"
#include "plugin/SmsConsent.h"
#include "plugin/SttEngine.h"
#include "plugin/TtsEngine.h"

namespace tutor {
namespace {

// Adds no locking: listen runs on a worker while getLevel, finish and cancel arrive from the main
// thread, so plugin::Listener itself has to cope with calls during listen.
class DesktopListener : public PluginListener {
  public:
    DesktopListener(const std::string& modelsDir, int mode) : impl(modelsDir, mode) {}
    std::vector<float> listen(int mode, const std::optional<std::string>& testWavPath) override {
        return impl.listen(mode, testWavPath);
    }
    float getLevel() override { return impl.getLevel(); }
    void finish() override { impl.finish(); }
    void cancel() override { impl.cancel(); }

  private:
    plugin::Listener impl;
};

class DesktopSttEngine : public PluginSttEngine {
  public:
    DesktopSttEngine(const std::string& modelsDir, const std::string& size, const std::string& language,
                     int threads)
        : impl(modelsDir, size, language, threads) {}
    std::string transcribe(const std::vector<float>& samples, int sampleRate) override {
        return impl.transcribe(samples, sampleRate);
    }
    // Without this override the base class would silently drop the hint.
    void setContext(const std::string& text) override { impl.setContext(text); }
    void release() override { impl.release(); }

  private:
    plugin::SttEngine impl;
};

class DesktopTtsEngine : public PluginTtsEngine {
  public:
    DesktopTtsEngine(const std::string& modelsDir, const std::string& kind, const std::string& modelDir,
                     int threads)
        : impl(modelsDir, kind, modelDir, threads) {}
    std::vector<float> generate(const std::string& text, int speaker, float speed) override {
        return impl.generate(text, speaker, speed);
    }
    int getSampleRate() override { return impl.getSampleRate(); }

  private:
    plugin::TtsEngine impl;
};

class DesktopPlugin : public Plugin {
  public:
    std::shared_ptr<PluginListener> NewListener(const std::string& modelsDir, int mode) override {
        // Shared ownership lets a cancel callback keep the listener alive for as long as it holds
        // a copy.
        return std::make_shared<DesktopListener>(modelsDir, mode);
    }
    std::shared_ptr<PluginSttEngine> NewSttEngine(const std::string& modelsDir, const std::string& size,
                                                  const std::string& language, int threads) override {
        return std::make_shared<DesktopSttEngine>(modelsDir, size, language, threads);
    }
    std::shared_ptr<PluginTtsEngine> NewTtsEngine(const std::string& modelsDir, const std::string& kind,
                                                  const std::string& modelDir, int threads) override {
        return std::make_shared<DesktopTtsEngine>(modelsDir, kind, modelDir, threads);
    }
};

}  // namespace

Plugin& Plugin::Default() {
    // Built once, on the first call, even when threads race for it, and kept until the process
    // ends, so callers may store the reference.
    static DesktopPlugin plugin;
    return plugin;
}

bool PluginSmsConsent::start(HostActivity activity) {
    try {
        return plugin::SmsConsent::start(activity);
    } catch (const std::exception& error) {
        engine::Log::Warning(std::string("sms consent: ") + error.what());
        return false;
    }
}

std::optional<std::string> PluginSmsConsent::take() {
    try {
        return plugin::SmsConsent::take();
    } catch (...) {
        // A failure reads as no SMS yet and is not logged: take is polled, so a lasting error
        // would repeat in the log.
        return std::nullopt;
    }
}

void PluginSmsConsent::SetSpoolFolder(const std::filesystem::path& folder) {
    // Has no guard like its neighbours: an exception here reaches the caller.
    plugin::SmsConsent::SetSpoolFolder(folder);
}

void PluginSmsConsent::stop(HostActivity activity) {
    try {
        plugin::SmsConsent::stop(activity);
    } catch (...) {
        // Stopping is best effort: there is nothing the caller could do about a failure.
    }
}

}  // namespace tutor
