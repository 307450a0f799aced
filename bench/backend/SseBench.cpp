// Throughput of the chat stream's event framing: SseHandler against a straightforward parser that does
// what the framing rules say literally (fold CR LF over the whole buffer, cut one block, copy the rest,
// repeat), over 50 MB of realistic events delivered in 4096-byte chunks.
#include <chrono>
#include <cstdio>
#include <string>

#include "backend/SseHandler.h"
#include "engine/io/Utf8Decoder.h"

namespace {

// Appends whole events until the size reaches `bytes`, so the result may run slightly past the
// request but never ends inside an event. The Persian sentence has multi-byte characters, so a
// chunk boundary can fall inside one.
std::string MakeStream(std::size_t bytes) {
    const char* sentences[] = {
        R"({"emotion":"Happy","text":"That sounds like a wonderful weekend!"})",
        R"({"emotion":"Thinking","text":"What did you enjoy most about the trip to Isfahan?"})",
        R"({"emotion":"Encouraging","text":"Great job, your past tense is getting better every day."})",
        R"({"emotion":"Neutral","text":"سلام! امروز درباره‌ی سفر صحبت می‌کنیم."})",
    };
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) {
        out += "event: sentence\r\ndata: ";
        out += sentences[i % 4];
        out += "\r\n\r\n";
        // True at i = 6, 13, 20 and so on: seven sentences, then one correction, which makes eight
        // events per seven passes.
        if (i % 7 == 6)
            out +=
                "event: correction\r\ndata: {\"sentence\":\"I went home.\",\"tip\":\"گذشته‌ی go می‌شود "
                "went\"}\r\n\r\n";
    }
    return out;
}

// The literal reading of the rules: rebuild the folded text and the remainder for every event.
class ReferenceParser {
  public:
    std::size_t events = 0;
    void Receive(const char* data, std::size_t n) {
        buffer += decoder.Feed(std::string_view(data, n));
        for (;;) {
            std::string text;
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                // Drops a CR only when its LF is already in the buffer. A CR that ends the chunk
                // stays in `text`, returns to `buffer`, and is folded once the next chunk brings
                // the LF.
                if (buffer[i] == '\r' && i + 1 < buffer.size() && buffer[i + 1] == '\n') continue;
                text += buffer[i];
            }
            auto at = text.find("\n\n");
            if (at == std::string::npos) {
                buffer = text;
                return;
            }
            std::string block = text.substr(0, at), name = "message", payload;
            std::size_t from = 0;
            // `<=` lets an empty block through for one pass; the loop ends at the break, after the
            // line that has no LF behind it.
            while (from <= block.size()) {
                auto lf = block.find('\n', from);
                std::string line =
                    block.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
                if (line.rfind("event: ", 0) == 0)
                    name = line.substr(7);
                else if (line.rfind("data: ", 0) == 0)
                    payload += line.substr(6);
                if (lf == std::string::npos) break;
                from = lf + 1;
            }
            // "data: a\r\n\r\ndata: b" folds to "data: a\n\ndata: b": `at` is 7, and the rest,
            // "data: b", starts at 9. This copies everything still waiting, once per event.
            buffer = text.substr(at + 2);
            ++events;
        }
    }

  private:
    std::string buffer;
    engine::Utf8Decoder decoder;
};

template <typename Fn>
double SecondsFor(Fn&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    const std::string stream = MakeStream(50u << 20);
    const double mb = stream.size() / 1048576.0;
    constexpr std::size_t kChunk = 4096;

    std::size_t ours = 0;
    // The handler is built and destroyed inside the timed call; its callback only counts, so the
    // figure is framing cost.
    double tOurs = SecondsFor([&] {
        tutor::SseHandler handler([&](const std::string&, const std::string&) { ++ours; });
        for (std::size_t at = 0; at < stream.size(); at += kChunk)
            handler.ReceiveData(stream.data() + at, std::min(kChunk, stream.size() - at));
    });
    ReferenceParser reference;
    double tRef = SecondsFor([&] {
        for (std::size_t at = 0; at < stream.size(); at += kChunk)
            reference.Receive(stream.data() + at, std::min(kChunk, stream.size() - at));
    });
    // Events that each span many chunks: every byte should still be looked at once.
    std::string large;
    // One payload is 524,288 bytes, or 128 chunks, so a parser that rescanned an unfinished event
    // from its start at each chunk would slow down sharply here.
    for (int i = 0; i < 16; ++i)
        large += "event: sentence\ndata: " + std::string(512 * 1024, 'w') + "\n\n";
    std::size_t largeEvents = 0;
    double tLarge = SecondsFor([&] {
        tutor::SseHandler handler([&](const std::string&, const std::string&) { ++largeEvents; });
        for (std::size_t at = 0; at < large.size(); at += kChunk)
            handler.ReceiveData(large.data() + at, std::min(kChunk, large.size() - at));
    });
    std::printf("large events: %.1f MB in %zu events of 512 KB: %.3f s (%.1f MB/s)\n",
                large.size() / 1048576.0, largeEvents, tLarge, large.size() / 1048576.0 / tLarge);
    std::printf("stream: %.1f MB, %zu events (reference saw %zu)\n", mb, ours, reference.events);
    std::printf("SseHandler: %.1f MB/s\nreference:  %.1f MB/s\nratio (SseHandler / reference): %.2fx\n",
                mb / tOurs, mb / tRef, tRef / tOurs);
    // Speed never fails the run. The exit code is 0 only if both parsers counted the same events
    // and all 16 large ones arrived.
    return ours == reference.events && largeEvents == 16 ? 0 : 1;
}
