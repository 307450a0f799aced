/*
 * Finds typical learner mistakes in one English message and rewrites it. Check splits the message
 * into a WordList, Rules::Run applies the rules one after another to that same list, and a fix
 * records a GrammarFinding with the wrong words, the right words and a tip. Because the list is
 * edited in place, a later rule reads the text as the earlier ones left it, so the order of the
 * calls in Run is part of the logic. Correct turns the findings into one corrected message with
 * its tips joined, or into nothing when the text stays the same.
 */
#include "server/tutor/Corrector.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <tuple>

#include "server/glossary/Glossary.h"
#include "server/tutor/GrammarTips.h"
#include "server/tutor/Lexicon.h"
#include "server/tutor/WordList.h"

namespace velunora::server {
namespace {

using namespace lexicon;

// Compares exactly and case-sensitively, so callers pass words from L(), which are lower case, and
// the lists are written in lower case too.
bool OneOf(std::string_view word, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

enum class Person : int { None, First, Second, ThirdSingular, Plural };

// Reads subject pronouns only. "me" or "him" gives None, which lets the rules use this as a test
// for a possible subject as well as for its person.
Person PronounPerson(std::string_view w) {
    if (w == "i") return Person::First;
    if (w == "you") return Person::Second;
    if (OneOf(w, {"he", "she", "it"})) return Person::ThirdSingular;
    if (OneOf(w, {"we", "they"})) return Person::Plural;
    return Person::None;
}

// "i'm" → ("i", "am"); "she's" → ("she", "is"); other words → empty.
std::pair<std::string, std::string> SplitBeContraction(std::string_view w) {
    // An 's is read as "is" whatever follows. Callers test for an empty subject to learn that the
    // word was no contraction. "that" and "there" are returned as subjects too, although
    // PronounPerson gives None for them, so a rule about persons has to check that separately.
    for (const auto& [contraction, subject, be] : {std::tuple{"i'm", "i", "am"},
                                                   {"you're", "you", "are"},
                                                   {"we're", "we", "are"},
                                                   {"they're", "they", "are"},
                                                   {"he's", "he", "is"},
                                                   {"she's", "she", "is"},
                                                   {"it's", "it", "is"},
                                                   {"that's", "that", "is"},
                                                   {"there's", "there", "is"}}) {
        if (w == contraction) return {subject, be};
    }
    return {};
}

// None falls into the default and gives "are" as well, so a caller has to rule out None before it
// trusts the result.
std::string_view BeFor(Person p) {
    switch (p) {
        case Person::First:
            return "am";
        case Person::ThirdSingular:
            return "is";
        default:
            return "are";
    }
}

bool IsBeWord(std::string_view w) {
    return OneOf(w, {"am", "is", "are", "was", "were"});
}

const std::initializer_list<std::string_view> kIrregularPluralNouns = {"people", "children", "men", "women",
                                                                       "feet",   "teeth",    "mice"};

// A noun of any list, singular or plural: used to spot compounds ("two day trip", "car keys").
bool IsNounLike(std::string_view w) {
    const auto singular = [](std::string_view s) {
        return IsCountableNoun(s) || IsThingNoun(s) || IsRoleNoun(s) || IsPlaceNoun(s);
    };
    if (singular(w) || OneOf(w, kIrregularPluralNouns)) return true;
    // The endings are tried independently, because the spelling alone does not tell the singular:
    // "movies" is tested as "movy", "movi" and "movie", and one hit in any noun list is enough.
    if (w.ends_with("ies") && singular(std::string(w.substr(0, w.size() - 3)) + "y")) return true;
    if (w.ends_with("es") && singular(w.substr(0, w.size() - 2))) return true;
    if (w.ends_with("s") && singular(w.substr(0, w.size() - 1))) return true;
    return OneOf(w,
                 {"hand",  "hands",   "keys",    "trip",  "camp",   "party",    "meal",  "news",  "show",
                  "shift", "session", "lecture", "break", "course", "festival", "sale",  "sales", "page",
                  "town",  "screen",  "care",    "decor", "work",   "walk",     "drive", "ride",  "flight"});
}

// A plural noun the glossary knows ("objects") that is not also the -s form of a listed verb.
bool IsPluralNoun(std::string_view w) {
    // The length and "ss" tests drop short words and words such as "glass". The verb test drops
    // forms like "works", which would otherwise make a following verb look like part of a
    // compound. What remains is plural if the glossary leads it back to a different word, as
    // "objects" to "object".
    if (w.size() < 4 || !w.ends_with("s") || w.ends_with("ss") || VerbByThird(w)) return false;
    const std::string lemma = Glossary::Builtin().Lemma(w);
    return !lemma.empty() && lemma != w;
}

// Words a/an never stands before as an article ("the letter a is", "plan a or b").
bool IsFunctionWord(std::string_view w) {
    return OneOf(w, {"is",   "and", "or",   "of",  "in",  "on",  "at",     "to",  "as",    "if",  "it",
                     "i",    "we",  "us",   "a",   "an",  "the", "but",    "so",  "was",   "are", "for",
                     "with", "by",  "from", "not", "lot", "few", "little", "bit", "couple"}) ||
           IsNumberWord(w);
}

const std::initializer_list<std::string_view> kNounModifiers = {
    "english",    "math",    "maths",    "science",    "art",        "music",  "history",  "computer",
    "software",   "civil",   "chemical", "mechanical", "electrical", "taxi",   "bus",      "school",
    "university", "high",    "football", "tennis",     "piano",      "guitar", "language", "web",
    "graphic",    "fashion", "medical",  "dental",     "primary"};

// Already comparative by their form, so a "more" before one of them is surplus. A word missing
// here is simply not corrected after "more".
const std::initializer_list<std::string_view> kComparatives = {
    "better",  "worse",   "bigger",  "smaller", "older",   "younger",   "happier",  "easier",
    "cheaper", "faster",  "slower",  "taller",  "shorter", "longer",    "nicer",    "larger",
    "colder",  "hotter",  "warmer",  "harder",  "busier",  "prettier",  "stronger", "smarter",
    "funnier", "cleaner", "quieter", "richer",  "poorer",  "healthier", "heavier",  "lighter",
    "higher",  "lower",   "closer",  "cooler",  "safer",   "newer"};
// Used twice: to drop a surplus "most", and in Plurals to step over the superlative in "one of the
// best movie".
const std::initializer_list<std::string_view> kSuperlatives = {
    "best",     "worst",    "biggest", "smallest", "oldest",  "youngest", "happiest", "easiest", "cheapest",
    "fastest",  "tallest",  "longest", "nicest",   "largest", "coldest",  "hottest",  "hardest", "strongest",
    "smartest", "funniest", "richest", "highest",  "closest", "safest",   "newest",   "greatest"};

bool IsYear(std::string_view w) {
    // The length and digit tests come before stoi, which throws on text that is not a number. Four
    // digits also cannot overflow an int. "1850" passes these tests and is then refused by the
    // range.
    if (w.size() != 4 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const int year = std::stoi(std::string(w));
    return year >= 1900 && year <= 2099;
}

// Recognises a clock time held in a single word. "7:30" passes by its colon and leading digit;
// "7pm" loses its suffix and "7" is a number word. The size test keeps a bare "am" from counting,
// which matters because it is also a form of be.
bool IsClockWord(std::string_view w) {
    if (OneOf(w, {"noon", "midnight"})) return true;
    if (w.find(':') != std::string_view::npos) return w.front() >= '0' && w.front() <= '9';
    for (const std::string_view suffix : {"am", "pm"}) {
        if (w.size() > 2 && w.ends_with(suffix) && IsNumberWord(w.substr(0, w.size() - 2))) return true;
    }
    return false;
}

// Holds one run of the rules over one message. It edits the caller's WordList through a reference,
// and the caller renders that list afterwards. Run moves the findings out, so an object serves for
// a single run.
class Rules {
  public:
    explicit Rules(WordList& words) : w(words) {}

    std::vector<GrammarFinding> Run() {
        Gender();
        WordChoice();
        WordOrderOfVeryMuch();
        WantThat();
        PrepositionsAfterWords();
        MissingBe();
        Feelings();
        BeWithVerb();
        QuestionOrder();
        PassiveOfIntransitive();
        PerfectWithFinishedTime();
        Age();
        YearsWithoutOld();
        ToBeforeSecondVerb();
        NoToAfterModal();
        WillGoingTo();
        VerbAfterHelper();
        PastForms();
        PastWithTimeMarker();
        Agreement();
        BeAgreement();
        Articles();
        Plurals();
        IrregularPlurals();
        Uncountables();
        Prepositions();
        DurationsAndPartners();
        PresentWithDuration();
        CapitalI();
        return std::move(findings);
    }

  private:
    WordList& w;
    std::vector<GrammarFinding> findings;

    // Many rules ask for the word after the current one without a bounds check, so Lower has to
    // accept an index past the last word. It returns a reference, so a rule that needs a word
    // after editing the list takes a copy first.
    const std::string& L(std::size_t i) const { return w.Lower(i); }

    // Words i..j (inclusive) as they stand now, joined with single blanks, for the tip's example (with
    // "I" as it should be written, whatever the learner typed).
    std::string Span(std::size_t i, std::size_t j) const {
        std::string out;
        // The size test cuts off an end that lies past the last word; the "discuss about" rule,
        // for one, asks for one word more than it has matched. Callers take the wrong phrase
        // before they edit the list and the right one after, with the end index adjusted for
        // inserted or removed words.
        for (std::size_t k = i; k <= j && k < w.Size(); ++k) {
            if (!out.empty()) out += ' ';
            std::string word = w.Text(k);
            if (L(k) == "i" || L(k).starts_with("i'")) word.front() = 'I';
            out += word;
        }
        return out;
    }

    void Add(GrammarError kind, std::string wrong, std::string right, std::string tip) {
        findings.push_back({kind, std::move(wrong), std::move(right), std::move(tip)});
    }

    // The first index after i that is not a frequency adverb, skipping at most two, all adjacent.
    std::size_t SkipAdverbs(std::size_t i) const {
        // Gives back i itself when no adverb stands there, and i + 2 at most. The link between
        // word i and the word before it is not tested here, so callers check that on their own.
        std::size_t j = i;
        for (int n = 0; n < 2 && IsFrequencyAdverb(L(j)) && w.Adjacent(j + 1); ++n)
            ++j;
        return j;
    }

    // ---- he/she for the wrong person; a pronoun repeated right after its noun ----

    void Gender() {
        RepeatedPronoun();
        WrongGenderPronouns();
    }

    void RepeatedPronoun() {
        for (std::size_t i = 0; i + 3 < w.Size(); ++i) {
            if (!(IsPossessive(L(i)) || L(i) == "the") || !w.StartsClause(i) || !w.Adjacent(i + 1)) continue;
            const std::string noun = L(i + 1);
            const std::string pronoun = L(i + 2);
            if (!IsPersonNoun(noun) || !OneOf(pronoun, {"he", "she"})) continue;
            // Blanks and commas may stand before the pronoun, so "my mother, she is" counts too.
            // Other punctuation begins something new and ends the match.
            const std::string between = w.Before(i + 2);
            if (between.find_first_not_of(" ,") != std::string::npos || !w.Adjacent(i + 3)) continue;
            const lexicon::Gender nounGender = PersonGender(noun);
            const lexicon::Gender said = pronoun == "he" ? lexicon::Gender::Male : lexicon::Gender::Female;
            // Taken while the pronoun is still there. For "my mother she is" this is the whole
            // phrase; after Remove the verb moves from i + 3 to i + 2, so the corrected span ends
            // one word earlier: "my mother is".
            const std::string wrong = Span(i, i + 3);
            w.Remove(i + 2);
            const std::string right = Span(i, i + 2);
            // A noun without a gender, such as "friend", agrees with either pronoun, so just the
            // repetition is reported. With a gendered noun and the other pronoun, the finding is
            // filed under PronounGender and carries both tips.
            if (nounGender != lexicon::Gender::None && nounGender != said) {
                const std::string rightPronoun = nounGender == lexicon::Gender::Female ? "she" : "he";
                Add(GrammarError::PronounGender, wrong, right,
                    tips::GenderPronoun(noun, rightPronoun, pronoun) + " " + tips::ExtraPronoun(right));
            } else {
                Add(GrammarError::ExtraPronoun, wrong, right, tips::ExtraPronoun(right));
            }
        }
    }

    // A word that may name a person we know nothing about (a name, or a word we cannot read).
    bool MayBeName(std::size_t i) const {
        const std::string lower = L(i);
        // Days, months and places are sorted out first, because they are capitalised like names
        // but name no person.
        if (IsDay(lower) || IsMonth(lower) || IsNumberWord(lower) || IsKnownPlace(lower)) return false;
        if (PronounPerson(lower) != Person::None || IsPossessive(lower) || IsFunctionWord(lower))
            return false;
        if (w.IsCapitalisedInside(i)) return true;
        // A word the glossary does not know may be a name if it is capitalised, even at the start
        // of a sentence where a capital proves little. In a message without any capitals, as from
        // speech, case says nothing, so being unknown is enough. Erring towards a name is the
        // cautious side: it makes the gender rule hold back.
        const bool unknown = Glossary::Builtin().Lemma(lower).empty();
        const bool capitalised = !w.Text(i).empty() && w.Text(i).front() >= 'A' && w.Text(i).front() <= 'Z';
        return unknown && (capitalised || !w.HasCapitals());
    }

    // "My mother is a doctor. He works ..." — the one person named so far is a woman, so "he" must be
    // "she". Only when exactly one gendered person was mentioned in this or the previous sentence,
    // nobody else was (a neutral person noun or a possible name), and no right pronoun was used yet.
    void WrongGenderPronouns() {
        // State for one walk over the message. A gendered noun sets referent and clears confirmed.
        // unclear is not reset once it is set, so after a second possible person the rule stays
        // quiet to the end of the message. A missed mistake is preferred to a wrong correction.
        lexicon::Gender referent = lexicon::Gender::None;
        std::string referentNoun;
        bool unclear = false, confirmed = false;
        int sentence = 0, referentSentence = -10;
        for (std::size_t i = 0; i < w.Size(); ++i) {
            if (i > 0 && w.StartsSentence(i)) ++sentence;
            std::string lower = L(i);
            if (lower.ends_with("'s")) lower.resize(lower.size() - 2);
            lexicon::Gender nounGender = PersonGender(lower);
            if (nounGender == lexicon::Gender::None && MayBeName(i)) nounGender = NameGender(lower);
            if (nounGender != lexicon::Gender::None) {
                // A second noun of the same gender simply becomes the new referent; a different
                // gender leaves two candidates for later pronouns.
                if (referent != lexicon::Gender::None && nounGender != referent) unclear = true;
                referent = nounGender;
                referentNoun = lower;
                referentSentence = sentence;
                confirmed = false;
                continue;
            }
            const lexicon::Gender said = PronounGender(lower);
            if (said == lexicon::Gender::None) {
                // "My mother is a doctor": a job after is/was names the same person, not a new one.
                const bool predicate =
                    i >= 2 && (OneOf(L(i - 1), {"a", "an"}) || IsPossessive(L(i - 1))) && IsBeWord(L(i - 2));
                // "my friend Reza": the name that follows says who the friend is.
                const bool named = w.Adjacent(i + 1) && NameGender(L(i + 1)) != lexicon::Gender::None;
                if ((IsPersonNoun(lower) && !predicate && !named) || MayBeName(i)) unclear = true;
                continue;
            }
            if (referent == lexicon::Gender::None) continue;
            if (said == referent) {
                confirmed = true;
                continue;
            }
            // After a pronoun that fits the referent, one of the other gender probably means
            // somebody else, so confirmed blocks the change. More than one sentence away, the link
            // to the noun is too weak.
            if (unclear || confirmed || sentence - referentSentence > 1) continue;
            const std::string right = SwapPronoun(i);
            Add(GrammarError::PronounGender, w.Text(i), right,
                tips::GenderPronoun(referentNoun, right, lower));
            w.Replace(i, right);
        }
    }

    static lexicon::Gender PronounGender(std::string_view p) {
        if (OneOf(p, {"he", "him", "his", "himself"})) return lexicon::Gender::Male;
        if (OneOf(p, {"she", "her", "hers", "herself"})) return lexicon::Gender::Female;
        return lexicon::Gender::None;
    }

    // The same pronoun for the other gender; "her" becomes "his" before a noun and "him" otherwise.
    std::string SwapPronoun(std::size_t i) const {
        const std::string p = L(i);
        if (p == "he") return "she";
        if (p == "him" || p == "his") return "her";
        if (p == "himself") return "herself";
        if (p == "she") return "he";
        if (p == "hers") return "his";
        if (p == "herself") return "himself";
        const std::string next = L(i + 1);
        const bool beforeNoun = w.Adjacent(i + 1) && !next.empty() && !IsFunctionWord(next) &&
                                !OneOf(next, {"very", "so", "too", "again", "yesterday", "today", "now",
                                              "that", "about", "up", "back", "a"});
        return beforeNoun ? "his" : "him";
    }

    // ---- word choices ----

    void WordChoice() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            if (!w.Adjacent(i + 1)) continue;
            const std::string a = L(i);
            const std::string b = L(i + 1);
            if (a == "very" && i > 0 && (PronounPerson(L(i - 1)) != Person::None || IsPersonNoun(L(i - 1))) &&
                (VerbByBase(b) || VerbByThird(b) || VerbByPast(b)) &&
                OneOf(VerbBase(b), {"like", "love", "enjoy", "want", "hate", "need", "prefer"})) {
                const std::string wrong = Span(i - 1, i + 1);
                w.Replace(i, "really");
                const std::string right = Span(i - 1, i + 1);
                Add(GrammarError::WordChoice, wrong, right, tips::ReallyNotVery(right));
            } else if (a == "more" && OneOf(b, kComparatives)) {
                // The finding is added before the removal, as both spans are read from the list at
                // its present indexes. After Remove the word at i would already be "better"
                // itself.
                Add(GrammarError::WordChoice, Span(i, i + 1), w.Text(i + 1), tips::DoubleComparative(b));
                w.Remove(i);
            } else if (a == "most" && OneOf(b, kSuperlatives)) {
                Add(GrammarError::WordChoice, Span(i, i + 1), w.Text(i + 1), tips::DoubleSuperlative(b));
                w.Remove(i);
            } else if (OneOf(a, {"discuss", "discusses", "discussed", "discussing"}) && b == "about") {
                const std::string wrong = Span(i, i + 2);
                w.Remove(i + 1);
                Add(GrammarError::WordChoice, wrong, Span(i, i + 2), tips::DiscussNoAbout(Span(i, i + 2)));
            } else if (OneOf(a, {"listen", "listens", "listened", "listening"}) &&
                       OneOf(b, {"music", "me",  "him",  "her", "them",  "us",   "you",  "it",       "the",
                                 "my",    "his", "your", "our", "their", "this", "that", "podcasts", "songs",
                                 "radio", "a",   "some", "pop", "rock",  "jazz", "news"})) {
                const std::string wrong = Span(i, i + 1);
                w.Insert(i + 1, "to");
                Add(GrammarError::WordChoice, wrong, Span(i, i + 2), tips::ListenTo(Span(i, i + 2)));
            } else if (OneOf(a, {"explain", "explains", "explained", "explaining"}) &&
                       OneOf(b, {"me", "him", "her", "us", "them"})) {
                const std::string wrong = Span(i, i + 1);
                w.Insert(i + 1, "to");
                Add(GrammarError::WordChoice, wrong, Span(i, i + 2), tips::ExplainTo(Span(i, i + 2)));
            } else if (OneOf(a, {"say", "says", "said", "saying"}) &&
                       OneOf(b, {"me", "him", "her", "us", "them"})) {
                const std::string wrong = Span(i, i + 1);
                // The replacement keeps the tense of the form that was used: "said me" becomes
                // "told me", "says me" becomes "tells me".
                const std::string_view tell = a == "say"    ? "tell"
                                              : a == "says" ? "tells"
                                              : a == "said" ? "told"
                                                            : "telling";
                w.Replace(i, tell);
                Add(GrammarError::WordChoice, wrong, Span(i, i + 1), tips::TellNotSay(Span(i, i + 1)));
            }
        }
    }

    static std::string VerbBase(std::string_view form) {
        if (const VerbForms* v = VerbByBase(form)) return v->base;
        if (const VerbForms* v = VerbByThird(form)) return v->base;
        if (const VerbForms* v = VerbByPast(form)) return v->base;
        return {};
    }

    // ---- "I am agree", "are you agree?" ----

    static bool IsVerbWithoutBe(std::string_view verb, std::string_view next) {
        if (OneOf(verb, {"agree", "disagree", "know", "understand", "want", "need", "believe", "prefer",
                         "remember", "hope", "love", "hate", "depend"})) {
            return true;
        }
        if (verb == "live") return OneOf(next, {"in", "with", "near", "at"});
        if (verb == "go") return OneOf(next, {"to", "home"});
        if (verb == "come") return next == "from";
        if (verb == "think") return OneOf(next, {"that", "so", "about", "it"});
        return false;
    }

    void BeWithVerb() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            // Both spellings of the subject are brought to the same three values: "i'm" gives
            // subject "i", be "am" and next = i + 1, while "i am" gives the same pair with next =
            // i + 2. The distance of next later tells which of the two was written.
            auto [subject, be] = SplitBeContraction(L(i));
            std::size_t next = i + 1;
            if (subject.empty() && PronounPerson(L(i)) != Person::None &&
                OneOf(L(i + 1), {"am", "is", "are"}) && w.Adjacent(i + 1)) {
                subject = L(i);
                be = L(i + 1);
                next = i + 2;
            }
            const Person person = PronounPerson(subject);
            if (person == Person::None) {
                BeQuestion(i);
                continue;
            }
            const bool negative = L(next) == "not" && w.Adjacent(next);
            const std::size_t verb = negative ? next + 1 : next;
            // A form of be that does not fit its subject is left alone here. BeAgreement runs
            // later and deals with "you is".
            if (!w.Adjacent(verb) || !IsVerbWithoutBe(L(verb), L(verb + 1)) || be != BeFor(person)) continue;
            const std::string wrong = Span(i, verb);
            const bool contracted = next == i + 1;
            const bool third = person == Person::ThirdSingular;
            const std::string verbWord = L(verb);
            // In the negative the helper carries the person, so the verb keeps its base form.
            // "she's not understand" has "not" at i + 1, which becomes "doesn't", and the
            // contraction shrinks to "she". With a separate be, "i am not agree", "not" becomes
            // "don't" and the "am" at i + 1 is removed.
            if (negative) {
                w.Replace(next, third ? "doesn't" : "don't");
                if (contracted) {
                    w.Replace(i, subject);
                } else {
                    w.Remove(i + 1);
                }
            } else {
                // Without "not" the verb itself must carry the -s: "he is agree" becomes "he
                // agrees". VerbByBase is used without a null test, so each verb that
                // IsVerbWithoutBe accepts has to be in the verb list. The verb is replaced before
                // the removal shifts its index.
                if (third) w.Replace(verb, VerbByBase(verbWord)->third);
                if (contracted) {
                    w.Replace(i, subject);
                } else {
                    w.Remove(i + 1);
                }
            }
            // After the edits both spellings have the same length: subject, helper and verb in the
            // negative, subject and verb otherwise.
            const std::size_t end = negative ? i + 2 : i + 1;
            const std::string right = Span(i, end);
            Add(GrammarError::BeWithVerb, wrong, right,
                negative ? tips::NegativeWithDo(verbWord, right) : tips::NoBeBeforeVerb(verbWord, right));
        }
    }

