/*
 * Turns a kind of grammar mistake into a name for people to read, once in English and once in
 * Persian. The English names are broad and shared between related kinds, while the Persian ones
 * stay separate for each kind. Both are plain lookups that keep no state.
 */
#include "server/tutor/GrammarFinding.h"

namespace velunora::server {

// Related kinds share a phrase, so equal names don't mean equal kinds: PronounGender and
// ExtraPronoun both give "he and she".
std::string EnglishName(GrammarError kind) {
    switch (kind) {
        case GrammarError::PronounGender:
        case GrammarError::ExtraPronoun:
            return "he and she";
        case GrammarError::BeWithVerb:
        case GrammarError::BeAgreement:
            return "am, is and are";
        case GrammarError::Age:
            return "saying your age";
        case GrammarError::PastForm:
            return "the past tense";
        case GrammarError::Participle:
        case GrammarError::Tense:
            return "verb tenses";
        case GrammarError::Passive:
            return "the passive";
        case GrammarError::WordOrder:
            return "word order";
        case GrammarError::VerbAfterHelper:
        case GrammarError::Agreement:
            return "verb forms";
        case GrammarError::Article:
            return "articles";
        case GrammarError::Plural:
        case GrammarError::Uncountable:
            return "plurals";
        case GrammarError::Preposition:
            return "prepositions";
        case GrammarError::WordChoice:
            return "word choice";
        case GrammarError::CapitalI:
            return "capital letters";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. Leaving out a
    // default case lets compilers warn when a new kind has no name.
    return {};
}

// Gives each kind its own text, so Agreement and BeAgreement remain two entries in a list.
std::string WeakPointName(GrammarError kind) {
    switch (kind) {
        case GrammarError::PronounGender:
            return "ضمیر‌های he و she";
        case GrammarError::ExtraPronoun:
            return "تکرار ضمیر بعد از فاعل";
        case GrammarError::BeWithVerb:
            return "فعل to be کنار فعل‌های دیگر";
        case GrammarError::Age:
            return "گفتن سن";
        case GrammarError::PastForm:
            return "زمان گذشته";
        case GrammarError::Participle:
            return "زمان حال کامل";
        case GrammarError::Tense:
            return "زمان حال کامل و گذشته‌ی ساده";
        case GrammarError::Passive:
            return "فعل مجهول";
        case GrammarError::WordOrder:
            return "ترتیب کلمه‌ها در جمله و سؤال";
        case GrammarError::VerbAfterHelper:
            return "شکل ساده‌ی فعل بعد از فعل کمکی";
        case GrammarError::Agreement:
            return "مطابقت فعل با فاعل";
        case GrammarError::BeAgreement:
            return "فعل to be (am/is/are)";
        case GrammarError::Article:
            return "حروف تعریف (a/an)";
        case GrammarError::Plural:
            return "اسم جمع";
        case GrammarError::Uncountable:
            return "اسم‌های غیرقابل‌شمارش";
        case GrammarError::Preposition:
            return "حروف اضافه";
        case GrammarError::WordChoice:
            // The text names prepositions as well, because this kind also covers a missing one, as
            // in "listen music".
            return "انتخاب کلمه و حرف اضافه";
        case GrammarError::CapitalI:
            return "نوشتن I با حرف بزرگ";
    }
    return {};
}

}  // namespace velunora::server
