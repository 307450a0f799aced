// PocketSphinxDecoder: one loaded PocketSphinx recogniser that decodes an utterance either at once or
// piece by piece while it is still being captured (a stream), so that only the final pass is left when
// the utterance ends. A stream and a whole-utterance decode of the same samples give the same text.
// Every call may come from any thread; calls are serialised.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tutor::plugin {

// What the first pass has heard so far in a stream.
struct PartialResult {
    std::vector<std::string> Words;  // recognised words so far, fillers and silences left out
    // True when the best path ends inside a word rather than in silence: the speaker may not be done.
    bool WordInProgress = false;
    // log10 of the language model's probability that the utterance ends after Words (0 when empty).
    double EndLog10Prob = 0;
};

class PocketSphinxDecoder {
  public:
    struct Files {
        std::string Hmm, Lm, Dict;
        int SampleRate = 16000;
        // The conversation's own language model (ARPA or binary), interpolated with Lm; none when empty.
        std::string DomainLm;
        double DomainWeight = 0.5;  // its share, 0..1
        // Share of the words of the turn's context (SetContext) in the language model, 0..1.
        double ContextWeight = 0.05;
        // MLLR transforms of the acoustic model (mllr_solve's output) for wideband microphones and for
        // narrow channels; none when empty. Each utterance is heard with the one for the channel last
        // measured (see Decode).
        std::string Mllr, NarrowbandMllr;
    };
    // Loads the model; throws std::runtime_error when it does not load.
    explicit PocketSphinxDecoder(const Files& files);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    // The recognised words of a whole utterance, lower case, single spaces; empty when nothing was
    // recognised. Every utterance also measures the channel: one decoded at once is heard with the
    // transform for its own channel, a stream with the one for the channel of the utterance before
    // (the microphone seldom changes between two). When samples are exactly what the open stream was fed, the
    // stream is finished instead of decoding again; any other open stream is dropped. Throws when decoding
    // fails.
    std::string Decode(const std::vector<float>& samples);

    // The text the coming utterances are likely to take words from (the question just asked, the
    // topic): its content words get a small share of the language model, so that they are heard more
    // readily without crowding out what the speaker says instead. Empty text removes the bias. Takes
    // effect when the next utterance starts; one whose model does not load leaves the bias as it was.
    void SetContext(const std::string& text);
    // The words SetContext leans towards: the text's words the dictionary knows, common function words
    // left out, each once in order of first use.
    std::vector<std::string> ContextWords(const std::string& text);

    // Opens a stream for a new utterance, dropping one left open.
    void BeginStream();
    // Decodes the next captured samples of the open stream (first pass only). Throws when no stream is
    // open or decoding fails.
    void FeedStream(std::span<const float> samples);
    // The first pass's view of the open stream; empty before anything was fed.
    PartialResult Partial();
    // How many samples the open stream was fed (0 when none is open).
    std::size_t StreamedSamples();

  private:
    void UseLanguageModel(const std::vector<std::string>& contextWords);
    void UseTransform();
    void Start();
    void Process(std::span<const float> samples);
    std::string Finish();

    std::mutex mutex;
    std::string searchName;  // the language-model search the decoder runs
    double domainWeight = 0, contextWeight = 0;
    std::vector<std::string> contextWords;              // the bias in use
    std::optional<std::vector<std::string>> nextWords;  // the bias to take up at the next utterance
    int sampleRate = 16000;
    bool narrowChannel = false;  // as measured on the latest utterance
    bool narrowInUse = false;
    struct Engine;
    std::unique_ptr<Engine> engine;
    bool inUtterance = false;
    std::optional<std::vector<float>> streamed;  // the samples fed to the open stream
};

}  // namespace tutor::plugin