    // "Are you agree?" → "Do you agree?"
    void BeQuestion(std::size_t i) {
        // Must open a clause, since "you are" inside a statement can put the same words in this
        // order by chance. The verb stays as it is, because "do" or "does" carries the person: "is
        // he agree" becomes "does he agree".
        if (!OneOf(L(i), {"am", "is", "are"}) || !w.StartsClause(i) || !w.Adjacent(i + 1) ||
            !w.Adjacent(i + 2)) {
            return;
        }
        const Person person = PronounPerson(L(i + 1));
        if (person == Person::None || L(i) != BeFor(person) || !IsVerbWithoutBe(L(i + 2), L(i + 3))) return;
        const std::string wrong = Span(i, i + 2);
        w.Replace(i, person == Person::ThirdSingular ? "does" : "do");
        const std::string right = Span(i, i + 2);
        Add(GrammarError::BeWithVerb, wrong, right, tips::QuestionWithDo(L(i + 2), right));
    }

    // ---- "I have 20 years old" ----

    void Age() {
        for (std::size_t i = 0; i + 4 < w.Size(); ++i) {
            const std::string have = L(i + 1);
            if (!OneOf(have, {"have", "has", "had"}) || !IsNumberWord(L(i + 2)) ||
                !OneOf(L(i + 3), {"years", "year"}) || L(i + 4) != "old") {
                continue;
            }
            Person person = PronounPerson(L(i));
            // In "my brother has 20 years old" word i is "brother", so a person noun counts as he
            // or she. Other words cannot have an age in this rule and are skipped.
            if (person == Person::None && IsPersonNoun(L(i))) person = Person::ThirdSingular;
            if (person == Person::None) continue;
            std::string_view be = BeFor(person);
            // The past is kept: "had" gives "was" or "were", not a present form.
            if (have == "had")
                be = (person == Person::First || person == Person::ThirdSingular) ? "was" : "were";
            const std::string wrong = Span(i, i + 4);
            w.Replace(i + 1, be);
            const std::string right = Span(i, i + 4);
            Add(GrammarError::Age, wrong, right, tips::AgeWithBe(right));
        }
    }

