// Event framing of the chat stream: every stream is fed whole, byte by byte and cut in two at every
// position, and must give the same events each time.
#include <gtest/gtest.h>

#include "backend/EmotionParser.h"
#include "backend/SseHandler.h"

using namespace tutor;

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Pieces of an event stream go into SseHandler, and the name and data pairs it dispatches are
// collected for comparison. Feed makes a fresh handler and cuts the stream at the given offsets;
// the table holds streams with the events each must give however it is cut. The tests that check
// what happens between pieces, such as pending text, the return value or the error, drive a
// handler directly. The emotion names carried by the events are checked here too.
Events Feed(const std::string& stream, const std::vector<std::size_t>& cuts) {
    Events got;
    SseHandler handler(
        [&](const std::string& name, const std::string& data) { got.emplace_back(name, data); });
    std::size_t from = 0;
    // Offsets must ascend and stay within the stream, since cut - from is unsigned. For 10 bytes
    // and cuts {3, 7} the loop feeds 3 and 4 bytes, and the call after it the last 3.
    for (std::size_t cut : cuts) {
        handler.ReceiveData(stream.data() + from, cut - from);
        from = cut;
    }
    handler.ReceiveData(stream.data() + from, stream.size() - from);
    return got;
}

struct Case {
    const char* name;
    std::string stream;
    Events expected;
};

const std::string kPersian = "سلام";  // every letter is two bytes: most cuts split one

// The rows fix the handler's own rules: data lines are joined with nothing between them, data
// counts only with a space after the colon, an event without a name is called "message", and a
// block with no closing blank line is not dispatched.
const Case kCases[] = {
    {"lf", "event: sentence\ndata: {\"text\":\"Hi\"}\n\n", {{"sentence", "{\"text\":\"Hi\"}"}}},
    {"crlf", "event: sentence\r\ndata: {\"text\":\"Hi\"}\r\n\r\n", {{"sentence", "{\"text\":\"Hi\"}"}}},
    {"persian", "event: sentence\ndata: " + kPersian + "\n\n", {{"sentence", kPersian}}},
    {"two events", "event: a\ndata: 1\n\nevent: b\ndata: 2\n\n", {{"a", "1"}, {"b", "2"}}},
    {"two data lines", "event: a\ndata: {\"x\":\ndata: 1}\n\n", {{"a", "{\"x\":1}"}}},
    {"data without blank", "event: a\ndata:{\"x\":1}\n\n", {{"a", ""}}},
    {"no event line", "data: 1\n\n", {{"message", "1"}}},
    {"later event line wins", "event: a\nevent: b\ndata: 1\n\n", {{"b", "1"}}},
    {"comments and ids ignored", ": ping\nid: 7\nretry: 10\nevent: a\ndata: 1\n\n", {{"a", "1"}}},
    {"final block without blank line", "event: a\ndata: 1\n\nevent: done\ndata: {}\n", {{"a", "1"}}},
    {"error between sentences",
     "event: sentence\ndata: 1\n\nevent: error\ndata: {}\n\nevent: sentence\ndata: 2\n\nevent: done\ndata: "
     "3\n\n",
     {{"sentence", "1"}, {"error", "{}"}, {"sentence", "2"}, {"done", "3"}}},
    {"mixed line ends", "event: a\r\ndata: 1\n\r\nevent: b\ndata: 2\r\n\n", {{"a", "1"}, {"b", "2"}}},
    {"cr only", "event: a\rdata: 1\r\revent: b\rdata: 2\r\n\r", {{"a", "1"}, {"b", "2"}}},
};

}  // namespace

TEST(SseHandler, SameEventsForEveryCut) {
    for (const auto& c : kCases) {
        EXPECT_EQ(Feed(c.stream, {}), c.expected) << c.name << " whole";
        // k stops before the stream's size, so both pieces are non-empty. Some cuts fall between
        // \r and \n, where the second piece must not count as another line end.
        for (std::size_t k = 1; k < c.stream.size(); ++k) {
            EXPECT_EQ(Feed(c.stream, {k}), c.expected) << c.name << " cut at " << k;
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t k = 1; k < c.stream.size(); ++k)
            everyByte.push_back(k);
        EXPECT_EQ(Feed(c.stream, everyByte), c.expected) << c.name << " byte by byte";
    }
}

TEST(SseHandler, DispatchesAsSoonAsTheBlankLineArrives) {
    Events got;
    SseHandler handler(
        [&](const std::string& name, const std::string& data) { got.emplace_back(name, data); });
    // Name and data are complete here, but the blank line that ends the event is missing.
    std::string first = "event: a\ndata: 1\n";
    handler.ReceiveData(first.data(), first.size());
    EXPECT_TRUE(got.empty());
    handler.ReceiveData("\n", 1);
    EXPECT_EQ(got, (Events{{"a", "1"}}));
    // Nothing of the finished event may stay behind, or it would run into the next one.
    EXPECT_EQ(handler.Pending(), "");
    // A null pointer with length 0 is accepted and must not dispatch the event again.
    handler.ReceiveData(nullptr, 0);
    EXPECT_EQ(got.size(), 1u);
}

// Names must match in full: "Happy " with its trailing space is not trimmed and becomes Neutral.
TEST(EmotionParser, NamesIgnoreCaseAndAnythingElseIsNeutral) {
    struct {
        const char* text;
        Emotion expected;
    } cases[] = {{"Happy", Emotion::Happy},
                 {"HAPPY", Emotion::Happy},
                 {"encouraging", Emotion::Encouraging},
                 {"Thinking", Emotion::Thinking},
                 {"surprised", Emotion::Surprised},
                 {"Concerned", Emotion::Concerned},
                 {"neutral", Emotion::Neutral},
                 {"excited", Emotion::Neutral},
                 {"", Emotion::Neutral},
                 {"Happy ", Emotion::Neutral}};
    for (const auto& c : cases)
        EXPECT_EQ(EmotionParser::Parse(c.text), c.expected) << c.text;
}

TEST(SseHandler, AnEventPastTheBoundStopsTheStreamWithAReason) {
    Events got;
    SseHandler handler(
        [&](const std::string& name, const std::string& data) { got.emplace_back(name, data); });
    // One whole event and the start of a second, so the bound is reached after something has
    // already been delivered.
    std::string first = "event: a\ndata: 1\n\nevent: b\ndata: ";
    EXPECT_TRUE(handler.ReceiveData(first.data(), first.size()));
    // The filler has no line end, so the second event can only grow and never finish.
    const std::string line(engine::ReceiveHandler::MaxChunk, 'x');
    bool going = true;
    std::size_t fed = 0;
    // The second condition ends the loop at twice the bound if the handler never refuses, so the
    // test fails and does not run forever.
    while (going && fed <= 2 * SseHandler::MaxEventBytes) {
        going = handler.ReceiveData(line.data(), line.size());
        fed += line.size();
    }
    EXPECT_FALSE(going);
    // fed includes the refused chunk but not the start of the event sent earlier, so the refusal
    // is only pinned to within one chunk on either side of the bound.
    EXPECT_GT(fed, SseHandler::MaxEventBytes - line.size());
    EXPECT_LE(fed, SseHandler::MaxEventBytes + line.size());
    EXPECT_NE(handler.Error().find("larger than"), std::string::npos) << handler.Error();
    EXPECT_EQ(got, (Events{{"a", "1"}})) << "what came before is still delivered";
    EXPECT_FALSE(handler.ReceiveData("\n\n", 2)) << "nothing more is taken";
    EXPECT_EQ(got.size(), 1u);
}
