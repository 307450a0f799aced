/*
 * Picks a synthesiser from a model directory's settings and puts one interface over it. The
 * constructor creates a FliteVoice or an EspeakVoice; generate corrects its arguments and hands
 * the text to that voice. The voice is not replaced after construction, so this class takes no
 * lock and leaves thread safety to the voice.
 */
#include "plugin/TtsEngine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "engine/io/StringUtil.h"
#include "plugin/EngineConfig.h"
#include "plugin/EspeakVoice.h"
#include "plugin/FliteVoice.h"

namespace tutor::plugin {

TtsEngine::TtsEngine(const std::string& modelsDir, const std::string& kind, const std::string& modelDir,
                     int /*threads*/) {
    auto config = EngineConfig::Load(std::filesystem::path(modelsDir) / modelDir);
    std::string laidOutFor = config.Text("kind");
    if (laidOutFor != kind)
        throw std::runtime_error("model directory " + config.Dir().string() + " holds a '" + laidOutFor +
                                 "' voice, not '" + kind + "'");
    if (config.Engine() == "flite")
        voice = std::make_unique<FliteVoice>(config);
    else if (config.Engine() == "espeak-ng")
        voice = std::make_unique<EspeakVoice>(config);
    else
        throw std::runtime_error("model directory " + config.Dir().string() + " names an unknown engine '" +
                                 config.Engine() + "'");
}

// Defined here, where SpeechVoice is a complete type that unique_ptr can delete.
TtsEngine::~TtsEngine() = default;

std::vector<float> TtsEngine::generate(const std::string& text, int speaker, float speed) {
    if (engine::IsBlank(text)) return {};
    if (speaker < 0 || speaker >= voice->Speakers()) speaker = 0;
    // The negated test also catches NaN, which fails every ordering comparison. Infinity becomes 1
    // too, whereas 10 is clamped to 4.
    if (!(speed > 0) || !std::isfinite(speed)) speed = 1;
    return voice->Generate(text, speaker, std::clamp(speed, 0.25f, 4.0f));
}

int TtsEngine::getSampleRate() const {
    return voice->SampleRate();
}

int TtsEngine::getNumSpeakers() const {
    return voice->Speakers();
}

}  // namespace tutor::plugin
