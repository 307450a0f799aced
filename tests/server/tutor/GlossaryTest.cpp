// The English→Persian glossary: reading the word list, finding inflected forms under their headword,
// and the size and shape of the built-in list.
#include "server/glossary/Glossary.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velunora::server {
namespace {

// Each entry is a headword, a tab and its meaning. The line starting with # and the blank last
// line hold no entry, which leaves 20. Some pairs are there to collide: us beside use and car
// beside care, so cutting an ending blindly can land on the wrong real word.
const char* const kFixture =
    "# a small list for the lemmatisation rules\n"
    "book\tکتاب\n"
    "box\tجعبه\n"
    "study\tدرس خواندن\n"
    "stop\tایستادن\n"
    "make\tساختن\n"
    "like\tدوست داشتن\n"
    "use\tاستفاده کردن\n"
    "us\tما را\n"
    "go\tرفتن\n"
    "agree\tموافق بودن\n"
    "die\tمردن\n"
    "lie\tدروغ گفتن\n"
    "work\tکار کردن\n"
    "care\tمراقبت کردن\n"
    "car\tماشین\n"
    "run\tدویدن\n"
    "call\tزنگ زدن\n"
    "bus\tاتوبوس\n"
    "be\tبودن\n"
    "mother\tمادر\n"
    "\n";

struct Case {
    const char* asked;
    const char* headword;  // "" when unknown
};

// The rows that need care are those where the shortest cut is also a listed word: "using" less
// "ing" is "us", yet use must win, and "caring" must give care while "cars" gives car. A doubled
// consonant is undone in "stopped" but kept in "calling", whose headword is call. Quotes and
// punctuation around the word are ignored, straight or typographic, and "s" alone must not count
// as an ending with nothing before it.
const Case kCases[] = {
    {"book", "book"},
    {"Books", "book"},
    {"BOOK!", "book"},
    {"\"book,\"", "book"},
    {"boxes", "box"},
    {"studies", "study"},
    {"studied", "study"},
    {"studying", "study"},
    {"stopped", "stop"},
    {"stopping", "stop"},
    {"making", "make"},
    {"liked", "like"},
    {"likes", "like"},
    {"using", "use"},
    {"used", "use"},
    {"uses", "use"},
    {"goes", "go"},
    {"going", "go"},
    {"agreed", "agree"},
    {"died", "die"},
    {"lying", "lie"},
    {"worked", "work"},
    {"working", "work"},
    {"caring", "care"},
    {"cared", "care"},
    {"cars", "car"},
    {"running", "run"},
    {"calling", "call"},
    {"buses", "bus"},
    {"being", "be"},
    {"mother's", "mother"},
    {"mothers\u2019", "mother"},
    {"mother\u2019s", "mother"},
    {"books.", "book"},
    {"\u201cbook\u201d", "book"},
    {"\u00abbooks\u00bb", "book"},
    {"book\u2026", "book"},
    {"xylophone", ""},
    {"", ""},
    {"...", ""},
    {"booking", "book"},
    {"s", ""},
};

TEST(Glossary, FindsInflectedFormsUnderTheirHeadword) {
    const Glossary glossary(kFixture);
    for (const Case& c : kCases) {
        EXPECT_EQ(glossary.Lemma(c.asked), c.headword) << c.asked;
        // Lookup must agree with Lemma: it has a meaning exactly when a headword was found, so an
        // unknown word gives an empty string and not an error.
        EXPECT_EQ(glossary.Lookup(c.asked).empty(), std::string(c.headword).empty()) << c.asked;
    }
    EXPECT_EQ(glossary.Lookup("Boxes"), "جعبه");
    EXPECT_EQ(glossary.Size(), 20u);
}

TEST(Glossary, RejectsMalformedLines) {
    EXPECT_THROW(Glossary("book\tکتاب\nbook\tدفتر\n"), std::runtime_error);  // listed twice
    EXPECT_THROW(Glossary("book کتاب\n"), std::runtime_error);               // no tab
    EXPECT_THROW(Glossary("book\t\n"), std::runtime_error);                  // no meaning
    EXPECT_THROW(Glossary("\tکتاب\n"), std::runtime_error);                  // no word
    try {
        Glossary("a\tیک\n\nbook\n");
        // Reached only when the constructor accepted the text, so a missing exception fails the
        // test.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
}

TEST(Glossary, BuiltinListIsLargeAndWellFormed) {
    const Glossary& g = Glossary::Builtin();
    // A lower bound rather than an exact count, so words can be added to the list without touching
    // this test.
    EXPECT_GE(g.Size(), 2000u);
    // Function words, everyday verbs and nouns, and the vocabulary of every topic.
    for (const char* word :
         {"the",      "and",     "because", "go",        "eat",     "have",     "mother",    "friend",
          "house",    "coffee",  "latte",   "croissant", "size",    "cheap",    "street",    "left",
          "passport", "flight",  "luggage", "headache",  "fever",   "medicine", "interview", "salary",
          "strength", "opinion", "agree",   "argument",  "weekend", "hospital", "pharmacy"}) {
        EXPECT_TRUE(g.Contains(word)) << word;
    }
    // Case folding and trimming must leave the accented letter whole, although it takes more than
    // one byte in UTF-8.
    EXPECT_EQ(g.Lemma("Café!"), "café");
    EXPECT_EQ(g.Lemma("went"), "went");  // irregular forms are entries of their own
    EXPECT_EQ(g.Lemma("children"), "children");
    EXPECT_EQ(g.Lemma("studying"), "study");
    EXPECT_EQ(g.Lookup("qwertyuiop"), "");
}

}  // namespace
}  // namespace velunora::server
