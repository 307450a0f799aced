// SttEngine: one loaded recogniser, turning 16 kHz mono float samples into English text. The model
// directory under the models directory follows the recogniser size; its engine.json says which engine
// and files serve it (PocketSphinx here). The model is loaded once, at creation, and kept until
// release. While loaded it serves the Listener of the same models directory, which decodes each
// utterance as it is captured (LiveRecogniser); transcribe then only finishes that work. Calls may come
// from any thread; they are serialised.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/PocketSphinxDecoder.h"

namespace tutor::plugin {

class SttEngine {
  public:
    // Loads the recogniser of `size` ("parakeet", or a size name such as "small") from modelsDir.
    // Throws std::runtime_error naming the directory when it is missing, has no engine.json, serves
    // another engine or another language, or the model does not load. `threads` is accepted for the
    // phone plugin's signature; the decoder runs on the calling thread.
    SttEngine(const std::string& modelsDir, const std::string& size, const std::string& language,
              int threads);
    ~SttEngine();
    SttEngine(const SttEngine&) = delete;
    SttEngine& operator=(const SttEngine&) = delete;

    // The recognised words in lower case, separated by single spaces; empty when nothing was
    // recognised. Samples that the Listener has just streamed to this recogniser are not decoded again.
    // Throws when sampleRate is not the model's rate or after release.
    std::string transcribe(const std::vector<float>& samples, int sampleRate);
    // The text the next utterances likely answer (the question just asked, the topic); the recogniser
    // leans a little towards its words. Empty text for none. Throws after release.
    void setContext(const std::string& text);
    // Frees the model; later transcribe calls fail.
    void release();

    // The model directory name of a recogniser size.
    static std::string ModelDir(const std::string& size);

  private:
    std::mutex mutex;
    std::shared_ptr<PocketSphinxDecoder> decoder;
    std::string modelsDir;
    std::string dirName;
    int sampleRate = 16000;
};

}  // namespace tutor::plugin