    // "I am 25 years" → "I am 25 years old", when the sentence ends there.
    void YearsWithoutOld() {
        for (std::size_t i = 0; i + 3 < w.Size(); ++i) {
            auto [subject, be] = SplitBeContraction(L(i));
            std::size_t n = i + 1;
            if (subject.empty() && IsBeWord(L(i + 1)) && w.Adjacent(i + 1)) {
                subject = L(i);
                n = i + 2;
            }
            // "it" is left out because "it is 5 years" measures a time and needs no "old".
            const bool person = PronounPerson(subject) != Person::None && subject != "it";
            if (!person || !IsNumberWord(L(n)) || !OneOf(L(n + 1), {"years", "year"}) || !w.Adjacent(n) ||
                !w.Adjacent(n + 1)) {
                continue;
            }
            const bool ends = n + 2 >= w.Size() || !w.Adjacent(n + 2) || L(n + 2) == "and";
            if (!ends) continue;
            const std::string wrong = Span(i, n + 1);
            w.InsertAfter(n + 1, "old");
            const std::string right = Span(i, n + 2);
            Add(GrammarError::Age, wrong, right, tips::YearsOld(right));
        }
    }

    // ---- the verb after did/does/don't, a modal, or "to" ----

    static bool IsDoHelper(std::string_view h) {
        return OneOf(h, {"do", "does", "did", "don't", "doesn't", "didn't"});
    }
    static bool IsModalHelper(std::string_view h) {
        // The contractions with 'll are included, so "he'll goes" is treated like "he will goes".
        return IsModal(h) ||
               OneOf(h, {"can't", "cannot", "couldn't", "won't", "wouldn't", "shouldn't", "mustn't", "i'll",
                         "you'll", "he'll", "she'll", "we'll", "they'll", "it'll"});
    }

