// TtsEngine: one voice model directory, loaded once, turning text into mono float samples. The
// directory's engine.json says which synthesiser serves it: Flite (English voices, several speakers
// per directory) or eSpeak NG (the Persian voice). Calls may come from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tutor::plugin {

class SpeechVoice;

class TtsEngine {
  public:
    // Loads modelsDir/modelDir. Throws std::runtime_error naming the directory when it is missing, has
    // no engine.json, names an unknown engine, or was laid out for another voice family than `kind`
    // ("kitten", "piper", "kokoro"). `threads` is accepted for the phone plugin's signature.
    TtsEngine(const std::string& modelsDir, const std::string& kind, const std::string& modelDir,
              int threads);
    ~TtsEngine();
    TtsEngine(const TtsEngine&) = delete;
    TtsEngine& operator=(const TtsEngine&) = delete;

    // Speaks text with a speaker of this voice (out of range: the first) at a speed factor (1 normal,
    // greater faster; clamped to 0.25..4, non-positive means 1). Empty text gives no samples.
    std::vector<float> generate(const std::string& text, int speaker, float speed);
    // Hz of generate's samples.
    int getSampleRate() const;
    int getNumSpeakers() const;

  private:
    std::unique_ptr<SpeechVoice> voice;
};

}  // namespace tutor::plugin
