// EspeakVoice: a voice directory served by eSpeak NG, with the engine's data files inside the directory
// (engine.json: "data" names the folder that holds espeak-ng-data, "voice" the eSpeak voice, e.g. "fa").
// eSpeak NG is one engine per process: it is initialised on first use from the directory's data and
// every synthesis runs under one lock.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/EngineConfig.h"
#include "plugin/SpeechVoice.h"

namespace tutor::plugin {

class EspeakVoice : public SpeechVoice {
  public:
    // Checks that the data folder holds the phoneme tables and the voice's dictionary; throws
    // std::runtime_error naming the directory otherwise, or when eSpeak NG does not start.
    explicit EspeakVoice(const EngineConfig& config);

    std::vector<float> Generate(const std::string& text, int speaker, float speed) override;
    int SampleRate() const override { return sampleRate; }
    int Speakers() const override { return 1; }

  private:
    std::filesystem::path dataParent;  // the folder that holds espeak-ng-data
    std::string voice;
    int wordsPerMinute = 160;
    int pitch = 50;  // eSpeak's 0..100
    int sampleRate = 22050;
};

}  // namespace tutor::plugin
