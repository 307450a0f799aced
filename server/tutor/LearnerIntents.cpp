// What a learner's message asks of the tutor beyond answering its question: a word explained, a
// grammar point, an honest word on how they are doing, a pause, or patience with a rude or garbled
// line. Part of LearnerMessage, kept apart from the reading of names, places and follow-up phrases.
#include <algorithm>
#include <initializer_list>

#include "server/glossary/Glossary.h"
#include "server/tutor/LearnerMessage.h"
#include "server/tutor/WordList.h"

namespace velunora::server {
namespace {

// Compares exactly, case included, so the word must be lowercase like the lists it is tested
// against.
bool OneOf(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Persian words learners type in Latin letters, with what they mean in English.
struct Finglish {
    std::string_view word, english;
};
// Spelling variants need entries of their own because the lookup is exact. Some keys are English
// words too, which FinglishInEnglish has to allow for.
constexpr Finglish kFinglish[] = {
    {"salam", "hello"},
    {"merci", "thank you"},
    {"mersi", "thank you"},
    {"mamnoon", "thank you"},
    {"mamnun", "thank you"},
    {"mamnunam", "thank you"},
    {"khodahafez", "goodbye"},
    {"khodafez", "goodbye"},
    {"khodahafes", "goodbye"},
    {"khoobam", "I'm fine"},
    {"khubam", "I'm fine"},
    {"khoob", "good"},
    {"khub", "good"},
    {"bale", "yes"},
    {"are", ""},
    {"na", "no"},
    {"chetori", "how are you"},
    {"lotfan", "please"},
    {"bebakhshid", "sorry"},
    {"bebakhshin", "sorry"},
    {"nemidoonam", "I don't know"},
    {"nemidunam", "I don't know"},
    {"dorood", "hello"},
    {"shab", "night"},
    {"bekheir", "good"},
    {"befarmaid", "here you are"},
    {"ghorbanet", "thanks a lot"},
    {"aali", "great"},
    {"baashe", "okay"},
    {"bashe", "okay"},
};

// A word that isn't in the table gives an empty view, which callers test instead of a separate
// flag.
std::string_view FinglishMeaning(std::string_view w) {
    for (const Finglish& f : kFinglish) {
        if (w == f.word) return f.english;
    }
    return {};
}

}  // namespace

// Tells whether a question touches something this message already mentions. For "What's your pet's
// name?" and the message "his name is Max", "your" is passed over as common, "pet" isn't found,
// and "name" is, so the result is true.
bool LearnerMessage::SharesContentWordWith(std::string_view question) const {
    // Words under four letters are skipped before this list matters, so adding one here would
    // change nothing.
    static constexpr std::string_view kCommon[] = {
        "what", "your", "have",  "like",    "with",  "this", "that",      "there",   "about",
        "does", "when", "where", "which",   "would", "they", "them",      "their",   "from",
        "most", "more", "some",  "much",    "many",  "make", "very",      "really",  "been",
        "were", "want", "think", "usually", "best",  "ever", "favourite", "favorite"};
    const WordList q(question);
    for (std::size_t i = 0; i < q.Size(); ++i) {
        const std::string& w = q.Lower(i);
        if (w.size() < 4 || std::find(std::begin(kCommon), std::end(kCommon), w) != std::end(kCommon))
            continue;
        // Length is measured before the ending is cut: "pet's" has five characters and is looked
        // up as "pet", while a plain "pet" in the question is skipped as too short.
        const std::string bare = w.ends_with("'s") ? w.substr(0, w.size() - 2) : w;
        if (Has(bare)) return true;
    }
    return false;
}

// An insult alone isn't enough. It must come with a form of "you" or in a message of at most three
// words, so "this exam is stupid" passes while "stupid robot" counts as rude.
bool LearnerMessage::IsRude() const {
    static constexpr std::string_view kInsults[] = {
        "stupid", "idiot",    "dumb",    "useless",      "shut up",   "hate you",
        "suck",   "sucks",    "moron",   "loser",        "ugly",      "fool",
        "crap",   "damn you", "go away", "boring robot", "bad robot", "you are bad"};
    return std::any_of(std::begin(kInsults), std::end(kInsults),
                       [this](std::string_view insult) { return Has(insult); }) &&
           (Has("you") || Has("you're") || Has("your") || words.size() <= 3);
}

// A single recognised word, or a learner's name, clears the whole message. An empty message isn't
// nonsense either.
bool LearnerMessage::IsNonsense() const {
    if (words.empty()) return false;
    const Glossary& glossary = Glossary::Builtin();
    std::size_t known = 0;
    for (const std::string& w : words) {
        const bool number = std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Numbers, Finglish and a few very short words or fillers count as known whether or not
        // the glossary has a lemma for them.
        if (number || !glossary.Lemma(w).empty() || !FinglishMeaning(w).empty() ||
            OneOf(w, {"i", "a", "i'm", "ok", "okay", "hi", "yeah", "hmm", "um", "uh"})) {
            ++known;
        }
    }
    if (known > 0 || !LearnerName().empty()) return false;
    // A name alone ("Dariush") is an unknown word too; three unknown words, or a run of five
    // consonants ("qwrtz"), are keyboard noise.
    const auto noise = [](const std::string& w) {
        std::size_t run = 0;
        for (const char c : w) {
            // "y" counts as a vowel, so "rhythm" has no run longer than three, while all five
            // letters of "qwrtz" add up to the limit.
            run = std::string_view("aeiouy").find(c) == std::string_view::npos ? run + 1 : 0;
            if (run >= 5) return true;
        }
        return false;
    };
    return words.size() >= 3 || std::any_of(words.begin(), words.end(), noise);
}

bool LearnerMessage::WantsToStop() const {
    return Has("let's stop") || Has("lets stop") || Has("can we stop") || Has("i want to stop") ||
           Has("stop now") || Has("stop here") || Has("enough for today") || Has("that's enough") ||
           Has("i'm tired now") || Has("i am tired now") || Has("too tired") || Has("let's finish") ||
           Has("i want to finish") || Has("end the lesson") || Has("no more") ||
           (Has("tired") && (Has("stop") || Has("bye") || Has("sleep")));
}

// Turns down a question or subject, not the lesson; wishes to end the lesson are listed in
// WantsToStop.
bool LearnerMessage::IsRefusal() const {
    return Has("don't want to talk") || Has("do not want to talk") || Has("rather not") ||
           Has("don't want to answer") || Has("prefer not to") || Has("next question") || Has("skip") ||
           Has("no comment") || Has("not talk about it") || Has("change the subject") ||
           Has("something else please") || Has("talk about something else");
}

bool LearnerMessage::IsWorried() const {
    // About the learner now ("I'm nervous about my exam"), not what something does ("coffee makes me
    // nervous").
    for (const std::string_view lead :
         {"i'm", "i am", "im", "i feel", "i'm feeling", "i am feeling", "i'm so", "i am so", "i'm very",
          "i am very", "i'm really", "i am really", "i worry"}) {
        const auto at = Find(lead);
        if (!at) continue;
        const std::size_t k = *at + static_cast<std::size_t>(std::count(lead.begin(), lead.end(), ' ')) + 1;
        if (lead == "i worry" || (k < words.size() && OneOf(words[k], {"worried", "nervous", "anxious",
                                                                       "scared", "afraid", "stressed"})))
            return true;
    }
    return false;
}

// Mostly uses longer phrases, because words such as "lost" or "missed" are too common alone: "lost
// my job" counts, "lost the game" doesn't.
bool LearnerMessage::HasSadNews() const {
    for (const std::string_view phrase : {"died",
                                          "passed away",
                                          "funeral",
                                          "lost my job",
                                          "got fired",
                                          "was fired",
                                          "divorced",
                                          "divorce",
                                          "had an accident",
                                          "car accident",
                                          "missed my flight",
                                          "missed my connection",
                                          "missed the flight",
                                          "missed my plane",
                                          "flight was cancelled",
                                          "flight was canceled",
                                          "was stolen",
                                          "got robbed",
                                          "lost my wallet",
                                          "lost my passport",
                                          "in hospital",
                                          "in the hospital",
                                          "broke up"}) {
        if (Has(phrase)) return true;
    }
    return false;
}

// Includes the spelling "didnt", since learners often leave out the apostrophe. Being told "you
// didn't understand" is treated the same way.
bool LearnerMessage::SaysUnanswered() const {
    return Has("didn't answer") || Has("did not answer") || Has("didnt answer") ||
           Has("answer my question") || Has("you ignored") || Has("you didn't understand");
}

bool LearnerMessage::AsksFavour() const {
    if (!(Has("can you") || Has("could you") || Has("will you") || Has("would you") || Has("please")))
        return false;
    for (const std::string_view task : {"book",
                                        "call",
                                        "order",
                                        "send",
                                        "buy",
                                        "pay",
                                        "email",
                                        "text",
                                        "reserve",
                                        "find me",
                                        "drive",
                                        "bring",
                                        "cook",
                                        "fix",
                                        "open",
                                        "turn on",
                                        "play a song",
                                        "remind",
                                        "download",
                                        "search",
                                        "google",
                                        "check the weather",
                                        "tell me the news",
                                        "do my homework",
                                        "write my"}) {
        if (Has(task)) return true;
    }
    return false;
}

// The order matters. Questions about the learner's own English come first, then the two word
// pairs, then a single meaning; "what does make and do mean" would also satisfy AskedWord but
// belongs to MakeOrDo.
LanguageQuestion LearnerMessage::AsksAboutEnglish() const {
    if (Has("how was my english") || Has("how is my english") || Has("how's my english") ||
        Has("how am i doing") || Has("did i make mistakes") || Has("did i make any mistakes") ||
        Has("is my english good") || Has("was my english") || Has("my mistakes")) {
        return LanguageQuestion::HowWasMyEnglish;
    }
    const bool asks = IsQuestion() || Has("difference") || Has("explain") || Has("tell me");
    if (asks && Has("make") && Has("do")) return LanguageQuestion::MakeOrDo;
    if (asks && Has("since") && Has("for")) return LanguageQuestion::SinceOrFor;
    if (!AskedWord().empty()) return LanguageQuestion::Meaning;
    return LanguageQuestion::None;
}

// Narrows the message to a half-open range of words, from up to but not including to, and returns
// it joined by spaces. For "what does give up mean", from is 2 and to is 4, which gives "give up".
// An empty result means no word was asked about.
std::string LearnerMessage::AskedWord() const {
    std::size_t from = 0, to = words.size();
    bool plainWhat = false;  // "what is X?" asks for a meaning only when X is a word, not "the price"
    if (const auto at = Find("what does"); at && Has("mean")) {
        from = *at + 2;
        // Find is dereferenced without a test here, which relies on the Has("mean") check in the
        // condition above.
        to = *Find("mean");
    } else if (const auto meaning = Find("meaning of")) {
        from = *meaning + 2;
    } else if (const auto is = Find("what is"); is && *is == 0 && words.size() <= 4) {
        // "What is" must open the message and leave at most two words after it, enough for an
        // article and a noun.
        from = 2;
        plainWhat = true;
    } else if (const auto whats = Find("what's"); whats && *whats == 0 && words.size() <= 3) {
        from = 1;
        plainWhat = true;
    } else if (const auto mean = Find("what do you mean by")) {
        from = *mean + 5;
    } else {
        return {};
    }
    if (plainWhat && from < to && OneOf(words[from], {"the", "this", "that", "your", "my", "his", "her"}))
        return {};
    // Drops one leading word, so "the meaning of an umbrella" yields "umbrella". Bare "what is the
    // ..." questions have already been turned away above.
    if (from < to && OneOf(words[from], {"a", "an", "the", "word"})) ++from;
    // The first test must stay first. If "mean" stands before "what does", to is smaller than from
    // and the unsigned subtraction would wrap round. It also ensures that words[from] exists for
    // the checks below.
    if (from >= to || to - from > 3) return {};
    // A bare "what is X" must leave exactly one word, and one the glossary knows, to count as
    // asking for a meaning.
    if (plainWhat && (to - from > 1 || Glossary::Builtin().Lemma(words[from]).empty())) return {};
    std::string phrase;
    for (std::size_t k = from; k < to; ++k)
        phrase += (phrase.empty() ? "" : " ") + words[k];
    // "what is your name?", "what is it?": not words to explain.
    for (const std::string_view pronoun : {"your", "my", "it", "this", "that", "you", "he", "she", "there"}) {
        if (words[from] == pronoun) return {};
    }
    return phrase;
}

// Translates only messages made up entirely of Finglish: "salam chetori" becomes "hello, how are
// you", while one unknown word makes the result empty.
std::string LearnerMessage::FinglishInEnglish() const {
    std::string out;
    bool any = false;
    for (const std::string& w : words) {
        const std::string_view meaning = FinglishMeaning(w);
        // "are" and "na" are English too; they count only beside other Finglish.
        if (meaning.empty() && !(w == "are")) return {};
        if (!OneOf(w, {"are", "na"})) any = true;
        if (!meaning.empty()) out += (out.empty() ? "" : ", ") + std::string(meaning);
    }
    // A lone "na" has put "no" into out by now, but any is still false, so the text is dropped and
    // the message isn't treated as Finglish.
    return any ? out : std::string();
}

}  // namespace velunora::server
