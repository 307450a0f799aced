// Reading the body of a streamed chat completion: deltas, the end, and what makes it malformed.
#include <gtest/gtest.h>

#include "server/model/CompletionStream.h"

using namespace velunora::server;

namespace {

// Content is pasted into the JSON as it is, so a caller writes JSON escapes itself. The closing
// "\n\n" supplies the blank line that ends the event.
std::string Chunk(const std::string& content) {
    return R"(data: {"choices":[{"index":0,"delta":{"content":")" + content +
           R"("}}]})"
           "\n\n";
}

TEST(CompletionStream, JoinsDeltasAcrossAnySplitOfTheBody) {
    // Only the two Chunk events carry text. Around them stand a comment line, a role-only delta
    // with CRLF line ends, a null content and a usage event with empty choices, none of which may
    // add text or count as malformed.
    std::string body = ": keep-alive\n\n" +
                       std::string(R"(data: {"choices":[{"delta":{"role":"assistant"}}]})") + "\r\n\r\n" +
                       Chunk("[Happy] Hel") + Chunk("lo \\u0633!") +
                       R"(data: {"choices":[{"delta":{"content":null},"finish_reason":"stop"}]})"
                       "\n\n" +
                       R"(data: {"choices":[],"usage":{"total_tokens":9}})"
                       "\n\n" +
                       "data: [DONE]\n\n" + "data: ignored after the end\n\n";
    for (std::size_t split : {std::size_t{1}, std::size_t{7}, body.size()}) {
        CompletionStream stream;
        std::string text;
        for (std::size_t i = 0; i < body.size(); i += split)
            text += stream.Feed(std::string_view(body).substr(i, split));
        EXPECT_EQ(text, "[Happy] Hello \xD8\xB3!") << split;
        EXPECT_TRUE(stream.IsDone()) << split;
        // The line after [DONE] is not JSON, so this also shows that nothing past the end is
        // parsed.
        EXPECT_FALSE(stream.Malformed()) << split;
    }
}

TEST(CompletionStream, MalformedStreamsAreToldApart) {
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "data: {\"choices\": [oops\n\n"},
        {"an error object", "data: {\"error\": {\"message\": \"overloaded\"}}\n\n"},
        {"no choices", "data: {\"id\": 1}\n\n"},
        {"content that is not text", "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n\n"},
        {"an event past the limit", "data: " + std::string(CompletionStream::MaxEventBytes, 'x')},
    };
    for (const auto& [name, body] : cases) {
        CompletionStream stream;
        // One Feed call gets good, bad and good events: text before the bad one is still returned,
        // and the valid "after" is lost because a malformed stream stays malformed.
        EXPECT_EQ(stream.Feed(Chunk("fine") + body + Chunk("after")), "fine") << name;
        EXPECT_TRUE(stream.Malformed()) << name;
        EXPECT_FALSE(stream.IsDone()) << name;
    }
}

TEST(CompletionStream, AnEventIsReadOnlyOnceItsBlankLineHasArrived) {
    CompletionStream stream;
    EXPECT_EQ(stream.Feed(R"(data: {"choices":[{"delta":{"content":"Hi"}}]})"
                          "\n"),
              "");
    // The first line break only ended the data line; this second one makes the blank line that
    // releases the event.
    EXPECT_EQ(stream.Feed("\n"), "Hi");
}

}  // namespace
