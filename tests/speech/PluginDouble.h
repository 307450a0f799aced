// A stand-in for the speech plugin whose answers, and the time they take, the test chooses. Time is
// the engine's real-time clock, replaced by a manual one that the double advances inside its calls, so
// every measured duration is exact. Calls are recorded for the test to read after its task finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "speech/Plugin.h"

namespace tutor::testing {

// The real-time clock while it lives: starts at 0 and moves only when told.
class ManualClock {
  public:
    ManualClock() {
        engine::Time::SetRealtimeSource([this] { return now.load(); });
    }
    ~ManualClock() { engine::Time::SetRealtimeSource({}); }
    void Advance(double seconds) { now.store(now.load() + seconds); }
    // From now on every read moves the clock by step seconds, so that waits pass after a few frames.
    void Tick(double step) {
        engine::Time::SetRealtimeSource([this, step] {
            Advance(step);
            return now.load();
        });
    }

  private:
    std::atomic<double> now{0};
};

class PluginDouble : public Plugin {
  public:
    struct TtsCall {
        std::string Dir;
        std::string Text;
        int Speaker;
        float Speed;
    };

    explicit PluginDouble(ManualClock& clock) : clock(clock) {}

    // --- what the double answers (read on worker threads) ---
    std::function<std::vector<float>(const std::optional<std::string>& testWav)> Listen = [](auto&) {
        return std::vector<float>(16000, 0.1f);
    };
    std::string Transcript = "hello there";
    double TranscribeSeconds = 0;
    float LevelValue = 0;
    bool LevelFails = false;
    // Audio of every generate call: seconds of samples at Rate, made in GenerateSeconds.
    double AudioSeconds = 2.0;
    double GenerateSeconds = 0;
    int Rate = 22050;
    std::function<void()> DuringGenerate;  // runs inside generate, on the worker

    // --- what happened ---
    std::atomic<int> Listeners{0}, Cancels{0}, Finishes{0}, Releases{0}, Attached{0}, Detached{0};
    std::vector<std::string> SttCreated;  // "size:language:threads"
    std::vector<std::string> TtsCreated;  // "kind:dir"
    std::vector<std::optional<std::string>> ListenedTo;
    std::vector<std::string> Contexts;  // "<utterances listened to by then>:<text>"
    bool ContextFails = false;
    std::vector<TtsCall> TtsCalls;
    std::atomic<int> Generating{0}, MostAtOnce{0};

    std::shared_ptr<PluginListener> NewListener(const std::string&, int) override {
        ++Listeners;
        return std::make_shared<Listener>(*this);
    }
    std::shared_ptr<PluginSttEngine> NewSttEngine(const std::string&, const std::string& size,
                                                  const std::string& language, int threads) override {
        SttCreated.push_back(size + ":" + language + ":" + std::to_string(threads));
        return std::make_shared<Stt>(*this);
    }
    std::shared_ptr<PluginTtsEngine> NewTtsEngine(const std::string&, const std::string& kind,
                                                  const std::string& dir, int) override {
        TtsCreated.push_back(kind + ":" + dir);
        return std::make_shared<Tts>(*this, dir);
    }
    void AttachThread() override { ++Attached; }
    void DetachThread() override { ++Detached; }

  private:
    struct Listener : PluginListener {
        explicit Listener(PluginDouble& d) : d(d) {}
        std::vector<float> listen(int, const std::optional<std::string>& testWav) override {
            d.ListenedTo.push_back(testWav);
            return d.Listen(testWav);
        }
        float getLevel() override {
            if (d.LevelFails) throw std::runtime_error("level broke");
            return d.LevelValue;
        }
        void finish() override {
            ++d.Finishes;
            if (d.LevelFails) throw std::runtime_error("finish broke");
        }
        void cancel() override { ++d.Cancels; }
        PluginDouble& d;
    };
    struct Stt : PluginSttEngine {
        explicit Stt(PluginDouble& d) : d(d) {}
        std::string transcribe(const std::vector<float>&, int) override {
            d.clock.Advance(d.TranscribeSeconds);
            return d.Transcript;
        }
        void setContext(const std::string& text) override {
            d.Contexts.push_back(std::to_string(d.ListenedTo.size()) + ":" + text);
            if (d.ContextFails) throw std::runtime_error("context broke");
        }
        void release() override { ++d.Releases; }
        PluginDouble& d;
    };
    struct Tts : PluginTtsEngine {
        Tts(PluginDouble& d, std::string dir) : d(d), dir(std::move(dir)) {}
        std::vector<float> generate(const std::string& text, int speaker, float speed) override {
            int now = ++d.Generating;
            for (int most = d.MostAtOnce.load();
                 now > most && !d.MostAtOnce.compare_exchange_weak(most, now);) {
            }
            d.TtsCalls.push_back({dir, text, speaker, speed});
            if (d.DuringGenerate) d.DuringGenerate();
            d.clock.Advance(d.GenerateSeconds);
            --d.Generating;
            return std::vector<float>(static_cast<std::size_t>(d.AudioSeconds * d.Rate), 0.2f);
        }
        int getSampleRate() override { return d.Rate; }
        PluginDouble& d;
        std::string dir;
    };

    ManualClock& clock;
};

}  // namespace tutor::testing
