// One mistake the corrector fixed: its kind, the words as the learner wrote them and as corrected, and
// the Persian tip that explains it.
#pragma once

#include <cstdint>
#include <string>

namespace velunora::server {

// In order of importance: the tip of a correction explains the first kind found in this order.
enum class GrammarError : std::int32_t {
    PronounGender,    // "my mother ... he"
    ExtraPronoun,     // "my brother he works"
    BeWithVerb,       // "I am agree"
    Age,              // "I have 20 years old"
    PastForm,         // "goed"
    Participle,       // "have eated", "have went"
    Tense,            // "I have seen him yesterday", "I am living here since 2015"
    Passive,          // "the accident was happened"
    WordOrder,        // "Where you live?", "I like very much pizza"
    VerbAfterHelper,  // "didn't went", "can goes", "to went"
    Agreement,        // "he go", "she have", "they likes"
    BeAgreement,      // "they is", "I are"
    Article,          // "I am student", "a apple"
    Plural,           // "two book", "many friend"
    Uncountable,      // "luggages", "a saffron"
    Preposition,      // "in Monday", "at the morning", "go to home"
    WordChoice,       // "listen music", "more better", "I very like"
    CapitalI,         // "i am"
};

struct GrammarFinding {
    GrammarError kind;
    std::string wrong;  // the learner's words, e.g. "he go"
    std::string right;  // the same words corrected, e.g. "he goes"
    std::string tip;    // a short, kind explanation in Persian (see GrammarTips)
};

// The name of the error kind in plain English, as the tutor says it ("articles", "the past tense").
std::string EnglishName(GrammarError kind);

// The name of the error kind as the placement summary lists it, e.g. «زمان گذشته».
std::string WeakPointName(GrammarError kind);

}  // namespace velunora::server
