/*
 * Breaks one raw learner message into words and answers questions about it by comparing those
 * words with fixed phrase lists. The constructor fills three parallel lists, the lower-case words,
 * the words as written and the clause ends, and then draws the name, the hometown and the
 * follow-up hook from them. Phrase tests go through Find, which matches whole words in a row, so
 * phrases must be lower case. Capture turns the words after a lead such as "i love" into a phrase
 * addressed to the learner. Where several phrases match, the order of the tests decides the
 * result.
 */
#include "server/tutor/LearnerMessage.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "server/glossary/Glossary.h"
#include "server/tutor/Lexicon.h"
#include "server/tutor/WordList.h"

namespace velunora::server {
namespace {

bool OneOf(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Runs of blanks yield no empty parts. The readers below use the number of parts to step over a
// matched lead: "my name is" found at word 0 has 3 parts, so the name is expected at word 3.
std::vector<std::string> SplitBlanks(std::string_view phrase) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < phrase.size()) {
        const std::size_t blank = phrase.find(' ', i);
        const std::size_t end = blank == std::string_view::npos ? phrase.size() : blank;
        if (end > i) out.emplace_back(phrase.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

// Words that end a captured phrase: what follows them is no longer the thing the learner named.
bool EndsCapture(std::string_view w) {
    // Capture lets a leading "a" and a to/in/at/on after a place verb through before it consults
    // this list, so their presence here only ends a phrase in the other positions.
    return OneOf(
        w, {"because",   "and",    "but",     "so",    "when", "with",      "every", "since",    "if",
            "or",        "very",   "really",  "too",   "also", "yesterday", "today", "tomorrow", "now",
            "then",      "there",  "here",    "at",    "in",   "on",        "for",   "much",     "lot",
            "sometimes", "always", "usually", "often", "last", "this",      "next",  "after",    "before",
            "during",    "while",  "who",     "which", "that", "than",      "from",  "by",       "to",
            "a",         "lots",   "is",      "are",   "was",  "were",      "it's"});
}

// Verbs after which to/in/at still belong to the phrase ("going to the gym", "living in Tehran").
bool TakesPlace(std::string_view w) {
    // Capture compares only the last word it kept, so the preposition must follow the verb
    // directly. Past forms such as "went" are not listed and do not carry a phrase on.
    return OneOf(w, {"go",     "going",   "travel",   "travelling", "traveling", "move",     "moving",
                     "live",   "living",  "work",     "working",    "study",     "studying", "come",
                     "coming", "swim",    "swimming", "listen",     "listening", "walk",     "walking",
                     "talk",   "talking", "run",      "running",    "get",       "getting"});
}

// Works word by word on lower-case input, so "visit my sister" becomes "visit your sister" and "i
// am" becomes "you are". Words without an entry come back unchanged.
std::string FlipPerson(std::string_view w) {
    if (w == "my") return "your";
    if (w == "me" || w == "i" || w == "we" || w == "us") return "you";
    if (w == "mine") return "yours";
    if (w == "our") return "your";
    if (w == "myself") return "yourself";
    if (w == "am") return "are";
    return std::string(w);
}

// Accepts ASCII letters and hyphens only, so a word with a digit, an apostrophe or an accented
// letter is refused as a name or hometown. An empty word is refused too.
bool IsAlphabetic(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::string Capitalised(std::string w) {
    if (!w.empty() && w.front() >= 'a' && w.front() <= 'z')
        w.front() = static_cast<char>(w.front() - 'a' + 'A');
    return w;
}

// Words that can follow "my name is" or "i live in" without being a name or a town. ReadName needs
// the list most for its explicit leads, where the glossary is not asked.
bool IsStopWord(std::string_view w) {
    return OneOf(w,
                 {"a",    "an",     "the", "from", "in",    "at",   "on",  "here", "not",  "so",    "very",
                  "fine", "good",   "ok",  "okay", "sorry", "and",  "is",  "it",   "to",   "going", "just",
                  "also", "really", "my",  "your", "this",  "that", "yes", "no",   "well", "too",   "sure"});
}

// Must share no word with IsBadMood: Feeling derives the mood from the good flag alone once either
// list has matched.
bool IsGoodMood(std::string_view w) {
    return OneOf(w, {"happy", "great", "good", "fine", "excited", "wonderful", "amazing", "well", "glad",
                     "fantastic", "awesome", "relaxed", "cheerful", "better", "excellent"});
}

bool IsBadMood(std::string_view w) {
    return OneOf(w, {"tired", "sad",   "sick",   "ill",       "bored",   "stressed",  "worried",
                     "angry", "upset", "lonely", "nervous",   "unhappy", "exhausted", "terrible",
                     "bad",   "awful", "sleepy", "depressed", "anxious", "scared"});
}

}  // namespace

LearnerMessage::LearnerMessage(std::string_view raw) : text(raw) {
    const WordList list(raw);
    // The three vectors grow together, so one index addresses the same word in each of them. Any
    // change that skips a word must skip it in all three.
    for (std::size_t i = 0; i < list.Size(); ++i) {
        words.push_back(list.Lower(i));
        written.push_back(list.Text(i));
        // The last word has no following word to ask about, so it is marked directly. For the
        // others the text before the next word decides: in "Shiraz, Iran" the comma ends a clause
        // after "Shiraz".
        const bool last = i + 1 == list.Size();
        clauseEnd.push_back(last || list.Before(i + 1).find_first_of(".,!?;:()\"") != std::string::npos);
    }
    // These readers search the word lists, so they must run after the loop has filled them.
    ReadName();
    ReadHometown();
    ReadHook();
}

// Returns the index of the first word of the earliest match at or after from. The phrase matches
// whole words in sequence, so "i like" is not found in "i really like".
std::optional<std::size_t> LearnerMessage::Find(std::string_view phrase, std::size_t from) const {
    // The tutor asks hundreds of these per reply: the phrase is split in place, without allocating.
    constexpr std::size_t kMaxParts = 8;
    // Only the first eight words of a phrase are compared. A longer phrase would match on those
    // eight alone, so the limit must grow with the longest phrase in use.
    std::array<std::string_view, kMaxParts> parts;
    std::size_t count = 0;
    for (std::size_t i = 0; i < phrase.size() && count < kMaxParts;) {
        // For the last part find returns npos, which min cuts down to the phrase length so that
        // the part ends there and the loop stops.
        const std::size_t blank = std::min(phrase.find(' ', i), phrase.size());
        if (blank > i) parts[count++] = phrase.substr(i, blank - i);
        i = blank + 1;
    }
    // A blank phrase matches nothing, and a phrase longer than the message cannot match.
    if (count == 0 || count > words.size()) return std::nullopt;
    // Accepts the part plus "s" or "es", as in "latte" and "lattes" or "sandwich" and
    // "sandwiches". Changed stems do not match: "babies" does not start with "baby".
    const auto plural = [](std::string_view w, std::string_view part) {
        return (w.size() == part.size() + 1 && w.back() == 's' && w.starts_with(part)) ||
               (w.size() == part.size() + 2 && w.ends_with("es") && w.starts_with(part));
    };
    for (std::size_t i = from; i + count <= words.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < count && match; ++k) {
            const std::string& w = words[i + k];
            // Only the last part may be plural, so "new job" finds "new jobs" but not "news job".
            match = w == parts[k] || (k + 1 == count && plural(w, parts[k]));
        }
        if (match) return i;
    }
    return std::nullopt;
}

bool LearnerMessage::Has(std::string_view phrase) const {
    return Find(phrase).has_value();
}

bool LearnerMessage::StartsWith(std::string_view phrase) const {
    // Find reports the earliest match, so a phrase that opens the message always comes back as 0,
    // even if it occurs again later.
    const auto at = Find(phrase);
    return at && *at == 0;
}

std::optional<std::string> LearnerMessage::FirstKeyword(const std::vector<std::string>& keywords) const {
    std::optional<std::string> best;
    // Starts one past the last index, so any match beats it. The strict comparison keeps the
    // keyword listed first when two begin at the same word, such as "ice" and "ice cream"; put the
    // more specific one first.
    std::size_t bestAt = words.size();
    for (const std::string& keyword : keywords) {
        if (const auto at = Find(keyword); at && *at < bestAt) {
            bestAt = *at;
            best = keyword;
        }
    }
    return best;
}

bool LearnerMessage::IsQuestion() const {
    // Blanks after the question mark are ignored. A question mark in the middle does not count
    // here, so "How are you? Fine." is a question only because of its first word.
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end != std::string::npos && text[end] == '?') return true;
    // A single word without a question mark is never a question, however much it looks like one.
    // AsksToRepeat relies on this for "what" and "sorry".
    if (words.size() < 2) return false;
    const std::string& first = words[0];
    if (first == "have" && words[1] == "a") return false;  // "have a nice day"
    return OneOf(first, {"what",   "where", "when", "why",   "who",   "how",    "which",   "whose", "do",
                         "does",   "did",   "can",  "could", "would", "will",   "is",      "are",   "am",
                         "should", "have",  "has",  "shall", "whats", "what's", "where's", "how's", "who's"});
}

// Judges the opening only, so "not sure" is no yes although it contains "sure".
bool LearnerMessage::IsYes() const {
    if (words.empty()) return false;
    return OneOf(words[0], {"yes", "yeah", "yep", "yup", "sure", "ok", "okay", "definitely", "absolutely",
                            "certainly", "correct", "exactly", "right"}) ||
           StartsWith("of course");
}

bool LearnerMessage::IsNo() const {
    if (words.empty()) return false;
    return OneOf(words[0], {"no", "nope", "nah", "never"}) || StartsWith("not really") ||
           StartsWith("not yet");
}

bool LearnerMessage::IsGreeting() const {
    if (words.empty()) return false;
    return OneOf(words[0], {"hi", "hello", "hey", "salam", "howdy", "greetings", "hiya"}) ||
           StartsWith("good morning") || StartsWith("good afternoon") || StartsWith("good evening");
}

bool LearnerMessage::IsThanks() const {
    if (IsNo()) return false;  // "no, thanks" declines
    return Has("thank you") || Has("thanks") || Has("thank u") || Has("merci") || Has("thx");
}

bool LearnerMessage::IsGoodbye() const {
    // A bare "see you" counts only when it is the whole message, since in a longer one it may
    // belong to an ordinary sentence. The fuller farewells may stand anywhere.
    return Has("bye") || Has("goodbye") || Has("see you later") || Has("see you soon") ||
           Has("see you tomorrow") || Has("good night") || Has("talk to you later") || Has("i have to go") ||
           Has("i must go") || Has("i gotta go") || (words.size() <= 2 && StartsWith("see you"));
}

bool LearnerMessage::IsDontKnow() const {
    return Has("don't know") || Has("dont know") || Has("do not know") || Has("not sure") || Has("no idea") ||
           Has("dunno") || Has("don't remember") || Has("can't remember");
}

bool LearnerMessage::AsksToRepeat() const {
    if (Has("repeat") || Has("say that again") || Has("say it again") || Has("pardon") || Has("once more") ||
        Has("didn't understand") || Has("don't understand") || Has("didnt understand") ||
        Has("dont understand") || Has("didn't get") || Has("what do you mean") || Has("more slowly") ||
        Has("speak slowly")) {
        return true;
    }
    // With one word IsQuestion comes down to the closing question mark: "Sorry?" asks for a
    // repeat, "Sorry" does not.
    return words.size() == 1 && OneOf(words[0], {"sorry", "what", "huh", "eh"}) && IsQuestion();
}

bool LearnerMessage::IsNotEnglish() const {
    // The cast is needed because char may be signed, and then bytes of 0x80 and above would
    // compare as negative. One recognised word is enough to make the result false.
    return words.empty() && std::any_of(text.begin(), text.end(),
                                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool LearnerMessage::IsShort() const {
    // An empty message also counts as short, as none of the excluded kinds applies to it.
    return words.size() <= 2 && !IsYes() && !IsNo() && !IsGreeting() && !IsThanks() && !IsGoodbye();
}

Mood LearnerMessage::Feeling() const {
    // Looks at no more than span words starting at from and stops at the first mood word. A
    // negation counts only if it comes before that word inside the same window.
    const auto judge = [&](std::size_t from, std::size_t span) -> Mood {
        bool negated = false;
        for (std::size_t k = from; k < words.size() && k < from + span; ++k) {
            if (words[k] == "not" || words[k] == "don't") negated = true;
            const bool good = IsGoodMood(words[k]), bad = IsBadMood(words[k]);
            // "good at maths" is a skill, not a mood.
            if ((good || bad) && k + 1 < words.size() && words[k + 1] == "at") return Mood::None;
            if (good || bad) return (good != negated) ? Mood::Good : Mood::Bad;
        }
        return Mood::None;
    };
    for (const std::string_view lead :
         {"i'm", "i am", "im", "i feel", "feeling", "i'm feeling", "i am feeling"}) {
        if (const auto at = Find(lead)) {
            const Mood mood = judge(*at + SplitBlanks(lead).size(), 3);
            if (mood != Mood::None) return mood;
        }
    }
    // Without a lead only a brief answer is trusted to be about mood, and only its first two
    // words, as in "Fine, thanks, and you?".
    if (words.size() <= 4) return judge(0, 2);
    return Mood::None;
}

bool LearnerMessage::HasGoodNews() const {
    for (const std::string_view phrase :
         {"new job",      "got married", "getting married", "got engaged", "engaged",      "i passed",
          "passed my",    "i won",       "we won",          "promoted",    "promotion",    "graduated",
          "new baby",     "had a baby",  "pregnant",        "got a new",   "bought a new", "my birthday",
          "got accepted", "got into",    "new house",       "new car"}) {
        if (Has(phrase)) return true;
    }
    return false;
}

bool LearnerMessage::HasProblem() const {
    // "a cold" needs its article, so "it's cold today" is not taken for an illness. ReadHook also
    // uses this test to hold back a "have" hook.
    for (const std::string_view phrase :
         {"sick",         "ill",      "hurt",    "hurts",   "pain",      "headache",
          "fever",        "a cold",   "flu",     "lost my", "broke my",  "broken",
          "accident",     "problem",  "fired",   "failed",  "died",      "passed away",
          "in hospital",  "stressed", "stress",  "worried", "toothache", "stomachache",
          "stomach ache", "cough",    "injured", "lonely",  "sad",       "not feeling well"}) {
        if (Has(phrase)) return true;
    }
    return false;
}

// The first group that matches wins, so narrow questions must stay above broad ones. "How old are
// you?" would otherwise end as Other, which accepts any question containing "you" or "your".
QuestionToTutor LearnerMessage::AsksTutor() const {
    const auto any = [this](std::initializer_list<std::string_view> phrases) {
        return std::any_of(phrases.begin(), phrases.end(), [this](std::string_view p) { return Has(p); });
    };
    if (any({"how are you", "how are u", "how's it going", "how is it going", "how do you do",
             "how have you been", "how's your day", "how is your day", "how are things"})) {
        return QuestionToTutor::HowAreYou;
    }
    // "Fine, thanks, and you?" turns the question back.
    if (Feeling() != Mood::None && any({"and you", "what about you", "how about you", "and u"})) {
        return QuestionToTutor::HowAreYou;
    }
    if (any({"who are you", "what's your name", "what is your name", "whats your name", "your name"})) {
        return QuestionToTutor::WhoAreYou;
    }
    if (any({"where are you from", "where do you live", "where do you come from"}))
        return QuestionToTutor::WhereFrom;
    if (Has("how old are you")) return QuestionToTutor::HowOld;
    if (any({"are you a robot", "are you real", "are you human", "are you a person", "are you ai",
             "are you an ai", "are you a computer", "are you a bot"})) {
        return QuestionToTutor::AreYouReal;
    }
    if (any({"can you help", "could you help", "help me", "i need help", "please help"}))
        return QuestionToTutor::Help;
    if (any({"what about you", "and you", "how about you", "do you like", "do you love", "do you enjoy",
             "what do you like", "your favourite", "your favorite", "do you have", "have you ever",
             "what do you think", "do you prefer"}) ||
        (words.size() <= 3 && !words.empty() && words.back() == "you" && IsQuestion())) {
        return QuestionToTutor::AboutYou;
    }
    if (IsQuestion() && (Has("you") || Has("your"))) return QuestionToTutor::Other;
    return QuestionToTutor::None;
}

void LearnerMessage::ReadName() {
    const Glossary& glossary = Glossary::Builtin();
    // Stores the name and returns true only if word k passes, so a failed lead leaves the name
    // untouched and the next lead gets its turn. The index may lie past the end when the lead
    // closes the message.
    const auto take = [this](std::size_t k, bool mustBeUnknown, const Glossary& g) {
        if (k >= words.size() || !IsAlphabetic(words[k]) || words[k].size() < 2 || IsStopWord(words[k]))
            return false;
        if (mustBeUnknown && !g.Lemma(words[k]).empty()) return false;
        name = Capitalised(written[k]);
        return true;
    };
    // These leads announce a name outright, so a name that is also an ordinary word, such as
    // "Rose", is accepted here.
    for (const std::string_view lead : {"my name is", "my name's", "call me"}) {
        if (const auto at = Find(lead); at && take(*at + SplitBlanks(lead).size(), false, glossary)) return;
    }
    for (const std::string_view lead : {"i'm", "i am", "im", "this is", "it's"}) {
        const auto at = Find(lead);
        if (!at) continue;
        // "it's Sara" only as a whole answer; "it's sunny" is no name either way.
        if (lead == "it's" && words.size() > 3) continue;
        if (take(*at + SplitBlanks(lead).size(), true, glossary)) return;
    }
}

void LearnerMessage::ReadHometown() {
    for (const std::string_view lead : {"i'm from", "i am from", "im from", "i come from", "i live in",
                                        "we live in", "i'm living in", "i was born in"}) {
        const auto at = Find(lead);
        if (!at) continue;
        const std::size_t k = *at + SplitBlanks(lead).size();
        if (k >= words.size() || !IsAlphabetic(words[k]) || IsStopWord(words[k])) continue;
        hometown = Capitalised(written[k]);
        // A second word joins only if no punctuation separates the two and it was written with a
        // capital. "New York" is kept whole, while "Shiraz, Iran" gives "Shiraz". A third word is
        // never added.
        if (!clauseEnd[k] && k + 1 < words.size() && !written[k + 1].empty() &&
            written[k + 1].front() >= 'A' && written[k + 1].front() <= 'Z') {
            hometown += " " + written[k + 1];
        }
        return;
    }
}

// Builds a phrase of at most four words from index from. Returns "" when nothing usable is left,
// which makes the set helper in ReadHook refuse the hook.
std::string LearnerMessage::Capture(std::size_t from, bool keepArticle) const {
    const Glossary& glossary = Glossary::Builtin();
    std::vector<std::string> out;
    for (std::size_t k = from; k < words.size() && out.size() < 4; ++k) {
        const std::string& w = words[k];
        const bool leadingArticle = out.empty() && OneOf(w, {"a", "an", "the"});
        const bool placeAfterVerb =
            !out.empty() && TakesPlace(out.back()) && OneOf(w, {"to", "in", "at", "on"});
        if (!leadingArticle && !placeAfterVerb && EndsCapture(w)) break;
        // A phrase that mentions the tutor is dropped whole, because after flipping my to your the
        // two persons could no longer be told apart.
        if (w == "you" || w == "your" || w == "yours") return {};
        // A dropped article leaves out empty, but the clause check below still applies to it.
        if (!(leadingArticle && !keepArticle)) {
            // Names and places keep their capital (also when the recogniser wrote them in lower case);
            // unknown words are probably names too.
            const bool known = !glossary.Lemma(w).empty() || lexicon::IsNumberWord(w);
            // The first word of the message is skipped because its capital says nothing about
            // names. "I" is skipped because it is written as a capital anyway and must reach
            // FlipPerson to become "you".
            const bool writtenCapital = k > 0 && !written[k].empty() && written[k].front() >= 'A' &&
                                        written[k].front() <= 'Z' && w != "i";
            const bool name = !known || lexicon::IsKnownPlace(w) || writtenCapital;
            out.push_back(name ? Capitalised(written[k]) : FlipPerson(w));
        }
        if (clauseEnd[k]) break;
    }
    // Stopping early can leave words that need a noun after them. "The top of my building" is cut
    // at "the top of your", and this loop shortens it to "the top".
    while (!out.empty() && OneOf(out.back(), {"a", "an", "the", "your", "some", "of"}))
        out.pop_back();
    std::string joined;
    for (const std::string& w : out)
        joined += (joined.empty() ? "" : " ") + w;
    if (joined == "it" || joined == "that" || joined == "this" || joined == "them") return {};
    return joined;
}

void LearnerMessage::ReadHook() {
    struct Trigger {
        std::string_view phrase, pattern;
    };
    // Gives the index after the first occurrence of the lead. It equals the word count when the
    // lead ends the message: Capture copes with that, but code that indexes words directly must
    // check it first.
    const auto after = [this](std::string_view phrase) -> std::optional<std::size_t> {
        if (const auto at = Find(phrase)) return *at + SplitBlanks(phrase).size();
        return std::nullopt;
    };
    const auto set = [this](std::string_view pattern, std::string verb, std::string thing,
                            std::string extra = {}) {
        // Refusing an empty phrase lets the caller go on to its next lead or pattern instead of
        // storing a hook with nothing to ask about.
        if (thing.empty()) return false;
        hook = FollowUpHook{std::string(pattern), std::move(verb), std::move(thing), std::move(extra)};
        return true;
    };

    for (const std::string_view lead :
         {"i don't like", "i do not like", "i dont like", "i hate", "i can't stand"}) {
        if (const auto k = after(lead)) {
            if (set("dislike", lead == "i hate" ? "hate" : "like", Capture(*k, true))) return;
        }
    }
    for (const std::string_view lead : {"i really like", "i really love", "i really enjoy", "i also like",
                                        "i like", "i love", "i enjoy", "i adore"}) {
        const auto k = after(lead);
        if (!k) continue;
        // The last word of the lead is the verb, so "i really love" gives "love". A new lead in
        // this list must also end in its verb.
        const std::string verb(lead.substr(lead.rfind(' ') + 1));
        if (*k < words.size() && words[*k] == "to") {
            if (set("like_to", verb, Capture(*k + 1, true))) return;
        } else if (set("like", verb, Capture(*k, true))) {
            return;
        }
    }
    for (const std::string_view lead : {"i went to", "we went to", "i visited", "we visited", "i was in",
                                        "i traveled to", "i travelled to"}) {
        if (const auto k = after(lead); k && set("went", "", Capture(*k, true))) return;
    }
    for (const std::string_view lead :
         {"i'm going to", "i am going to", "im going to", "we're going to", "we are going to", "i will"}) {
        if (const auto k = after(lead); k && set("going_to", "", Capture(*k, true))) return;
    }
    for (const std::string_view lead : {"i want to", "i'd like to", "i would like to", "i hope to",
                                        "i plan to", "i'd love to", "i would love to"}) {
        if (const auto k = after(lead); k && set("want", "", Capture(*k, true))) return;
    }
    // Must come before the job leads, since "i'm a" also matches "i'm a student" and students have
    // a pattern of their own.
    for (const std::string_view lead : {"i'm a student", "i am a student", "i am student", "i'm student"}) {
        if (Has(lead)) {
            hook = FollowUpHook{"student", "", "student", ""};
            return;
        }
    }
    for (const std::string_view lead :
         {"i'm a", "i am a", "i'm an", "i am an", "i work as a", "i work as an"}) {
        const auto k = after(lead);
        // Only the word right after the article is looked up, so an adjective there is tested in
        // place of the noun.
        if (k && *k < words.size() && lexicon::IsRoleNoun(words[*k]) && set("job", "", words[*k])) return;
    }
    for (const std::string_view lead : {"i work at", "i work in", "i work for"}) {
        if (const auto k = after(lead)) {
            // The preposition is taken from the end of the lead, so extra is "at", "in" or "for".
            if (set("work_at", "", Capture(*k, true), std::string(lead.substr(lead.rfind(' ') + 1)))) return;
        }
    }
    if (const auto k = after("i live in"); k && set("live", "", Capture(*k, true))) return;
    for (const std::string_view lead : {"my favourite", "my favorite"}) {
        const auto k = after(lead);
        // Expects a kind of exactly one word followed by "is" and at least one more word. "My
        // favourite colour is blue" has the kind at word 2 and the phrase from word 4, giving
        // "blue" with extra "colour".
        if (!k || *k + 2 >= words.size() || words[*k + 1] != "is") continue;
        if (set("favourite", "", Capture(*k + 2, true), words[*k])) return;
    }
    if (const auto k = after("i have a"); k && !HasProblem() && set("have", "", Capture(*k, false))) return;
    if (const auto k = after("i have an"); k && !HasProblem() && set("have", "", Capture(*k, false))) return;
    if (const auto k = after("i can"); k && set("can", "", Capture(*k, true))) return;
    if (const auto k = after("i play"); k && set("play", "", Capture(*k, true))) return;
    for (const std::string_view lead : {"i study", "i'm studying", "i am studying", "i studied"}) {
        if (const auto k = after(lead); k && set("study", "", Capture(*k, true))) return;
    }
    for (const std::string_view lead : {"i watched", "i saw", "i read"}) {
        if (Has(lead)) {
            // Nothing is captured, so the fixed "it" stands for whatever was seen or read. The
            // hook is set directly because there is no phrase that could be empty.
            hook = FollowUpHook{"watched", "", "it", ""};
            return;
        }
    }
}

}  // namespace velunora::server