    void VerbAfterHelper() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            const std::string helper = L(i);
            const bool toHelper = helper == "to";
            if (!toHelper && !IsDoHelper(helper) && !IsModalHelper(helper)) continue;
            // "in May we went", "the will of": a preposition or article before means no helper here.
            if (i > 0 && OneOf(L(i - 1), {"in", "on", "at", "of", "since", "until", "last", "next", "this",
                                          "the", "a", "early", "late", "every"})) {
                continue;
            }
            std::size_t j = i + 1;
            // Steps from the helper to the verb over an optional "not" and an optional subject.
            // "did you went" has the helper at 0, "you" at 1 and the verb at 2, so the verb
            // becomes "go" and the quoted phrase is "did you went".
            if (L(j) == "not" && w.Adjacent(j)) ++j;
            const bool inverted = !toHelper && PronounPerson(L(j)) != Person::None && w.Adjacent(j);
            if (inverted) ++j;
            if (!w.Adjacent(j)) continue;
            // A bare "do"/"does"/"did" is the helper only with a subject next to it ("did you", "he does").
            if (OneOf(helper, {"do", "does", "did"}) && !inverted &&
                !(i > 0 && (PronounPerson(L(i - 1)) != Person::None || IsPersonNoun(L(i - 1))))) {
                continue;
            }
            const std::string form = L(j);
            const VerbForms* verb = nullptr;
            // Invented pasts such as "goed" are corrected after any helper. Real pasts count if
            // they differ from the base, which leaves "did put" alone. After "to" the test is
            // stricter, because a preposition can stand there: regular pasts and -s forms may be
            // adjectives or nouns, so those are passed over.
            if (const VerbForms* wrongPast = VerbByWrongPast(form)) {
                verb = wrongPast;
            } else if (const VerbForms* past = VerbByPast(form); past && past->past != past->base) {
                if (!toHelper || (past->irregular && past->pastOnlyVerb)) verb = past;
            } else if (const VerbForms* third = VerbByThird(form); third && !toHelper) {
                verb = third;
            }
            if (!verb) continue;
            const std::string wrong = Span(i, j);
            w.Replace(j, verb->base);
            const std::string right = Span(i, j);
            Add(GrammarError::VerbAfterHelper, wrong, right, tips::BaseAfter(w.Text(i), right));
        }
    }

    // ---- "I am boring" (bored), "interesting in" ----

    void Feelings() {
        static constexpr std::pair<const char*, const char*> kFeelings[] = {{"boring", "bored"},
                                                                            {"interesting", "interested"},
                                                                            {"exciting", "excited"},
                                                                            {"tiring", "tired"},
                                                                            {"confusing", "confused"},
                                                                            {"annoying", "annoyed"},
                                                                            {"embarrassing", "embarrassed"},
                                                                            {"frightening", "frightened"},
                                                                            {"surprising", "surprised"},
                                                                            {"disappointing", "disappointed"},
                                                                            {"worrying", "worried"},
                                                                            {"relaxing", "relaxed"},
                                                                            {"exhausting", "exhausted"},
                                                                            {"shocking", "shocked"},
                                                                            {"terrifying", "terrified"}};
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            // Finds subject and be as one word or two and sets k to the word after them. A single
            // degree word is stepped over, so in "i am very boring" k moves from 2 to 3, and
            // "very" stays in the quoted phrase.
            auto [subject, be] = SplitBeContraction(L(i));
            std::size_t k = i + 1;
            if (subject.empty() && w.Adjacent(i + 1) && IsBeWord(L(i + 1))) {
                subject = L(i);
                k = i + 2;
            }
            if (subject.empty()) continue;
            if (OneOf(L(k), {"very", "so", "really", "too", "quite"}) && w.Adjacent(k + 1)) ++k;
            if (!w.Adjacent(k)) continue;
            const std::string adjective = L(k);
            const char* feeling = nullptr;
            for (const auto& [ing, ed] : kFeelings) {
                if (adjective == ing) feeling = ed;
            }
            if (!feeling) continue;
            const std::string& next = L(k + 1);
            // Only about oneself ("I am boring" is nearly always "bored"), or where -ing cannot stand:
            // "interesting in music". "He is boring" and "an interesting film" are fine.
            const bool self = OneOf(subject, {"i", "we"}) &&
                              (k + 1 >= w.Size() || !w.Adjacent(k + 1) ||
                               OneOf(next, {"in", "about", "with", "at", "of", "because", "when", "today",
                                            "now", "and", "so", "here", "there", "all", "too"}));
            // "interesting in" is wrong for every subject, so this test does not ask who is
            // described.
            const bool interestedIn = adjective == "interesting" && next == "in" && w.Adjacent(k + 1);
            if (!self && !interestedIn) continue;
            const std::string wrong = Span(i, k);
            w.Replace(k, feeling);
            const std::string right = Span(i, k);
            Add(GrammarError::WordChoice, wrong, right, tips::EdForFeelings(right));
        }
    }

    // ---- "I want go" → "I want to go"; "can to swim" → "can swim"; "will going to" ----

    // Verbs that are hardly ever nouns, so that "want" + one of them is surely two verbs.
    static bool IsPlainVerb(std::string_view v) {
        return OneOf(v, {"go",    "come",   "eat",   "buy",   "see",  "learn",    "travel",     "sleep",
                         "speak", "become", "live",  "know",  "meet", "be",       "have",       "get",
                         "make",  "take",   "find",  "leave", "stay", "start",    "swim",       "play",
                         "read",  "write",  "drive", "dance", "sing", "improve",  "talk",       "say",
                         "tell",  "ask",    "give",  "bring", "pay",  "send",     "understand", "move",
                         "marry", "visit",  "watch", "study", "cook", "continue", "finish",     "work"});
    }

    void ToBeforeSecondVerb() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            const std::string first = L(i);
            const bool wants =
                OneOf(first, {"want", "wants", "wanted", "need", "needs", "needed", "decide", "decided",
                              "hope", "hoped", "plan", "planned", "forget", "forgot", "would", "i'd"});
            // "like" + verb only right after its subject: "it looks like rain" has no subject there.
            const bool likes =
                OneOf(first, {"like", "likes", "love", "loves", "hate", "hates", "prefer", "prefers"}) &&
                i > 0 && w.Adjacent(i) && (PronounPerson(L(i - 1)) != Person::None || IsPersonNoun(L(i - 1)));
            std::size_t v = i + 1;
            // "would" and "i'd" take this path although "would" is also in the list above, since
            // the "to" belongs after "like". For "would like go" v moves to index i + 2. When the
            // loop later reaches "like", its next word is already "to", so the phrase is not
            // corrected twice.
            if (OneOf(first, {"would", "i'd"})) {  // "would like go"
                if (L(v) != "like" || !w.Adjacent(v)) continue;
                ++v;
            } else if (!wants && !likes) {
                continue;
            }
            if (!w.Adjacent(v) || !IsPlainVerb(L(v))) continue;
            // "I need work" and "I want work" mean the noun; "work" takes "to" only after like/love/hate.
            if (L(v) == "work" && !likes) continue;
            const std::string wrong = Span(i, v);
            // The word before the gap is the one that asks for "to". That is "like" in "would like
            // go", where i points at "would", so the tip cannot take the word at i. Inserting at v
            // pushes the second verb to v + 1.
            const std::string verbWord = w.Text(v - 1);
            w.Insert(v, "to");
            const std::string right = Span(i, v + 1);
            Add(GrammarError::VerbAfterHelper, wrong, right, tips::ToBeforeVerb(verbWord, right));
        }
    }

    void NoToAfterModal() {
        for (std::size_t i = 0; i + 2 < w.Size(); ++i) {
            if (!IsModalHelper(L(i)) || L(i + 1) != "to" || !w.Adjacent(i + 1) || !w.Adjacent(i + 2))
                continue;
            // The third word must be a base verb, as in "can to swim". Removing "to" brings the
            // verb to i + 1, which is why the corrected span is one word shorter.
            if (!VerbByBase(L(i + 2))) continue;
            const std::string wrong = Span(i, i + 2);
            w.Remove(i + 1);
            const std::string right = Span(i, i + 1);
            Add(GrammarError::VerbAfterHelper, wrong, right, tips::NoToAfterModal(w.Text(i), right));
        }
    }

    void WillGoingTo() {
        for (std::size_t i = 0; i + 3 < w.Size(); ++i) {
            // The four words must stand in this order. "i will going to travel" becomes "i am
            // going to travel", so "going to" is kept as the future form and just the helper
            // changes.
            const Person person = PronounPerson(L(i));
            if (person == Person::None || L(i + 1) != "will" || L(i + 2) != "going" || L(i + 3) != "to")
                continue;
            if (!w.Adjacent(i + 1) || !w.Adjacent(i + 2) || !w.Adjacent(i + 3)) continue;
            const std::string wrong = Span(i, i + 3);
            w.Replace(i + 1, BeFor(person));
            const std::string right = Span(i, i + 3);
            Add(GrammarError::VerbAfterHelper, wrong, right, tips::BeGoingTo(right));
        }
    }

    // ---- "yesterday I go" → "yesterday I went" ----

    void PastWithTimeMarker() {
        std::size_t start = 0;
        while (start < w.Size()) {
            // end begins one past start, so each round takes in at least one word and the loop
            // ends even if a sentence is a single word. The range is half open: end is the first
            // word of the next sentence.
            std::size_t end = start + 1;
            while (end < w.Size() && !w.StartsSentence(end))
                ++end;
            PastInSentence(start, end);
            start = end;
        }
    }

    // The words of the sentence [start, end) that say it happened in the past ("yesterday",
    // "last week", "two days ago"), or "" when it holds none or also speaks of now or the future.
    std::string PastMarker(std::size_t start, std::size_t end) const {
        std::string marker;
        for (std::size_t i = start; i < end; ++i) {
            const std::string& x = L(i);
            if (OneOf(x, {"every", "usually", "always", "often", "now", "today", "tomorrow", "sometimes",
                          "never", "will", "next", "going", "tonight", "currently", "since", "when", "if"}) ||
                x.ends_with("'ll")) {
                return {};
            }
            if (x == "yesterday") marker = "yesterday";
            // The look ahead stops at end, so a "last" that closes one sentence is not joined to
            // the first word of the next. Of several markers the latest is kept.
            if (x == "last" && i + 1 < end &&
                (OneOf(L(i + 1), {"night", "week", "weekend", "month", "year", "summer", "winter", "spring",
                                  "autumn", "time"}) ||
                 IsDay(L(i + 1)))) {
                marker = "last " + L(i + 1);
            }
            if (x == "ago" && i > start) marker = L(i - 1) + " ago";
        }
        return marker;
    }

    void PastInSentence(std::size_t start, std::size_t end) {
        const std::string marker = PastMarker(start, end);
        if (marker.empty()) return;
        // A subject opens a clause, or follows the time words themselves ("last week my brother …").
        const auto opens = [this](std::size_t i) {
            return w.StartsClause(i) ||
                   OneOf(L(i - 1), {"yesterday", "ago", "night", "week", "weekend", "month", "year", "summer",
                                    "winter", "spring", "autumn", "time"}) ||
                   IsDay(L(i - 1));
        };
        for (std::size_t i = start; i + 1 < end; ++i) {
            std::size_t subjectEnd = i;
            const Person person = PronounPerson(L(i));
            if (person == Person::None) {
                if (!((IsPossessive(L(i)) || L(i) == "the") && opens(i) && IsPersonNoun(L(i + 1)) &&
                      w.Adjacent(i + 1))) {
                    continue;
                }
                subjectEnd = i + 1;
            } else if (i > 0 &&
                       (IsDoHelper(L(i - 1)) || IsModalHelper(L(i - 1)) || AllowsPlainVerb(L(i - 1)))) {
                continue;  // "did you go", "let him go"
            } else if ((L(i) == "you" || L(i) == "it") && !opens(i)) {
                continue;
            }
            const std::size_t v = subjectEnd + 1;
            if (v >= end || !w.Adjacent(v)) continue;
            const std::string verb = L(v);
            std::string past;
            if (verb == "am" || verb == "is") {
                past = "was";
            } else if (verb == "are") {
                past = "were";
            } else if (const VerbForms* f = VerbByBase(verb); f && f->past != f->base && verb != "have") {
                past = f->past;
            } else if (const VerbForms* t = VerbByThird(verb); t && t->past != t->base) {
                past = t->past;
            } else if (verb == "have" || verb == "has") {
                // "I have a car" may stay true today; only "have" + a meal or an event is past for sure.
                if (!OneOf(L(v + 1), {"breakfast", "lunch", "dinner", "a", "an", "fun"})) continue;
                past = "had";
            } else {
                continue;
            }
            const std::string wrong = Span(i, v);
            w.Replace(v, past);
            const std::string right = Span(i, v);
            Add(GrammarError::PastForm, wrong, right, tips::PastWithMarker(marker, right));
            return;  // the first verb of the sentence; later ones are often right ("… and now I am")
        }
    }

    // ---- "goed", "have went" ----

    // Word i follows have/has/had or a contraction of it, perhaps with adverbs between ("have never ...").
    bool AfterHave(std::size_t i) const {
        // Walks back over at most three words and stops at punctuation. For "have never really
        // went" it reads "really", then "never", then "have", so two adverbs may stand between.
        // Any other word in the way ends the search with false.
        std::size_t k = i;
        for (int n = 0; n < 3 && k > 0 && w.Adjacent(k); ++n) {
            const std::string prev = L(k - 1);
            if (OneOf(prev, {"have", "has", "had", "haven't", "hasn't", "hadn't", "i've", "you've", "we've",
                             "they've", "i'd", "you'd", "he'd", "she'd", "we'd", "they'd"})) {
                return true;
            }
            if (!OneOf(prev, {"already", "just", "never", "ever", "not", "recently", "also", "finally",
                              "always", "really"})) {
                return false;
            }
            --k;
        }
        return false;
    }

    void PastForms() {
        for (std::size_t i = 0; i < w.Size(); ++i) {
            const std::string form = L(i);
            const bool perfect = AfterHave(i);
            if (const VerbForms* verb = VerbByWrongPast(form)) {
                const std::string right = perfect ? verb->participle : verb->past;
                w.Replace(i, right);
                if (perfect) {
                    Add(GrammarError::Participle, form, right, tips::Participle(Span(i - 1, i)));
                } else {
                    Add(GrammarError::PastForm, form, right,
                        tips::IrregularPast(verb->base, verb->past, form));
                }
            } else if (const VerbForms* past = VerbByPast(form);
                       perfect && past && past->irregular && past->past != past->participle) {
                const std::string wrong = Span(i - 1, i);
                w.Replace(i, past->participle);
                Add(GrammarError::Participle, wrong, Span(i - 1, i), tips::Participle(Span(i - 1, i)));
            }
        }
    }

    // ---- subject and verb agreement ----

    // Words before he/she after which the plain verb is right: questions, "let him", "make her".
    static bool AllowsPlainVerb(std::string_view prev) {
        return IsDoHelper(prev) || IsModalHelper(prev) ||
               OneOf(prev, {"let", "make", "made", "help", "helped", "watch", "saw", "see", "heard", "hear",
                            "let's", "not", "why", "did", "where", "how", "what", "when"});
    }

    // End index of a third-person singular subject starting at i.
    std::optional<std::size_t> SingularSubjectEnd(std::size_t i) const {
        const std::string s = L(i);
        // "my mother and my father live", "he and she go": a second subject joined by and/or.
        if (i > 0 && OneOf(L(i - 1), {"and", "or", "nor"})) return std::nullopt;
        if (OneOf(s, {"he", "she"})) {
            if (i > 0 && AllowsPlainVerb(L(i - 1))) return std::nullopt;
            return i;
        }
        // The remaining subjects can also be objects or stand after a preposition, so they must
        // open a clause. The value returned is the last word of the subject: i for "everyone", i +
        // 1 for "my brother".
        if (!w.StartsClause(i)) return std::nullopt;
        if (OneOf(s, {"it", "everyone", "everybody", "someone", "somebody", "nobody"})) return i;
        if ((IsPossessive(s) || s == "the") && w.Adjacent(i + 1) && IsPersonNoun(L(i + 1))) return i + 1;
        return std::nullopt;
    }

    // End index of a plural or I/you subject starting at i.
    std::optional<std::size_t> PluralSubjectEnd(std::size_t i) const {
        const std::string s = L(i);
        if (OneOf(s, {"i", "we", "they"})) {
            // A shorter test than for he and she: after "when" or "why" a plural subject takes the
            // plain verb anyway, so an -s there is still a mistake.
            if (i > 0 && (IsModalHelper(L(i - 1)) || IsDoHelper(L(i - 1)))) return std::nullopt;
            return i;
        }
        if (!w.StartsClause(i)) return std::nullopt;
        if (s == "you") return i;
        if ((IsPossessive(s) || s == "the") && w.Adjacent(i + 1) &&
            OneOf(L(i + 1), {"parents", "friends", "brothers", "sisters", "children", "kids", "students",
                             "teachers", "people", "cousins", "colleagues", "classmates"})) {
            return i + 1;
        }
        return std::nullopt;
    }

    void Agreement() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            if (const auto end = SingularSubjectEnd(i)) {
                AgreeSingular(i, *end);
            } else if (const auto pluralEnd = PluralSubjectEnd(i)) {
                AgreePlural(i, *pluralEnd);
            }
        }
    }

    void AgreeSingular(std::size_t start, std::size_t end) {
        // The verb is looked for behind up to two adverbs: in "he always go" the subject ends at 0
        // and j is 2. Both links are tested, subject to next word and adverb to verb, so the
        // phrase is not read across a comma.
        const std::size_t j = SkipAdverbs(end + 1);
        if (!w.Adjacent(end + 1) || !w.Adjacent(j)) return;
        const std::string verb = L(j);
        const std::string subject = Span(start, end);
        const std::string wrong = Span(start, j);
        // "don't" and "do not" are handled before the verb table, since in both the helper changes
        // and the main verb stays plain. "he do not" becomes "he does not" with "not" untouched. A
        // plain "do" as main verb goes on to the table below.
        if (verb == "don't" || (verb == "do" && L(j + 1) == "not" && w.Adjacent(j + 1))) {
            const std::string_view right = verb == "don't" ? "doesn't" : "does";
            w.Replace(j, right);
            Add(GrammarError::Agreement, wrong, Span(start, j),
                tips::DoesNotDo(subject, verb, right, Span(start, j)));
            return;
        }
        const VerbForms* forms = VerbByBase(verb);
        // Where past and base look alike, "he put it there" may be a correct past, so nothing can
        // be concluded from the missing -s.
        if (!forms || forms->past == forms->base || forms->third == verb) return;
        w.Replace(j, forms->third);
        const std::string right = Span(start, j);
        Add(GrammarError::Agreement, wrong, right,
            verb == "have" ? tips::HasNotHave(subject, right) : tips::ThirdPersonS(subject, right));
    }

    void AgreePlural(std::size_t start, std::size_t end) {
        const std::size_t j = SkipAdverbs(end + 1);
        if (!w.Adjacent(end + 1) || !w.Adjacent(j)) return;
        const std::string verb = L(j);
        const std::string subject = Span(start, end);
        const std::string wrong = Span(start, j);
        // Mirror of the singular case: "they doesn't" becomes "they don't", and "does" changes
        // only with a "not" right behind it. "they does" as a main verb is left to the table
        // look-up.
        if (verb == "doesn't" || (verb == "does" && L(j + 1) == "not" && w.Adjacent(j + 1))) {
            const std::string_view right = verb == "doesn't" ? "don't" : "do";
            w.Replace(j, right);
            Add(GrammarError::Agreement, wrong, Span(start, j),
                tips::DoesNotDo(subject, verb, right, Span(start, j)));
            return;
        }
        const VerbForms* forms = VerbByThird(verb);
        // A verb whose two forms are the same offers nothing to correct and would produce a
        // finding without a change.
        if (!forms || forms->third == forms->base) return;
        w.Replace(j, forms->base);
        const std::string right = Span(start, j);
        Add(GrammarError::Agreement, wrong, right,
            verb == "has" ? tips::HaveNotHas(subject, right) : tips::NoThirdPersonS(subject, right));
    }

    // ---- am / is / are ----

    void BeAgreement() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            if (!w.Adjacent(i + 1)) continue;
            const std::string s = L(i);
            const std::string be = L(i + 1);
            if (!IsBeWord(be)) continue;
            std::string_view right;
            // "was" and "were" after "i" are left alone, since "if i were" is right. For the
            // plural subjects the tense is kept: "we was" becomes "we were", "we is" becomes "we
            // are".
            if (s == "i" && OneOf(be, {"is", "are"})) {
                right = "am";
            } else if ((OneOf(s, {"we", "they"}) || (s == "you" && w.StartsClause(i))) &&
                       OneOf(be, {"is", "am", "was"})) {
                right = be == "was" ? "were" : "are";
            } else if ((OneOf(s, {"he", "she"}) || (s == "it" && w.StartsClause(i))) &&
                       OneOf(be, {"are", "am"})) {
                right = "is";
            } else if (OneOf(s, {"people", "children", "men", "women"}) && OneOf(be, {"is", "was"}) &&
                       !(i > 0 && OneOf(L(i - 1), {"with", "for", "of", "to", "about", "from", "among", "by",
                                                   "like", "between", "meeting", "helping", "teaching"}))) {
                right = be == "was" ? "were" : "are";
            } else if (s == "there" && OneOf(be, {"is", "was"}) && w.Adjacent(i + 2) &&
                       (IsPluralNumber(L(i + 2)) || OneOf(L(i + 2), {"many", "several"}))) {
                right = be == "was" ? "were" : "are";
            }
            if (right.empty()) continue;
            const std::string wrong = Span(i, i + 1);
            w.Replace(i + 1, right);
            Add(GrammarError::BeAgreement, wrong, Span(i, i + 1),
                tips::BeForm(w.Text(i), right, Span(i, i + 1)));
        }
    }

    // ---- articles ----

    // Index of the noun of "[very] [adjective|modifier] noun" starting at k when that noun satisfies
    // isNoun, stands alone (no compound, no name after it) and no article is there; 0 otherwise.
    template <typename Pred>
    std::size_t BareNoun(std::size_t k, bool needAdjective, Pred isNoun) const {
        // Walks from k over an optional "very", an adjective or modifier, to the noun. For "very
        // good idea" n ends at k + 2. An article at k is neither adjective nor noun, so the
        // function returns 0 and no second article is added. Using 0 for "none" works because
        // callers pass a k of at least 1.
        std::size_t n = k;
        if (OneOf(L(n), {"very", "really"}) && w.Adjacent(n + 1)) ++n;
        bool adjective = false;
        if ((IsAdjective(L(n)) || OneOf(L(n), kNounModifiers)) && w.Adjacent(n + 1) && isNoun(L(n + 1))) {
            ++n;
            adjective = true;
        }
        if (needAdjective && !adjective) return 0;
        if (n > k && !adjective) return 0;  // "very" without an adjective
        if (!w.Adjacent(n) || !isNoun(L(n))) return 0;
        const std::string after = L(n + 1);
        if (w.Adjacent(n + 1) &&
            (IsNounLike(after) || w.IsCapitalisedInside(n + 1) || after.starts_with("'"))) {
            return 0;
        }
        return n;
    }

    void InsertArticle(std::size_t start, std::size_t at, std::size_t noun) {
        // start is where the quoted phrase begins, at is where the article goes, and noun is the
        // last word. For "have old car" these are i, i + 1 and i + 2. The wrong phrase and the
        // noun are copied first, because the insertion moves the noun to noun + 1.
        const std::string wrong = Span(start, noun);
        const std::string nounWord = L(noun);
        // The article must suit the word directly after it, not the noun: "old car" takes "an"
        // although "car" alone would take "a".
        w.Insert(at, Article(L(at)));
        const std::string right = Span(start, noun + 1);
        Add(GrammarError::Article, wrong, right, tips::MissingArticle(nounWord, Span(at, noun + 1)));
    }

    void Articles() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            const std::string s = L(i);
            auto [subject, be] = SplitBeContraction(s);
            // "I am student", "he is doctor", "I'm teacher"
            std::size_t k = 0;
            // "there" and "that" are left to the later patterns, which have their own conditions.
            // "are" counts only after "you", because with "we" or "they" a bare role noun lacks a
            // plural and not an article.
            if (!subject.empty() && subject != "there" && subject != "that") {
                k = i + 1;
            } else if (OneOf(s, {"am", "is", "was"}) || (s == "are" && L(i - 1) == "you")) {
                k = i + 1;
            }
            if (k > 0 && w.Adjacent(k)) {
                if (const std::size_t noun = BareNoun(k, false, IsRoleNoun); noun > 0) {
                    InsertArticle(i, k, noun);
                    continue;
                }
            }
            // "It is good idea", "that's great idea"
            const bool itIs = (OneOf(s, {"it", "this", "that", "he", "she"}) &&
                               OneOf(L(i + 1), {"is", "was"}) && w.Adjacent(i + 1)) ||
                              OneOf(s, {"it's", "that's", "he's", "she's"});
            if (itIs) {
                // With a contraction the noun phrase starts one word after i, otherwise two. The
                // call below demands an adjective: "it is good idea" surely lacks an article,
                // while a bare noun after "it is" can be right, as in "it is chicken".
                const std::size_t at = s.find('\'') != std::string::npos ? i + 1 : i + 2;
                const auto anyNoun = [](std::string_view n) {
                    return IsCountableNoun(n) || IsThingNoun(n) || IsRoleNoun(n) || IsPlaceNoun(n);
                };
                if (w.Adjacent(at)) {
                    if (const std::size_t noun = BareNoun(at, true, anyNoun); noun > 0) {
                        InsertArticle(i, at, noun);
                        continue;
                    }
                }
            }
            // "I have car", "I need doctor"
            if (OneOf(s,
                      {"have", "has", "had", "want", "wants", "wanted", "need", "needs", "needed", "buy",
                       "buys", "bought", "own", "owns", "rent", "rents", "rented", "borrow", "borrowed"}) &&
                w.Adjacent(i + 1)) {
                if (const std::size_t noun = BareNoun(i + 1, false, IsThingNoun); noun > 0) {
                    InsertArticle(i, i + 1, noun);
                    continue;
                }
            }
            // "there is problem", "there's park near here"
            const bool thereIs =
                (s == "there" && OneOf(L(i + 1), {"is", "was"}) && w.Adjacent(i + 1)) || s == "there's";
            if (thereIs) {
                const std::size_t at = s == "there's" ? i + 1 : i + 2;
                const auto placeOrThing = [](std::string_view n) { return IsPlaceNoun(n) || IsThingNoun(n); };
                if (w.Adjacent(at)) {
                    if (const std::size_t noun = BareNoun(at, false, placeOrThing); noun > 0) {
                        InsertArticle(i, at, noun);
                        continue;
                    }
                }
            }
            // Reached when no article was inserted at this word, since the branches above continue
            // the loop after a fix.
            ArticleSound(i);
        }
    }

    // "a apple" → "an apple", "an car" → "a car".
    void ArticleSound(std::size_t i) {
        const std::string article = L(i);
        if ((article != "a" && article != "an") || !w.Adjacent(i + 1)) return;
        const std::string next = L(i + 1);
        const std::string written = w.Text(i + 1);
        // A single letter or a function word after "a" means that the "a" is a letter or label, as
        // in "plan a or b". Words that begin with a digit have no spelling to judge by.
        if (next.size() < 2 || IsFunctionWord(next) || !(next.front() >= 'a' && next.front() <= 'z')) return;
        // Acronyms are read letter by letter ("an MS-DOS", "a UFO"): their article follows no spelling rule.
        const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
        if (written.size() >= 2 && upper(written[0]) && upper(written[1])) return;
        const bool vowel = StartsWithVowelSound(next);
        if (article == "a" && vowel) {
            const std::string wrong = Span(i, i + 1);
            w.Replace(i, "an");
            Add(GrammarError::Article, wrong, Span(i, i + 1), tips::AnBeforeVowel(Span(i, i + 1)));
        } else if (article == "an" && !vowel && next.front() != 'h') {
            const std::string wrong = Span(i, i + 1);
            w.Replace(i, "a");
            Add(GrammarError::Article, wrong, Span(i, i + 1), tips::ABeforeConsonant(Span(i, i + 1)));
        }
    }

    // ---- plurals after numbers and quantities ----

    static bool IsStrictCountable(std::string_view n) {
        // Nouns that are hardly ever used as a mass. "a lot of" also takes uncountable nouns, so
        // "a lot of chicken" must stay, while "a lot of book" can only lack its plural.
        return IsPersonNoun(n) ||
               OneOf(n, {"book",       "car",      "house",   "question", "problem",  "idea",
                         "thing",      "place",    "country", "city",     "movie",    "film",
                         "song",       "game",     "photo",   "picture",  "language", "word",
                         "mistake",    "animal",   "tree",    "flower",   "shop",     "store",
                         "restaurant", "building", "hobby",   "trip",     "student"});
    }

    void Plurals() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            const std::string q = L(i);
            bool strict = false;
            if (IsPluralNumber(q)) {
                // A year is no quantity, and after "a" the number belongs to a compound such as "a
                // ten minute walk", where the singular is right.
                if (IsYear(q) || (i > 0 && OneOf(L(i - 1), {"a", "an"}))) continue;
            } else if (q == "of" && i > 0 && (OneOf(L(i - 1), {"lot", "lots"}))) {
                strict = true;
            } else if (q == "of" && i > 0 && L(i - 1) == "one") {
                strict = true;
            } else if (!OneOf(q,
                              {"many", "several", "few", "both", "these", "those", "various", "numerous"})) {
                continue;
            }
            std::size_t k = i + 1;
            // "one of my friend" has "of" at i, so the possessive is stepped over first and the
            // noun is found at i + 2. The loop below then skips up to two adjectives or
            // superlatives, as in "one of the best movie".
            if (q == "of" && w.Adjacent(k) && (IsPossessive(L(k)) || L(k) == "the")) ++k;
            for (int n = 0; n < 2 && w.Adjacent(k) &&
                            (IsAdjective(L(k)) || OneOf(L(k), kSuperlatives) || L(k) == "most");
                 ++n) {
                ++k;
            }
            if (!w.Adjacent(k) || k == i) continue;
            const std::string noun = L(k);
            if (!(strict ? IsStrictCountable(noun) : IsCountableNoun(noun))) continue;
            if (w.Adjacent(k + 1) &&
                (IsNounLike(L(k + 1)) || IsPluralNoun(L(k + 1)) || L(k + 1).starts_with("'"))) {
                continue;  // "two day trip", "many tree objects": the noun is part of a compound
            }
            const std::string wrong = Span(i, k);
            w.Replace(k, Plural(noun));
            const std::string right = Span(i, k);
            // The quoted phrase starts at "of", but the tip names the full quantity, "one of" or
            // "lot of", by taking in the word before it.
            Add(GrammarError::Plural, wrong, right,
                tips::PluralAfter(q == "of" ? Span(i - 1, i) : w.Text(i), right));
        }
    }

    void IrregularPlurals() {
        static constexpr std::tuple<const char*, const char*, const char*> kWrong[] = {
            {"childs", "child", "children"}, {"childrens", "child", "children"},
            {"mans", "man", "men"},          {"womans", "woman", "women"},
            {"mens", "man", "men"},          {"womens", "woman", "women"},
            {"foots", "foot", "feet"},       {"tooths", "tooth", "teeth"},
            {"knifes", "knife", "knives"},   {"wifes", "wife", "wives"},
            {"lifes", "life", "lives"},      {"leafs", "leaf", "leaves"},
            {"fishs", "fish", "fish"},       {"sheeps", "sheep", "sheep"},
            {"gooses", "goose", "geese"}};
        for (std::size_t i = 0; i < w.Size(); ++i) {
            // "the peoples of Asia" are nations; "many peoples" are just people.
            if (L(i) == "peoples" && !(i > 0 && OneOf(L(i - 1), {"the", "all"}))) {
                w.Replace(i, "people");
                Add(GrammarError::Plural, "peoples", "people", tips::IrregularPlural("person", "people"));
                continue;
            }
            // Each row holds the wrong form, the singular and the right plural. The singular is
            // needed just for the tip. The loop stops after a hit, so a word is corrected and
            // reported once.
            for (const auto& [wrong, singular, right] : kWrong) {
                if (L(i) != wrong) continue;
                w.Replace(i, right);
                Add(GrammarError::Plural, wrong, right, tips::IrregularPlural(singular, right));
                break;
            }
        }
    }

    // ---- "since 5 years", "married with", "in the weekend" ----

    void DurationsAndPartners() {
        for (std::size_t i = 0; i + 2 < w.Size(); ++i) {
            const std::string& a = L(i);
            const std::string& b = L(i + 1);
            const std::string& c = L(i + 2);
            if (!w.Adjacent(i + 1) || !w.Adjacent(i + 2)) continue;
            // "since" needs a point in time, and a number with a unit is a length: "since five
            // years" becomes "for five years". With "ago" after the unit the words name a point
            // after all, so that case is left alone.
            if (a == "since" && (IsNumberWord(b) || OneOf(b, {"a", "an", "few"})) &&
                OneOf(c, {"year", "years", "month", "months", "week", "weeks", "day", "days", "hour", "hours",
                          "minute", "minutes"}) &&
                L(i + 3) != "ago") {
                const std::string wrong = Span(i, i + 2);
                w.Replace(i, "for");
                Add(GrammarError::Preposition, wrong, Span(i, i + 2), tips::ForDuration(Span(i, i + 2)));
            } else if (a == "married" && b == "with" && (IsPossessive(c) || OneOf(c, {"a", "an", "the"})) &&
                       IsPersonNoun(L(i + 3)) &&
                       !OneOf(L(i + 3), {"son", "daughter", "child", "kid", "baby", "children", "kids"})) {
                const std::string wrong = Span(i, i + 3);
                w.Replace(i + 1, "to");
                Add(GrammarError::Preposition, wrong, Span(i, i + 3), tips::MarriedTo(Span(i, i + 3)));
            } else if (a == "in" && b == "the" && c == "weekend") {
                const std::string wrong = Span(i, i + 2);
                w.Replace(i, "at");
                Add(GrammarError::Preposition, wrong, Span(i, i + 2), tips::AtTheWeekend());
            }
        }
    }

    // ---- in / on / at ----

    void Prepositions() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            if (!w.Adjacent(i + 1)) continue;
            const std::string p = L(i);
            const std::string x = L(i + 1);
            const std::string after = L(i + 2);
            const bool afterAdjacent = w.Adjacent(i + 2);
            if (p == "in" || p == "on" || p == "at") {
                // The tests run from days to home, and the first that fits decides, so a
                // preposition is changed once at most. Each starts by excluding the preposition
                // that is already right.
                if (IsDay(x) && p != "on") {
                    Preposition(i, i + 1, "on", tips::OnDay);
                } else if (p != "on" && IsPossessive(x) && after == "birthday" && afterAdjacent) {
                    Preposition(i, i + 2, "on", tips::OnDay);
                } else if (p != "in" && x == "the" && afterAdjacent &&
                           OneOf(after, {"morning", "afternoon", "evening"}) &&
                           !(w.Adjacent(i + 3) && (L(i + 3) == "of" || IsNounLike(L(i + 3))))) {
                    Preposition(i, i + 2, "in", tips::InPartOfDay);
                } else if (p == "in" && x == "night" && !(afterAdjacent && IsNounLike(after))) {
                    const std::string wrong = Span(i, i + 1);
                    w.Replace(i, "at");
                    Add(GrammarError::Preposition, wrong, Span(i, i + 1), tips::AtNight());
                } else if (p != "at" && (IsClockWord(x) || (IsNumberWord(x) && afterAdjacent &&
                                                            OneOf(after, {"o'clock", "am", "pm", "p", "a"}) &&
                                                            (after.size() > 1 || L(i + 3) == "m")))) {
                    Preposition(i, IsClockWord(x) ? i + 1 : i + 2, "at", tips::AtClock);
                } else if (p != "in" && (IsMonth(x) || (IsSeason(x) && x != "fall")) &&
                           !(afterAdjacent && (IsNumberWord(after) || after == "the" || IsNounLike(after) ||
                                               after.find_first_of("0123456789") == 0))) {
                    Preposition(i, i + 1, "in", tips::InMonthSeasonYear);
                } else if (p != "in" && IsYear(x) && !(afterAdjacent && IsNounLike(after))) {
                    Preposition(i, i + 1, "in", tips::InMonthSeasonYear);
                } else if (p == "in" && x == "home" && !(afterAdjacent && IsNounLike(after)) &&
                           !(i > 0 && OneOf(L(i - 1), {"interested", "believe"}))) {
                    const std::string wrong = Span(i, i + 1);
                    w.Replace(i, "at");
                    Add(GrammarError::Preposition, wrong, Span(i, i + 1), tips::AtHome());
                }
            } else if (p == "to" && i > 0) {
                ToAfterMotion(i);
            }
        }
    }

    void Preposition(std::size_t i, std::size_t end, std::string_view right,
                     std::string (*tip)(std::string_view)) {
        // Shared by the time rules that pick their tip by function. The swap is one word for one,
        // so the same end index serves for both phrases.
        const std::string wrong = Span(i, end);
        w.Replace(i, right);
        Add(GrammarError::Preposition, wrong, Span(i, end), tip(Span(i, end)));
    }

    // "go to home" → "go home"; "arrived to Tehran" → "arrived in Tehran".
    void ToAfterMotion(std::size_t i) {
        // Looks for the verb before "to" and steps over a "back". In "go back to home" i is 2 and
        // v ends at 0, so the quoted phrase begins with "go".
        std::size_t v = i - 1;
        if (L(v) == "back" && v > 0) --v;
        const std::string verb = L(v);
        const std::string x = L(i + 1);
        const bool arrive = OneOf(verb, {"arrive", "arrives", "arrived", "arriving"});
        const bool motion =
            arrive || OneOf(verb, {"go",      "goes",     "went",      "going", "gone",  "come",    "comes",
                                   "came",    "coming",   "get",       "gets",  "got",   "getting", "return",
                                   "returns", "returned", "returning", "drive", "drove", "walk",    "walked",
                                   "run",     "ran",      "fly",       "flew",  "head",  "headed"});
        if (!motion || !w.Adjacent(i)) return;
        // "home" takes no "to" after a verb of motion. Once "to" is removed, "home" moves into its
        // place, so the corrected span ends at i: "go back home". A noun after "home" makes it a
        // description, and "to" is right again.
        if (x == "home" && !(w.Adjacent(i + 2) && IsNounLike(L(i + 2)))) {
            const std::string wrong = Span(v, i + 1);
            w.Remove(i);
            const std::string right = Span(v, i);
            Add(GrammarError::Preposition, wrong, right, tips::HomeWithoutTo(right));
        } else if (arrive && i == v + 1) {
            const bool place = OneOf(
                x, {"the", "a", "an", "my", "our", "his", "her", "their", "your", "this", "work", "school"});
            const std::string wrong = Span(v, i + 1);
            w.Replace(i, place ? "at" : "in");
            const std::string right = Span(v, i + 1);
            Add(GrammarError::Preposition, wrong, right, tips::ArriveInAt(right));
        }
    }

    // ---- word order: "I like very much pizza", "Where you live?" ----

    // The last word of the clause that starts at i: the word before punctuation or the end.
    std::size_t ClauseEnd(std::size_t i) const {
        std::size_t k = i;
        while (k + 1 < w.Size() && w.Adjacent(k + 1))
            ++k;
        return k;
    }

    void WordOrderOfVeryMuch() {
        for (std::size_t i = 0; i + 3 < w.Size(); ++i) {
            if (!OneOf(L(i),
                       {"like", "likes", "liked", "love", "loves", "loved", "enjoy", "enjoys", "enjoyed"}) ||
                L(i + 1) != "very" || L(i + 2) != "much" || !w.Adjacent(i + 1) || !w.Adjacent(i + 2) ||
                !w.Adjacent(i + 3)) {
                continue;
            }
            const std::size_t end = ClauseEnd(i + 3);
            if (end - (i + 3) > 3) continue;  // a long object is better left where it is
            const std::string wrong = Span(i, end);
            // Both removals use the same index, because "much" moves to i + 1 when "very" is gone.
            // The object's last word then sits at end - 2, so "very" goes after it and "much"
            // after that. The phrase has its old length again: "like pizza very much".
            w.Remove(i + 1);
            w.Remove(i + 1);
            w.InsertAfter(end - 2, "very");
            w.InsertAfter(end - 1, "much");
            const std::string right = Span(i, end);
            Add(GrammarError::WordOrder, wrong, right, tips::VeryMuchAtTheEnd(right));
        }
    }

    // The sentence that holds word i ends with a question mark.
    bool InQuestion(std::size_t i) const {
        // Goes to the last word of the sentence first, since the question mark can be far from
        // word i. QuestionOrder depends on this: "what you did was great" has the same opening
        // words but is no question.
        std::size_t k = i;
        while (k + 1 < w.Size() && !w.StartsSentence(k + 1))
            ++k;
        return w.After(k).find('?') != std::string::npos;
    }

    static std::string_view ObjectPronoun(std::string_view subject) {
        // "you" and "it" have one form for both uses and come back unchanged.
        if (subject == "i") return "me";
        if (subject == "he") return "him";
        if (subject == "she") return "her";
        if (subject == "we") return "us";
        if (subject == "they") return "them";
        return subject;
    }

    // "Where you live?" → "Where do you live?"; "What you did?" → "What did you do?"; "Where you are?"
    // → "Where are you?".
    void QuestionOrder() {
        for (std::size_t i = 0; i + 2 < w.Size(); ++i) {
            if (!w.StartsSentence(i) || !OneOf(L(i), {"where", "what", "when", "why", "how", "which"}))
                continue;
            std::size_t j = i + 1;
            // The question may open with two words ("how often") or with a noun after them. For
            // "how many brothers you have?" j goes from 1 to 2, finds "brothers" instead of a
            // pronoun, and moves to 3 where "you" stands.
            if ((L(i) == "how" && OneOf(L(j), {"much", "many", "long", "often", "old", "far"})) ||
                (L(i) == "what" && OneOf(L(j), {"time", "kind", "sport", "food", "music"}))) {
                ++j;
                // "How many brothers you have?"
                if (OneOf(L(j - 1), {"much", "many"}) && PronounPerson(L(j)) == Person::None &&
                    w.Adjacent(j + 1))
                    ++j;
            }
            const Person person = PronounPerson(L(j));
            const std::size_t v = j + 1;
            if (person == Person::None || !w.Adjacent(j) || !w.Adjacent(v) || !InQuestion(i)) continue;
            const std::string verb = L(v);
            const std::string subject = w.Text(j);
            const std::string wrong = Span(i, v);
            // Be and modals form questions by changing places with the subject, so two
            // replacements do it and the length stays: "where you are" becomes "where are you".
            // The other verbs need a form of "do" below.
            if ((IsBeWord(verb) || IsModal(verb)) && verb != "will") {
                w.Replace(j, verb);
                w.Replace(v, L(j) == "i" ? "i" : PronounLower(subject));
                const std::string right = Span(i, v);
                Add(GrammarError::WordOrder, wrong, right, tips::QuestionOrder(right));
                continue;
            }
            // The verb's form picks the helper. A base form takes "do" or "does" by the subject,
            // an -s form takes "does", and a past form takes "did": "what you did" becomes "what
            // did you do". The base is looked up first, so a verb like "put" counts as present.
            std::string_view helper = person == Person::ThirdSingular ? "does" : "do";
            const VerbForms* forms = VerbByBase(verb);
            if (const VerbForms* third = VerbByThird(verb); !forms && third) {
                forms = third;
                helper = "does";
            }
            if (const VerbForms* past = VerbByPast(verb); !forms && past) {
                forms = past;
                helper = "did";
            }
            if (!forms || (forms->base == "have" && L(v + 1) == "to")) continue;
            // The verb is reduced to its base before the insertion at j shifts it to v + 1. The
            // helper now carries tense and person, so leaving "lives" or "did" would mark them
            // twice.
            w.Replace(v, forms->base);
            w.Insert(j, helper);
            const std::string right = Span(i, v + 1);
            Add(GrammarError::WordOrder, wrong, right, tips::QuestionOrder(right));
        }
    }

    static std::string PronounLower(const std::string& written) {
        std::string out = written;
        for (char& ch : out) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return out;
    }

    // "I want that you help me" → "I want you to help me".
    void WantThat() {
        for (std::size_t i = 0; i + 3 < w.Size(); ++i) {
            if (!OneOf(L(i), {"want", "wants", "wanted"}) || L(i + 1) != "that" || !w.Adjacent(i + 1) ||
                !w.Adjacent(i + 2) || !w.Adjacent(i + 3)) {
                continue;
            }
            // Copied, because the word at i + 2 is removed below while its object form is still
            // needed. An "it" after "that" is left alone.
            const std::string subject = L(i + 2);
            if (PronounPerson(subject) == Person::None || subject == "it") continue;
            const VerbForms* verb = VerbByBase(L(i + 3));
            if (!verb) verb = VerbByThird(L(i + 3));
            if (!verb) continue;
            const std::string wrong = Span(i, i + 3);
            // For "want that you help" the object pronoun overwrites "that", the old subject is
            // removed, and "to" takes its place. Four words stay four, so the verb is at i + 3
            // both before and after. The base form drops an -s: "want that he helps" becomes "want
            // him to help".
            w.Replace(i + 1, ObjectPronoun(subject));
            w.Remove(i + 2);
            w.Insert(i + 2, "to");
            w.Replace(i + 3, verb->base);
            const std::string right = Span(i, i + 3);
            Add(GrammarError::VerbAfterHelper, wrong, right, tips::WantSomeoneTo(right));
        }
    }

    // ---- prepositions after adjectives and verbs ----

    void PrepositionAfter(std::size_t i, std::size_t at, std::string_view right, std::size_t end) {
        // i is the word that demands the preposition, at is the preposition to exchange, and end
        // is the last word quoted. One word replaces another, so the indexes stay valid for both
        // spans.
        const std::string wrong = Span(i, end);
        w.Replace(at, right);
        Add(GrammarError::Preposition, wrong, Span(i, end),
            tips::PrepositionAfter(L(i), right, Span(i, end)));
    }

    void PrepositionsAfterWords() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            if (!w.Adjacent(i + 1)) continue;
            // c is emptied when punctuation separates it, so each test on c fails by itself and
            // needs no check of its own. The values are copies, as several branches use them after
            // inserting words.
            const std::string a = L(i), b = L(i + 1), c = w.Adjacent(i + 2) ? L(i + 2) : std::string();
            if (OneOf(a, {"good", "bad", "better", "great", "excellent", "terrible", "best", "weak"}) &&
                b == "in" && i > 0 &&
                OneOf(L(i - 1), {"am", "is", "are", "was", "were", "be", "i'm", "he's", "she's", "you're",
                                 "we're", "they're", "not", "very", "really", "so", "quite", "pretty"}) &&
                (OneOf(c, {"math",      "maths",       "mathematics", "english",  "physics",   "chemistry",
                           "biology",   "science",     "sport",       "sports",   "football",  "tennis",
                           "chess",     "cooking",     "drawing",     "painting", "languages", "history",
                           "music",     "singing",     "swimming",    "dancing",  "writing",   "computers",
                           "geography", "programming", "art"}))) {
                PrepositionAfter(i, i + 1, "at", i + 2);
            } else if (OneOf(a, {"depend", "depends", "depended", "depending"}) &&
                       OneOf(b, {"to", "of", "from"})) {
                PrepositionAfter(i, i + 1, "on", i + 2);
            } else if (OneOf(a, {"wait", "waits", "waited", "waiting"}) &&
                       (OneOf(b, {"me", "you", "him", "her", "us", "them"}) ||
                        (IsPossessive(b) && IsPersonNoun(c)) || w.IsCapitalisedInside(i + 1))) {
                const std::size_t end = IsPossessive(b) ? i + 2 : i + 1;
                const std::string wrong = Span(i, end);
                w.Insert(i + 1, "for");
                Add(GrammarError::Preposition, wrong, Span(i, end + 1),
                    tips::PrepositionAfter(a, "for", Span(i, end + 1)));
            } else if (a == "married" && b == "with" &&
                       (OneOf(c, {"him", "her", "me", "you"}) || w.IsCapitalisedInside(i + 2))) {
                PrepositionAfter(i, i + 1, "to", i + 2);
            } else if (a == "interested" && b == "to" && !OneOf(c, {"hear", "know", "see", "find", "read"})) {
                const VerbForms* verb = VerbByBase(c);
                if (!verb) continue;
                const std::string wrong = Span(i, i + 2);
                w.Replace(i + 1, "in");
                w.Replace(i + 2, IngForm(verb->base));
                Add(GrammarError::Preposition, wrong, Span(i, i + 2), tips::InterestedIn(Span(i, i + 2)));
            } else if (OneOf(a, {"go", "goes", "went", "going", "come", "comes", "came", "coming"}) &&
                       (OneOf(b, {"work", "school", "university", "bed", "class", "college"}) ||
                        IsPlaceNoun(b)) &&
                       !OneOf(b, {"problem", "question", "mistake"}) &&
                       !(w.Adjacent(i + 2) && (IsNounLike(L(i + 2)) || IsPossessive(L(i + 2)) ||
                                               OneOf(L(i + 2), {"the", "a", "an", "it", "them"})))) {
                // "I go work" → "I go to work"; "I go park" → "I go to the park".
                const std::string wrong = Span(i, i + 1);
                // Some places are used without an article when one goes there for their purpose:
                // "go to work". Others need "to the", so two words are inserted, "the" behind
                // "to", and the corrected phrase is one word longer.
                const bool bare = OneOf(b, {"work", "school", "university", "bed", "class", "college"});
                w.Insert(i + 1, "to");
                if (!bare) w.Insert(i + 2, "the");
                const std::string right = Span(i, bare ? i + 2 : i + 3);
                Add(GrammarError::Preposition, wrong, right,
                    tips::PrepositionAfter(a, bare ? "to" : "to the", right));
            } else if (a == "by" && IsPossessive(b) &&
                       OneOf(c, {"car", "taxi", "bus", "train", "plane", "bike", "bicycle", "motorbike"}) &&
                       i > 0 && MotionBefore(i)) {
                const std::string wrong = Span(i, i + 2);
                w.Replace(i, OneOf(c, {"car", "taxi"}) ? "in" : "on");
                Add(GrammarError::Preposition, wrong, Span(i, i + 2), tips::InOwnVehicle(Span(i, i + 2)));
            }
        }
    }

    // A verb of going stands among the three words before i ("we came here by my car").
    bool MotionBefore(std::size_t i) const {
        // k runs over i, i - 1 and i - 2 and the word before k is read, so the three words ahead
        // of i are covered. Testing k > 0 first keeps the unsigned index from wrapping at the
        // start of the text.
        for (std::size_t k = i; k > 0 && k + 3 > i; --k) {
            if (OneOf(L(k - 1), {"go", "goes", "went", "come", "comes", "came", "travel", "travelled",
                                 "traveled", "get", "got", "arrive", "arrived", "return", "returned", "drove",
                                 "going", "coming"})) {
                return true;
            }
        }
        return false;
    }

    // "I afraid of dogs" → "I am afraid of dogs".
    static bool IsStateAdjective(std::string_view a) {
        return OneOf(a, {"afraid", "hungry", "thirsty",   "busy",      "ready",     "happy",     "sad",
                         "angry",  "sick",   "late",      "nervous",   "glad",      "sorry",     "single",
                         "good",   "nice",   "bad",       "big",       "small",     "beautiful", "expensive",
                         "cheap",  "cold",   "hot",       "easy",      "difficult", "great",     "delicious",
                         "far",    "boring", "important", "dangerous", "fun",       "ok",        "okay"});
    }

    // "I afraid of dogs" → "I am afraid of dogs"; "It good." → "It is good."; "Is big." → "It is big."
    void MissingBe() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            const std::string s = L(i);
            const std::string adjective = L(i + 1);
            // A sentence opening with "is" may be a question, so the end of the sentence is
            // checked before "it" is put in front.
            if (s == "is" && w.StartsSentence(i) && w.Adjacent(i + 1) && IsStateAdjective(adjective) &&
                !InQuestion(i)) {
                const std::string wrong = Span(i, i + 1);
                w.Insert(i, "it");
                const std::string right = Span(i, i + 2);
                Add(GrammarError::BeAgreement, wrong, right, tips::SubjectIt(right));
                continue;
            }
            if (!OneOf(s, {"i", "he", "she", "we", "they", "it"}) || !w.StartsClause(i) || !w.Adjacent(i + 1))
                continue;
            // "it" stands before so many words that only a plain adjective ending the clause is sure.
            if (!IsStateAdjective(adjective) || (s == "it" && w.Adjacent(i + 2))) continue;
            const std::string wrong = Span(i, i + 1);
            // The form of be comes from the pronoun itself, which the list above limits to real
            // subjects, so "are" as BeFor's fallback for None cannot slip in. "he hungry" becomes
            // "he is hungry".
            w.Insert(i + 1, BeFor(PronounPerson(s)));
            const std::string right = Span(i, i + 2);
            Add(GrammarError::BeAgreement, wrong, right, tips::BeBeforeAdjective(adjective, right));
        }
    }

    // ---- passives of verbs that take no object: "it was happened" ----

    void PassiveOfIntransitive() {
        for (std::size_t i = 0; i + 1 < w.Size(); ++i) {
            const std::string be = L(i);
            const std::string verb = L(i + 1);
            if (!OneOf(be, {"am", "is", "are", "was", "were", "been", "be"}) || !w.Adjacent(i + 1)) continue;
            static constexpr std::pair<std::string_view, std::string_view> kIntransitive[] = {
                {"happened", "happen"}, {"occurred", "occur"},        {"died", "die"},
                {"arrived", "arrive"},  {"disappeared", "disappear"}, {"appeared", "appear"},
                {"existed", "exist"},   {"crashed", "crash"}};
            std::string_view base;
            // The table pairs a past form with its base. An empty base afterwards means that the
            // verb can take a passive and is none of this rule's business.
            for (const auto& [past, plain] : kIntransitive) {
                if (verb == past) base = plain;
            }
            if (base.empty()) continue;
            if (verb == "crashed" && L(i + 2) == "by") continue;  // "was crashed by a truck": a real passive
            const std::string wrong = Span(i, i + 1);
            // Removing be leaves the past form in its place at i: "it was happened" becomes "it
            // happened". After a bare "be" a helper such as "will" precedes, and that needs the
            // base form, so the verb is replaced as well.
            w.Remove(i);
            if (be == "be") w.Replace(i, base);  // "will be happened" → "will happen"
            // With "has" or "will" before it, the verb alone would be a puzzling example, so the
            // helper is quoted too: "will happen".
            const std::string right =
                i > 0 && OneOf(L(i - 1), {"has", "have", "had", "will"}) ? Span(i - 1, i) : Span(i, i);
            Add(GrammarError::Passive, wrong, right, tips::NoPassive(base, right));
        }
    }

    // ---- tense with time words ----

    // "I have seen him yesterday" → "I saw him yesterday".
    void PerfectWithFinishedTime() {
        std::size_t start = 0;
        while (start < w.Size()) {
            std::size_t end = start + 1;
            while (end < w.Size() && !w.StartsSentence(end))
                ++end;
            const std::string marker = PastMarker(start, end);
            for (std::size_t i = start; !marker.empty() && i + 2 < end; ++i) {
                const Person person = PronounPerson(L(i));
                const bool noun = (IsPossessive(L(i)) || L(i) == "the") && IsPersonNoun(L(i + 1));
                // The subject is one word for a pronoun and two for "my brother", so the place of
                // "have" differs by one.
                const std::size_t have = noun ? i + 2 : i + 1;
                if (person == Person::None && !noun) continue;
                // Only the first subject of the sentence: "Yesterday I saw that I have lost it" is right.
                if (have + 1 >= end || !w.Adjacent(have) || !w.Adjacent(have + 1) ||
                    !OneOf(L(have), {"have", "has"}))
                    break;
                const std::string participle = L(have + 1);
                // "been" is accepted even if the verb table has no entry for it, as its past is
                // worked out below from the subject.
                const VerbForms* forms = VerbByParticiple(participle);
                if ((!forms && participle != "been") || (i > 0 && IsDoHelper(L(i - 1)))) break;
                std::string past;
                if (participle == "been") {
                    past =
                        person == Person::First || person == Person::ThirdSingular || noun ? "was" : "were";
                    // "been to" a place means having gone there, so the past is "went" and not
                    // "was".
                    if (L(have + 2) == "to") past = "went";
                } else {
                    past = forms->past;
                }
                const std::string wrong = Span(i, have + 1);
                w.Remove(have);
                w.Replace(have, past);
                const std::string right = Span(i, have);
                Add(GrammarError::Tense, wrong, right, tips::PastWithFinishedTime(marker, right));
                break;
            }
            start = end;
        }
    }

    // The duration of the sentence [start, end) that reaches up to now ("since 2015", "for five years"),
    // at its index, or nothing when it has none or speaks of the future or of habits.
    struct Duration {
        std::size_t at;
        // "for two days" may be a plan too ("I am staying for two days"): only a state up to now then.
        bool statesOnly;
    };

    std::optional<Duration> DurationUpToNow(std::size_t start, std::size_t end) const {
        std::optional<Duration> at;
        bool examples = false;
        for (std::size_t i = start; i < end; ++i) {
            const std::string& x = L(i);
            // As with the past markers, one word about the future, habits or conditions rejects
            // the sentence, wherever it stands.
            if (OneOf(x, {"will", "next", "every", "usually", "always", "often", "sometimes", "each",
                          "tomorrow", "ago", "until", "till", "when", "if"}) ||
                x.ends_with("'ll")) {
                return std::nullopt;
            }
            // The first duration found is kept, but the loop goes on to the end, because a
            // "tomorrow" after it must still reject the sentence. Returning at once would miss
            // that.
            if (at || i + 1 >= end || !w.Adjacent(i + 1)) continue;
            // "like for two years or for a week": examples of the words, not a time.
            if (i > 0 && (OneOf(L(i - 1), {"like", "example", "say", "as"}) ||
                          (examples && OneOf(L(i - 1), {"or", "and"})))) {
                examples = true;
                continue;
            }
            const std::string& n = L(i + 1);
            const std::string& after = L(i + 2);
            if (x == "since" &&
                (IsYear(n) || IsMonth(n) || IsDay(n) ||
                 OneOf(n, {"yesterday", "last", "childhood", "then", "morning", "monday", "january"}) ||
                 (OneOf(n, {"i", "we", "he", "she", "they"}) && OneOf(after, {"was", "were"})))) {
                at = Duration{i, false};
            } else if (x == "for" &&
                       (((IsNumberWord(n) || OneOf(n, {"a", "an", "many", "several", "few"})) &&
                         OneOf(after, {"year", "years", "month", "months", "decade", "decades"})) ||
                        (n == "a" && after == "long" && L(i + 3) == "time") || n == "ages")) {
                at = Duration{i, false};
            } else if (x == "for" && (IsNumberWord(n) || OneOf(n, {"a", "an", "several", "few"})) &&
                       OneOf(after, {"day", "days", "week", "weeks"})) {
                at = Duration{i, true};
            }
        }
        return at;
    }

    // "I am living here since 2015" → "I have been living here since 2015"; "I know him for ten years"
    // → "I have known him for ten years".
    void PresentWithDuration() {
        std::size_t start = 0;
        while (start < w.Size()) {
            std::size_t end = start + 1;
            while (end < w.Size() && !w.StartsSentence(end))
                ++end;
            if (const auto duration = DurationUpToNow(start, end))
                PresentInSentence(start, duration->at, duration->statesOnly);
            start = end;
        }
    }

    // A verb that names a state which lasts up to now ("I have a headache", "I know him", "I am sick"),
    // never a plan.
    bool IsStateUpToNow(std::size_t v) const {
        if (OneOf(L(v), {"have", "has", "know", "knows"})) return true;
        return IsBeWord(L(v)) &&
               OneOf(L(v + 1), {"sick", "ill", "here", "married", "tired", "busy", "sad", "worried"});
    }

    void PresentInSentence(std::size_t start, std::size_t duration, bool statesOnly) {
        // Stops before the duration, so the verb must come first in the sentence. Once a subject
        // is found, each path returns: either the verb is corrected or the sentence is left alone,
        // and later clauses are not touched.
        for (std::size_t i = start; i + 1 < duration; ++i) {
            auto [subject, be] = SplitBeContraction(L(i));
            const bool contracted = !subject.empty();
            if (!contracted) subject = L(i);
            Person person = PronounPerson(subject);
            std::size_t subjectEnd = i;
            if (person == Person::None && (IsPossessive(L(i)) || L(i) == "the") && IsPersonNoun(L(i + 1)) &&
                w.Adjacent(i + 1)) {
                person = Person::ThirdSingular;
                subjectEnd = i + 1;
            }
            if (person == Person::None || subject == "it" || subject == "there" || subject == "that")
                continue;
            if (!w.StartsClause(i) || (i > 0 && (IsDoHelper(L(i - 1)) || IsModalHelper(L(i - 1))))) return;
            const std::string_view have = person == Person::ThirdSingular ? "has" : "have";
            const std::size_t v = contracted ? i + 1 : subjectEnd + 1;
            if (v >= duration || !w.Adjacent(v)) return;
            const std::string verb = L(v);
            const std::string wrong = Span(i, v);
            if (statesOnly && (contracted || !IsStateUpToNow(v))) return;
            if (contracted || (IsBeWord(verb) && verb != "was" && verb != "were")) {
                // "I'm living", "I am here", "she is married": the be becomes "have been".
                const std::string& next = contracted ? verb : L(v + 1);
                if (OneOf(next, {"going", "coming", "leaving", "staying", "moving", "travelling", "traveling",
                                 "visiting", "planning", "flying"})) {
                    return;  // a plan, not a time up to now
                }
                // "i'm living" is taken apart: "i" replaces the contraction, then "have" and
                // "been" are inserted in front of "living". In "i am living" the "am" turns into
                // "have" and one insertion is enough. Both give "i have been living", four words
                // from i.
                if (contracted) {
                    w.Replace(i, subject);
                    w.Insert(i + 1, have);
                    w.Insert(i + 2, "been");
                } else {
                    w.Replace(v, have);
                    w.Insert(v + 1, "been");
                }
                const std::string right = Span(i, contracted ? i + 3 : v + 2);
                Add(GrammarError::Tense, wrong, right, tips::PerfectForDuration(right));
                return;
            }
            const VerbForms* forms = VerbByBase(verb);
            if (!forms && (forms = VerbByThird(verb)) == nullptr) return;
            // "have to", and "have lived": already the perfect.
            if (forms->base == "have" &&
                (L(v + 1) == "to" || L(v + 1) == "been" || VerbByParticiple(L(SkipAdverbs(v + 1)))))
                return;
            // The verb is exchanged before "have" is inserted at its index and pushes it to v + 1.
            // "he knows him for ten years" becomes "he has known him for ten years".
            w.Replace(v, forms->participle);
            w.Insert(v, have);
            const std::string right = Span(i, v + 1);
            Add(GrammarError::Tense, wrong, right, tips::PerfectForDuration(right));
            return;
        }
    }

    // ---- uncountable nouns: "two luggages", "a saffron" ----

    void Uncountables() {
        static constexpr std::pair<const char*, const char*> kPlurals[] = {
            {"luggages", "luggage"},         {"baggages", "baggage"},     {"advices", "advice"},
            {"informations", "information"}, {"furnitures", "furniture"}, {"homeworks", "homework"},
            {"equipments", "equipment"},     {"knowledges", "knowledge"}, {"saffrons", "saffron"},
            {"traffics", "traffic"}};
        for (std::size_t i = 0; i < w.Size(); ++i) {
            const char* singular = nullptr;
            for (const auto& [plural, one] : kPlurals) {
                if (L(i) == plural) singular = one;
            }
            if (singular) {
                // The word before is included when no punctuation separates it, because a quantity
                // or "these" has to change along with the noun.
                const std::size_t from = i > 0 && w.Adjacent(i) ? i - 1 : i;
                std::size_t end = i;
                const std::string wrong = Span(from, OneOf(L(i + 1), {"are", "were"}) ? i + 1 : i);
                w.Replace(i, singular);
                if (from < i && IsPluralNumber(L(from))) {
                    w.Insert(i, "pieces");
                    w.Insert(i + 1, "of");
                    end += 2;
                } else if (from < i && L(from) == "many") {
                    w.Replace(from, "much");
                } else if (from < i && OneOf(L(from), {"these", "those"})) {
                    w.Replace(from, L(from) == "these" ? "this" : "that");
                }
                if (w.Adjacent(end + 1) && OneOf(L(end + 1), {"are", "were"})) {
                    w.Replace(end + 1, L(end + 1) == "are" ? "is" : "was");
                    ++end;
                }
                const std::string right = Span(from, end);
                Add(GrammarError::Uncountable, wrong, right, tips::Uncountable(singular, right));
                continue;
            }
            // Deals with the article instead of a plural. The noun must not start a compound: "a
            // music teacher" and "a bread shop" keep the article, because it belongs to the second
            // noun.
            if (i > 0 && OneOf(L(i - 1), {"a", "an"}) && w.Adjacent(i) &&
                OneOf(L(i),
                      {"saffron", "advice", "information", "furniture", "luggage", "baggage", "homework",
                       "equipment", "bread", "rice", "music", "weather", "traffic", "money"}) &&
                !(w.Adjacent(i + 1) &&
                  (IsNounLike(L(i + 1)) ||
                   OneOf(L(i + 1), {"forecast", "jam", "light", "lights", "maker", "bag", "box", "teacher",
                                    "lesson", "shop", "store", "player", "class", "pudding", "cooker"})))) {
                // Copied before the removal, after which the noun sits at i - 1. The corrected
                // phrase is then the noun alone: "a saffron" becomes "saffron".
                const std::string noun = L(i);
                const std::string wrong = Span(i - 1, i);
                w.Remove(i - 1);
                const std::string right = Span(i - 1, i - 1);
                Add(GrammarError::Uncountable, wrong, right, tips::Uncountable(noun, right));
            }
        }
    }

    // ---- capital I ----

    // Speech recognisers write everything in lower case, so a lower-case "i" alone is not worth a
    // correction there; it is fixed along with the others, and reported only in typed text.
    void CapitalI() {
        const bool typed = w.HasCapitals();
        // Without capitals and without other findings the message is left exactly as it came. With
        // other findings the "i" is fixed silently. This is why the rule runs last.
        if (!typed && findings.empty()) return;
        bool fixed = false;
        for (std::size_t i = 0; i < w.Size(); ++i) {
            const std::string text = w.Text(i);
            if (text.empty() || text.front() != 'i' || !(L(i) == "i" || L(i).starts_with("i'"))) continue;
            // Not the pronoun: "i.e.", the option "-i", the letter in quotes or brackets.
            const std::string& before = w.Before(i);
            if (!before.empty() && std::string_view("\"'(-").find(before.back()) != std::string_view::npos)
                continue;
            // A lone "i" with punctuation or the end behind it may be a list label or an
            // abbreviation, so it stays.
            if (L(i) == "i" && !w.Adjacent(i + 1)) continue;
            w.Replace(i, L(i));
            fixed = true;
        }
        // One finding stands for the whole message, however many times the pronoun was written
        // small.
        if (fixed && typed) Add(GrammarError::CapitalI, "i", "I", tips::CapitalI());
    }
};

}  // namespace

