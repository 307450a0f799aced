/*
 * Feeds settled speech to the decoder while the speaker still talks and turns its partial result
 * into an endpoint hint. Follow opens the stream at the utterance's start, sends what lies beyond
 * fed and, while the state is Speech, lets Judge weigh the words.
 */
#include "plugin/UtteranceStream.h"

#include <algorithm>

namespace tutor::plugin {

// settings is kept by reference and must outlive this object.
UtteranceStream::UtteranceStream(std::shared_ptr<PocketSphinxDecoder> decoder, const VadSettings& settings)
    : decoder(std::move(decoder)), settings(settings) {}

void UtteranceStream::Follow(EnergyVad& vad) {
    if (!decoder || vad.Current() == EnergyVad::State::Waiting ||
        vad.Current() == EnergyVad::State::NothingHeard)
        return;
    try {
        if (!open) {
            decoder->BeginStream();
            open = true;
            fed = vad.UtteranceStart();
        }
        auto settled = vad.SettledSince(fed);
        if (settled.empty()) return;
        decoder->FeedStream(settled);
        fed += static_cast<std::int64_t>(settled.size());
        if (vad.Current() != EnergyVad::State::Speech) return;
        vad.SetEndpointHint(
            Judge(decoder->Partial(), 1000.0 * static_cast<double>(settled.size()) / settings.SampleRate));
    } catch (const std::exception&) {
        // The recogniser decodes the whole utterance at the end instead.
        decoder.reset();
        // Replaces any earlier hint, which would otherwise outlast the decoder.
        vad.SetEndpointHint(EndpointHint::Unknown);
    }
}

EndpointHint UtteranceStream::Judge(const PartialResult& heard, double newMs) {
    // Stability is measured in audio, not clock time: at 16000 Hz, 320 new samples add 20 ms, and
    // a changed word list starts again at 0.
    stableMs = heard.Words == lastWords ? stableMs + newMs : 0;
    lastWords = heard.Words;
    if (heard.Words.empty() || heard.WordInProgress) return EndpointHint::Unknown;
    const auto& hesitations = settings.HesitationWords;
    // Tested before Complete, so a final hesitation word outweighs a high end probability.
    if (std::find(hesitations.begin(), hesitations.end(), heard.Words.back()) != hesitations.end() ||
        heard.EndLog10Prob < settings.IncompleteLog10Prob)
        return EndpointHint::Incomplete;
    if (heard.EndLog10Prob >= settings.CompleteLog10Prob && stableMs >= settings.StableMs)
        return EndpointHint::Complete;
    return EndpointHint::Unknown;
}

}  // namespace tutor::plugin
