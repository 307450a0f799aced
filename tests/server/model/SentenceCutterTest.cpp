// Cutting a streamed reply into sentences: where a sentence ends, what its tag says, and that the cut is
// the same whether the text comes in one piece or a byte at a time.
#include <gtest/gtest.h>

#include "server/model/SentenceCutter.h"

using namespace velunora::server;

namespace {

using Sentences = std::vector<std::pair<std::string, std::string>>;

// Feed returns only sentences known to be complete, so Finish must follow to hand over the rest;
// it returns nothing when no text is left, as for blanks only.
Sentences CutWhole(const std::string& text) {
    SentenceCutter cutter;
    Sentences out;
    for (auto& s : cutter.Feed(text))
        out.emplace_back(s.emotion, s.text);
    if (auto last = cutter.Finish()) out.emplace_back(last->emotion, last->text);
    return out;
}

// Single bytes also split multibyte characters: the ellipsis E2 80 A6 arrives in three Feed calls
// and must still end a sentence.
Sentences CutByteByByte(const std::string& text) {
    SentenceCutter cutter;
    Sentences out;
    for (char c : text)
        for (auto& s : cutter.Feed(std::string(1, c)))
            out.emplace_back(s.emotion, s.text);
    if (auto last = cutter.Finish()) out.emplace_back(last->emotion, last->text);
    return out;
}

TEST(SentenceCutter, CutsAtSentenceEndsAndReadsTags) {
    struct Case {
        const char* name;
        std::string text;
        Sentences expected;
    };
    // A tag holds for one sentence: after "[Surprised] Really?!" the untagged sentences are
    // Neutral again. A tag with no text before the line break is the exception and applies to the
    // next sentence. Known tags come out in one spelling, so [HAPPY] gives Happy. The dots in
    // "Mr.", "3.50", "e.g." and "J." do not cut.
    const Case cases[] = {
        {"tags in any case",
         "[HAPPY] Nice to meet you! [thinking] What do you do?",
         {{"Happy", "Nice to meet you!"}, {"Thinking", "What do you do?"}}},
        {"missing and unknown tags are Neutral",
         "Hello there. [excited] Great news!",
         {{"Neutral", "Hello there."}, {"Neutral", "Great news!"}}},
        {"a tag begins a sentence without an end before it",
         "[Happy] Welcome [Surprised] You are early!",
         {{"Happy", "Welcome"}, {"Surprised", "You are early!"}}},
        {"a lone tag passes its emotion on",
         "[Encouraging]\nYou can do it.",
         {{"Encouraging", "You can do it."}}},
        {"abbreviations, initials and numbers",
         "Mr. Brown paid 3.50 dollars, e.g. for J. Smith. Then left.",
         {{"Neutral", "Mr. Brown paid 3.50 dollars, e.g. for J. Smith."}, {"Neutral", "Then left."}}},
        {"runs of marks and closing quotes",
         "[Surprised] Really?! She said \"yes.\" Wow\xE2\x80\xA6 ok",
         {{"Surprised", "Really?!"},
          {"Neutral", "She said \"yes.\""},
          {"Neutral", "Wow\xE2\x80\xA6"},
          {"Neutral", "ok"}}},
        {"line breaks end a sentence",
         "[Happy] First line\n[Concerned] Second line",
         {{"Happy", "First line"}, {"Concerned", "Second line"}}},
        {"brackets that are not tags stay",
         "Say [the word] slowly.",
         {{"Neutral", "Say [the word] slowly."}}},
        {"blanks only", "  \n ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutWhole(c.text), c.expected) << c.name;
        // Equal results here show that the cutter keeps unfinished tags, marks and characters
        // between calls.
        EXPECT_EQ(CutByteByByte(c.text), c.expected) << c.name << " (byte by byte)";
    }
}

TEST(SentenceCutter, ASentenceIsGivenOutOnlyOnceTheBlankAfterItHasArrived) {
    SentenceCutter cutter;
    EXPECT_TRUE(cutter.Feed("[Happy] Hi there!").empty()) << "it might still go on: \"!?\" or \"!\"\"";
    // The leading blank settles that "Hi there!" is over; "How" stays in the cutter.
    auto first = cutter.Feed(" How");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].text, "Hi there!");
    EXPECT_TRUE(cutter.Feed(" are you").empty());
    // No mark ends this text, so only Finish can release it, without the blank that came before
    // it.
    auto last = cutter.Finish();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "How are you");
}

TEST(SentenceCutter, AnEndlessSentenceIsCutAtABlank) {
    std::string words;
    // There is no end mark, so only the length limit can cut. The loop stops 50 to 54 bytes past
    // the limit, which leaves a short rest as the second sentence.
    while (words.size() < SentenceCutter::MaxSentenceBytes + 50)
        words += "word ";
    auto out = CutWhole(words);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_LE(out[0].second.size(), SentenceCutter::MaxSentenceBytes);
}

}  // namespace