GrammarCheck Corrector::Check(std::string_view message) {
    // An overlong message is returned unchanged and without findings, so it looks the same to
    // callers as one without mistakes.
    if (message.size() > MaxMessageBytes) return {std::string(message), {}};
    WordList words(message);
    std::vector<GrammarFinding> findings = Rules(words).Run();
    // Edits come with findings, so an empty list means that nothing was changed and the original
    // text can be returned byte for byte. Blanks are collapsed just for changed text, where
    // removed words may have left two in a row.
    if (findings.empty()) return {std::string(message), {}};
    words.CollapseBlanks();
    return {words.Render(), std::move(findings)};
}

std::optional<TutorCorrection> Corrector::Correct(std::string_view message) {
    GrammarCheck check = Check(message);
    // A correction is worth showing when the text differs, so findings alone are not enough.
    if (check.findings.empty() || check.corrected == message) return std::nullopt;
    // One line a fix, the most important first; a fix explained the same way twice is said once.
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const GrammarFinding& a, const GrammarFinding& b) { return a.kind < b.kind; });
    std::string tip;
    for (const GrammarFinding& f : check.findings) {
        // Looks for the tip inside the text joined so far, so a tip that is part of a longer one
        // already written is dropped as well.
        if (tip.find(f.tip) != std::string::npos) continue;
        tip += (tip.empty() ? "" : "\n") + f.tip;
    }
    return TutorCorrection{std::move(check.corrected), std::move(tip)};
}

}  // namespace velunora::server
