// The grammar corrector: each rule fixes the mistake it is for and explains it in Persian, and correct
// English (including the look-alikes of every rule) comes back untouched.
#include "server/tutor/Corrector.h"

#include <gtest/gtest.h>

namespace velunora::server {
namespace {

// Ties a learner line to its exact corrected text and to the kind of mistake that must lead the
// explanation. The pointers refer to string literals, which live for the whole run, so rows can be
// copied freely.
struct Fix {
    const char* learner;
    const char* corrected;
    // A line can have several findings, and the test compares this with the one whose kind has the
    // lowest enum value. The order of the enumerators is therefore part of what a row expects.
    GrammarError kind;  // of the tip that is shown
};

const Fix kFixes[] = {
    {"my mother he is a teacher", "my mother is a teacher", GrammarError::PronounGender},
    {"My brother, he works in Tehran.", "My brother works in Tehran.", GrammarError::ExtraPronoun},
    {"My mother is a doctor. He works in a hospital.", "My mother is a doctor. She works in a hospital.",
     GrammarError::PronounGender},
    {"My father is nice. She cooks every day.", "My father is nice. He cooks every day.",
     GrammarError::PronounGender},
    {"My sister lives in Shiraz and I visit him every summer.",
     "My sister lives in Shiraz and I visit her every summer.", GrammarError::PronounGender},
    {"I am agree with you.", "I agree with you.", GrammarError::BeWithVerb},
    {"I'm agree", "I agree", GrammarError::BeWithVerb},
    {"I am not agree.", "I don't agree.", GrammarError::BeWithVerb},
    {"she is agree with me", "she agrees with me", GrammarError::BeWithVerb},
    {"Are you agree?", "Do you agree?", GrammarError::BeWithVerb},
    {"I am come from Iran.", "I come from Iran.", GrammarError::BeWithVerb},
    {"I have 20 years old.", "I am 20 years old.", GrammarError::Age},
    {"my son has five years old", "my son is five years old", GrammarError::Age},
    {"I goed to the park yesterday.", "I went to the park yesterday.", GrammarError::PastForm},
    {"I buyed a new phone.", "I bought a new phone.", GrammarError::PastForm},
    {"We eated pizza.", "We ate pizza.", GrammarError::PastForm},
    {"She catched the bus.", "She caught the bus.", GrammarError::PastForm},
    {"He teached me English.", "He taught me English.", GrammarError::PastForm},
    {"Goed home early.", "Went home early.", GrammarError::PastForm},
    {"I have eated lunch.", "I have eaten lunch.", GrammarError::Participle},
    {"She has went home.", "She has gone home.", GrammarError::Participle},
    {"I didn't went to school.", "I didn't go to school.", GrammarError::VerbAfterHelper},
    {"Did you saw the film?", "Did you see the film?", GrammarError::VerbAfterHelper},
    {"He doesn't likes coffee.", "He doesn't like coffee.", GrammarError::VerbAfterHelper},
    {"He can speaks English.", "He can speak English.", GrammarError::VerbAfterHelper},
    {"I want to went home.", "I want to go home.", GrammarError::VerbAfterHelper},
    {"he go to school every day", "he goes to school every day", GrammarError::Agreement},
    {"She always watch TV.", "She always watches TV.", GrammarError::Agreement},
    {"she have a cat", "she has a cat", GrammarError::Agreement},
    {"My brother work in a bank.", "My brother works in a bank.", GrammarError::Agreement},
    {"He don't like tea.", "He doesn't like tea.", GrammarError::Agreement},
    {"They likes football.", "They like football.", GrammarError::Agreement},
    {"I has a question.", "I have a question.", GrammarError::Agreement},
    {"They is my friends.", "They are my friends.", GrammarError::BeAgreement},
    {"I is happy.", "I am happy.", GrammarError::BeAgreement},
    {"We was at home.", "We were at home.", GrammarError::BeAgreement},
    {"People is friendly here.", "People are friendly here.", GrammarError::BeAgreement},
    {"There is two books.", "There are two books.", GrammarError::BeAgreement},
    {"I am student.", "I am a student.", GrammarError::Article},
    {"I'm engineer.", "I'm an engineer.", GrammarError::Article},
    {"He is good teacher.", "He is a good teacher.", GrammarError::Article},
    {"I have car.", "I have a car.", GrammarError::Article},
    {"I have headache.", "I have a headache.", GrammarError::Article},
    {"I have older brother.", "I have an older brother.", GrammarError::Article},
    {"It is good idea.", "It is a good idea.", GrammarError::Article},
    {"There is park near my house.", "There is a park near my house.", GrammarError::Article},
    {"I ate a apple.", "I ate an apple.", GrammarError::Article},
    {"It takes a hour.", "It takes an hour.", GrammarError::Article},
    {"I have an car.", "I have a car.", GrammarError::Article},
    {"I have two book.", "I have two books.", GrammarError::Plural},
    {"I have many friend.", "I have many friends.", GrammarError::Plural},
    {"She has three child.", "She has three children.", GrammarError::Plural},
    {"It costs 10 dollar.", "It costs 10 dollars.", GrammarError::Plural},
    {"One of my best friend lives here.", "One of my best friends lives here.", GrammarError::Plural},
    {"I visited five city.", "I visited five cities.", GrammarError::Plural},
    {"I go to the gym in Monday.", "I go to the gym on Monday.", GrammarError::Preposition},
    {"See you at Friday.", "See you on Friday.", GrammarError::Preposition},
    {"I wake up at the morning.", "I wake up in the morning.", GrammarError::Preposition},
    {"I read in night.", "I read at night.", GrammarError::Preposition},
    {"The class starts in 5 o'clock.", "The class starts at 5 o'clock.", GrammarError::Preposition},
    {"We meet on 7:30.", "We meet at 7:30.", GrammarError::Preposition},
    {"My birthday is on May.", "My birthday is in May.", GrammarError::Preposition},
    {"I was born at 1995.", "I was born in 1995.", GrammarError::Preposition},
    {"I am in home now.", "I am at home now.", GrammarError::Preposition},
    {"I went to home early.", "I went home early.", GrammarError::Preposition},
    {"We arrived to Tehran.", "We arrived in Tehran.", GrammarError::Preposition},
    {"We arrived to the airport.", "We arrived at the airport.", GrammarError::Preposition},
    {"I listen music every day.", "I listen to music every day.", GrammarError::WordChoice},
    {"It is more better.", "It is better.", GrammarError::WordChoice},
    {"I very like pizza.", "I really like pizza.", GrammarError::WordChoice},
    {"We discussed about the problem.", "We discussed the problem.", GrammarError::WordChoice},
    {"Can you explain me the rule?", "Can you explain to me the rule?", GrammarError::WordChoice},
    {"He said me the answer.", "He told me the answer.", GrammarError::WordChoice},
    {"i am happy. You are nice.", "I am happy. You are nice.", GrammarError::CapitalI},
    {"Yesterday I go to the park.", "Yesterday I went to the park.", GrammarError::PastForm},
    {"Last week my brother buy a car.", "Last week my brother bought a car.", GrammarError::PastForm},
    {"Two days ago she is sick.", "Two days ago she was sick.", GrammarError::PastForm},
    {"I have two childs.", "I have two children.", GrammarError::Plural},
    {"I am boring in the class.", "I am bored in the class.", GrammarError::WordChoice},
    {"She is interesting in art.", "She is interested in art.", GrammarError::WordChoice},
    {"I am 25 years.", "I am 25 years old.", GrammarError::Age},
    {"I am 25 years, and I live in Rasht.", "I am 25 years old, and I live in Rasht.", GrammarError::Age},
    {"I live here since 5 years.", "I have lived here for 5 years.", GrammarError::Tense},
    {"He is married with my cousin.", "He is married to my cousin.", GrammarError::Preposition},
    {"In the weekend I play football.", "At the weekend I play football.", GrammarError::Preposition},
    {"I want go home.", "I want to go home.", GrammarError::VerbAfterHelper},
    {"I would like eat pizza.", "I would like to eat pizza.", GrammarError::VerbAfterHelper},
    {"He can to swim.", "He can swim.", GrammarError::VerbAfterHelper},
    {"I will going to travel.", "I am going to travel.", GrammarError::VerbAfterHelper},
};

// Holds no state of its own; it gives the test access to one row of the table through GetParam.
class CorrectorFixes : public testing::TestWithParam<Fix> {};

// Checks the sentence first, then that the leading tip belongs to the expected mistake, then that
// the tip is written in Persian. Correct supplies the sentence and the joined tip, Check supplies
// the separate findings they are compared with.
TEST_P(CorrectorFixes, CorrectsAndExplains) {
    const Fix& fix = GetParam();
    const auto correction = Corrector::Correct(fix.learner);
    // Ends the test here when nothing was corrected, because the lines below read through the
    // result.
    ASSERT_TRUE(correction.has_value()) << fix.learner;
    EXPECT_EQ(correction->sentence, fix.corrected);
    const GrammarCheck check = Corrector::Check(fix.learner);
    // Must be fatal: on an empty list min_element returns the end iterator, and reading through it
    // below would be undefined behaviour.
    ASSERT_FALSE(check.findings.empty());
    // Picks the most important finding by its enum value, where a lower value ranks higher. When
    // two findings share the lowest kind, min_element returns the first of them, so that one's tip
    // is expected to lead. Moving an enumerator can change the result here without any rule having
    // changed.
    const auto main =
        std::min_element(check.findings.begin(), check.findings.end(),
                         [](const GrammarFinding& a, const GrammarFinding& b) { return a.kind < b.kind; });
    EXPECT_EQ(main->kind, fix.kind) << fix.learner;
    // Tips are joined with newlines, so the text before the first one is the leading tip. With a
    // single finding there is no newline: find returns npos and substr then yields the whole tip,
    // so both cases share this line.
    EXPECT_EQ(correction->tip.substr(0, correction->tip.find('\n')), main->tip);
    // A Persian tip: at least one letter of the Arabic script (U+0600..U+06FF starts with 0xD8..0xDB).
    EXPECT_NE(correction->tip.find_first_of("\xD8\xD9\xDA\xDB"), std::string::npos) << correction->tip;
}

// Without a name generator gtest numbers the rows from 0, as in
// Rules/CorrectorFixes.CorrectsAndExplains/0. Inserting a row in the middle renumbers the ones
// after it, so use the learner text in the failure message to find a row rather than its number.
INSTANTIATE_TEST_SUITE_P(Rules, CorrectorFixes, testing::ValuesIn(kFixes));

// Correct English, much of it the near neighbour of a rule: none of it may be touched.
const char* const kCorrect[] = {
    "I am a student.",
    "I have a car and two bikes.",
    "She goes to school every day.",
    "He has two brothers.",
    "They are my friends.",
    "I went to the park yesterday.",
    "I didn't go to school.",
    "I agree with you.",
    "I don't agree.",
    "Do you agree?",
    "I go to the gym on Monday.",
    "I wake up in the morning.",
    "The class starts at 5 o'clock.",
    "I am 20 years old.",
    "I listen to music every day.",
    "It is better now.",
    "I really like pizza.",
    "I went home early.",
    "We arrived in Tehran at night.",
    "It is a good idea.",
    "There is a park near my house.",
    "One of my best friends lives in London.",
    "I have eaten lunch.",
    "He can speak English.",
    "I want to go home.",
    "He doesn't like coffee.",
    "People are friendly.",
    "Let him go.",
    "Does he play tennis?",
    "Did she like the film?",
    "Why does he work so late?",
    "I saw him leave the house.",
    "Make it work.",
    "My mother and father work in Shiraz.",
    "My mother and my father live in Tehran.",
    "My brother and his wife have a son.",
    "The bus stops here.",
    "He read the letter and smiled.",
    "I put my bag on the table.",
    "She cut her hair.",
    "We have lived here for two years.",
    "I have been to Paris twice.",
    "I'm going to visit my grandmother.",
    "I like to swim in the sea.",
    "There are two books on the table.",
    "There is a lot of traffic today.",
    "I have a lot of homework.",
    "A lot of people like coffee.",
    "I drink a lot of coffee.",
    "I have time and money.",
    "I need help.",
    "I want coffee, please.",
    "I have breakfast at seven.",
    "I have a cold.",
    "It is cold today.",
    "I got cold in the rain.",
    "My sister is a nurse. She works in a hospital.",
    "My father is a driver. He drives a taxi.",
    "Ali is my friend. He is a teacher.",
    "I met Sara yesterday. She is very kind.",
    "My mother has a friend. He is a doctor.",
    "She is an honest person.",
    "It is a university.",
    "It was a one-way ticket.",
    "I live in an old house.",
    "The letter a is a vowel.",
    "In May we went to Kish.",
    "I was born in 1990.",
    "I was born on May 5th.",
    "At night I read.",
    "In the night I heard a noise.",
    "We met on the morning of the wedding.",
    "In 5 minutes I will be there.",
    "Two of my friends are here.",
    "My son is two years old.",
    "He is a two year old boy.",
    "How many friends do you have?",
    "These days I work a lot.",
    "Both of them are nice.",
    "He explained it to me.",
    "She said that she was tired.",
    "It is more expensive.",
    "It is the most beautiful city.",
    "Everyone likes her.",
    "It depends on the weather.",
    "I have to go.",
    "He has to work tomorrow.",
    "My parents live in Shiraz.",
    "She always wakes up early.",
    "They often play football.",
    "Hi, how are you?",
    "If I were rich, I would travel.",
    "Thank you for the food.",
    "i went to the park and i played football",  // recogniser text: no capitals, so no capital-I fix alone
    "ok",
    "",
    "سلام، خوبی؟",
    // Look-alikes found in real prose: compounds, acronyms, letters, prepositions.
    "Use the two-letter language code.",
    "It reads many tree objects.",
    "You are running inside an xterm.",
    "If you are using an MS-Windows prompt, it works.",
    "You supplied it an uninitialized value.",
    "It runs a Unix shell.",
    "That is, i.e. the short form.",
    "Type the \"i\" command.",
    "Blanks make the text after it keep its place.",
    "Perl's do expects a filename.",
    "We saw an x-ray of his arm.",
    // Look-alikes of the time-marker, feeling, to-verb and duration rules.
    "Yesterday was great, and today I feel fine.",
    "I usually go to the park, but yesterday I stayed home.",
    "Did you go to the park yesterday?",
    "What did he do last week?",
    "Yesterday I went home and now I am tired.",
    "My friend told me about it yesterday.",
    "Last night I was tired.",
    "He is boring.",
    "It is an interesting film.",
    "We are interesting people.",
    "The film is 2 hours long.",
    "It is 5 years since we met.",
    "I have lived here since 2010.",
    "She is married with two children.",
    "I need help.",
    "I want a cake.",
    "I would like a coffee.",
    "You have to go.",
    "I used to play football.",
    "I'm going to travel.",
    "He will be 30 years old next year.",
};

// The parameter is a bare line, since a correct sentence needs no expected text or kind beside it.
class CorrectorLeavesAlone : public testing::TestWithParam<const char*> {};

// Any correction at all is a failure, whichever rule made it. The table also holds inputs that are
// hardly English sentences, such as the empty string, "ok" and a Persian greeting, so Correct must
// return an empty result for them rather than an unchanged sentence.
TEST_P(CorrectorLeavesAlone, NoCorrection) {
    const auto correction = Corrector::Correct(GetParam());
    // The sentence is read for the message when the expectation has failed, so the result holds a
    // value at that point.
    EXPECT_FALSE(correction.has_value()) << GetParam() << " → " << correction->sentence;
}

// The prefix is the same as for the fixes, but the fixture name is part of the full test name, so
// the two sets do not collide.
INSTANTIATE_TEST_SUITE_P(Rules, CorrectorLeavesAlone, testing::ValuesIn(kCorrect));

// Two words change, "i" to "I" and "goed" to "went", while the comma, the «» quotes, the three
// dots and the lower-case "ok?" must survive. Spacing is the exception: the two spaces after the
// comma come back as one, as the expected text shows.
TEST(Corrector, KeepsEverythingAroundTheFixedWords) {
    const auto c = Corrector::Correct("Yesterday,  «really» i goed to the park... ok?");
    // Stops before the result is read if no correction was made.
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sentence, "Yesterday, «really» I went to the park... ok?");
}

// Follows one line through three repairs: "he" is dropped, "goed" becomes "went" and "shop"
// becomes "shops" after "two". The lower-case start and the missing full stop stay as they are, so
// neither counts as a mistake of its own.
TEST(Corrector, FixesSeveralMistakesAndExplainsEachMostImportantFirst) {
    const char* learner = "my sister he goed to two shop yesterday";
    const GrammarCheck check = Corrector::Check(learner);
    EXPECT_EQ(check.corrected, "my sister went to two shops yesterday");
    // Exactly three findings are expected, and the check is fatal because the lines below index
    // them. A second finding for the same word, or one for the missing full stop, would break this
    // count.
    ASSERT_EQ(check.findings.size(), 3u);
    // The surplus "he" is reported as PronounGender and not as ExtraPronoun, because it also
    // clashes with "sister". One finding covers both sides of that mistake.
    EXPECT_EQ(check.findings[0].kind, GrammarError::PronounGender);
    EXPECT_EQ(check.findings[1].kind, GrammarError::PastForm);
    EXPECT_EQ(check.findings[2].kind, GrammarError::Plural);
    // Fixes the format of the joined tip: the findings' own order, one newline between tips and
    // none at the end. The table test above relies on this when it cuts the tip at the first
    // newline.
    EXPECT_EQ(Corrector::Correct(learner)->tip,
              check.findings[0].tip + "\n" + check.findings[1].tip + "\n" + check.findings[2].tip);
}

TEST(Corrector, LowerCaseSpeechGetsItsIFixedOnlyAlongWithARealMistake) {
    // Two small "i" words and nothing else wrong, so even repeated ones must not start a
    // correction.
    EXPECT_FALSE(Corrector::Correct("i think i am ready"));
    const auto c = Corrector::Correct("i goed home");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sentence, "I went home");
}

// Checks the size limit with text that is full of mistakes, so an empty result cannot be explained
// by the text being correct.
TEST(Corrector, LeavesVeryLongTextAlone) {
    std::string text;
    // Each round adds 12 bytes and the loop ends once the size is over the limit, so the text
    // exceeds it by 1 to 12 bytes. The limit is compared with size(), which counts bytes, so a
    // Persian letter in UTF-8 uses up two.
    while (text.size() <= Corrector::MaxMessageBytes)
        text += "he go home. ";
    EXPECT_FALSE(Corrector::Correct(text));
    // The control for the line above: the same mistake in a short text is corrected, which leaves
    // the length as the reason for the empty result.
    EXPECT_TRUE(Corrector::Correct("he go home."));
}

}  // namespace
}  // namespace velunora::server
