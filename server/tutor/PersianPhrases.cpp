/*
 * Turns a Persian message into an English sentence in two tries. The whole message is reduced to a
 * key and compared with the phrase table; only when no phrase matches does the glossary get the
 * text. Phrases are returned as the table writes them, while a glossary word still needs its
 * capital and full stop. An empty string means that neither try gave a result.
 */
#include "server/tutor/PersianPhrases.h"

#include "server/glossary/Glossary.h"

namespace velunora::server::persian {
namespace {

struct Phrase {
    std::string_view persian, english;
};

// Written as learners type them; compared without half-spaces and blanks.
constexpr Phrase kPhrases[] = {
    {"سلام", "Hello."},
    {"خداحافظ", "Goodbye."},
    {"ممنون", "Thank you."},
    {"ممنونم", "Thank you."},
    {"مرسی", "Thank you."},
    {"متشکرم", "Thank you."},
    {"خیلی ممنون", "Thank you very much."},
    {"نمی‌دانم", "I don't know."},
    {"نمی‌دونم", "I don't know."},
    {"نفهمیدم", "I didn't understand."},
    {"بله", "Yes."},
    {"آره", "Yes."},
    {"نه", "No."},
    {"خیر", "No."},
    {"خوبم", "I'm fine."},
    {"من خوبم", "I'm fine."},
    {"خوبم ممنون", "I'm fine, thank you."},
    {"خسته‌ام", "I'm tired."},
    {"من خسته‌ام", "I'm tired."},
    {"خسته هستم", "I'm tired."},
    {"من خسته هستم", "I'm tired."},
    {"گرسنه‌ام", "I'm hungry."},
    {"ببخشید", "Sorry."},
    {"چطوری", "How are you?"},
    {"حالت چطوره", "How are you?"},
    {"حال شما چطور است", "How are you?"},
    {"دوباره بگو", "Can you say that again?"},
    {"دوباره بگویید", "Can you say that again?"},
    {"آهسته‌تر بگو", "Can you speak more slowly, please?"},
    {"کمکم کن", "Can you help me, please?"},
    {"من از ایران هستم", "I'm from Iran."},
    {"انگلیسی بلد نیستم", "I can't speak English well."},
    {"من انگلیسی بلد نیستم", "I can't speak English well."},
    {"نمی‌توانم", "I can't."},
    {"دوست دارم", "I like it."},
    {"دوست ندارم", "I don't like it."},
};

}  // namespace

std::string InEnglish(std::string_view text) {
    const std::string key = Glossary::PersianKey(text);
    if (key.empty()) return {};
    for (const Phrase& phrase : kPhrases) {
        // Both sides go through the same key function, so spacing differences cannot prevent a
        // match. The keys must be equal as a whole: a listed phrase inside a longer message does
        // not count.
        if (Glossary::PersianKey(phrase.persian) == key) return std::string(phrase.english);
    }
    std::string word = Glossary::Builtin().English(text);
    if (word.empty()) return {};
    // Only a to z is shifted, so "book" becomes "Book.".
    if (word.front() >= 'a' && word.front() <= 'z')
        word.front() = static_cast<char>(word.front() - 'a' + 'A');
    return word + ".";
}

}  // namespace velunora::server::persian
