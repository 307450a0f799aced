#include "server/service/VocabService.h"

#include <cctype>
#include <charconv>

#include "engine/io/StringUtil.h"
#include "server/glossary/Glossary.h"
#include "server/http/HttpError.h"
#include "server/service/Storage.h"
#include "server/service/StorageLimits.h"

namespace velunora::server {
namespace {

constexpr std::size_t WordLimit = 64;
constexpr std::size_t TextLimit = 500;

bool IsEdge(char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= ' ' || (u < 0x80 && !std::isalnum(u));
}

// The word as the list keeps it: lower-case, without the blanks and punctuation around it ("Hello," →
// "hello"). Throws HttpError 400 when nothing is left or it is too long.
std::string NormalizeWord(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsEdge(text[begin]))
        ++begin;
    while (end > begin && IsEdge(text[end - 1]))
        --end;
    std::string word = text.substr(begin, end - begin);
    if (word.empty()) throw http::HttpError(400, "invalid word: it is empty");
    if (word.size() > WordLimit) throw http::HttpError(400, "invalid word: it is too long");
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word;
}

std::string Trimmed(const std::string& text, const char* field) {
    std::string out(engine::Trim(text));
    if (out.size() > TextLimit)
        throw http::HttpError(400, std::string("invalid ") + field + ": it is too long");
    return out;
}

constexpr const char* CardColumns = "id, word, meaning_fa, example, reps, interval_days";

wire::VocabCard ReadCard(engine::Statement& row) {
    return {row.Int(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4), row.Int(5)};
}

}  // namespace

VocabService::VocabService(Storage& storage, const Glossary& glossary, Clock clock)
    : storage(storage), glossary(glossary), clock(clock), fitter(storage, clock) {}

std::string VocabService::Status(int reps, int intervalDays) {
    if (reps == 0) return "new";
    return intervalDays >= KnownIntervalDays ? "known" : "learning";
}

wire::LookupResponse VocabService::Lookup(const wire::LookupRequest& request) const {
    std::string word = NormalizeWord(request.word);
    return {word, glossary.Lookup(word)};
}

wire::VocabCard VocabService::Add(std::int64_t learner, const wire::AddVocabRequest& request) {
    std::string word = NormalizeWord(request.word);
    std::string meaning = Trimmed(request.meaning_fa, "meaning_fa");
    std::string example = Trimmed(request.example, "example");
    if (meaning.empty()) meaning = glossary.Lookup(word);
    std::int64_t now = clock();
    return storage.Write([&](Sql& sql) {
        auto& known = sql.Prepare(
            "SELECT EXISTS (SELECT 1 FROM vocab WHERE learner_id = ?1 AND word = ?2), "
            "(SELECT COUNT(*) FROM vocab WHERE learner_id = ?1)");
        known.BindInt64(1, learner).BindText(2, word).Step();
        if (known.Int(0) == 0 && known.Int(1) >= MaxWordsPerLearner)
            throw http::HttpError(
                413, "too_many_words",
                "a word list may hold at most " + std::to_string(MaxWordsPerLearner) + " words");
        // A new word is due at once: the learner added it to practise it.
        sql.Prepare(
               "INSERT INTO vocab (learner_id, word, meaning_fa, example, created_at, due_at) VALUES (?, ?, "
               "?, ?, ?, ?) "
               "ON CONFLICT (learner_id, word) DO UPDATE SET "
               "meaning_fa = CASE WHEN meaning_fa = '' THEN excluded.meaning_fa ELSE meaning_fa END, "
               "example = CASE WHEN example = '' THEN excluded.example ELSE example END")
            .BindInt64(1, learner)
            .BindText(2, word)
            .BindText(3, meaning)
            .BindText(4, example)
            .BindInt64(5, now)
            .BindInt64(6, now)
            .Run();
        auto& row = sql.Prepare(std::string("SELECT ") + CardColumns +
                                " FROM vocab WHERE learner_id = ? AND word = ?");
        row.BindInt64(1, learner).BindText(2, word).Step();
        return ReadCard(row);
    });
}

wire::VocabList VocabService::List(std::int64_t learner) {
    std::int64_t now = clock();
    return storage.Read([&](Sql& sql) {
        wire::VocabList list;
        auto& rows = sql.Prepare(
            "SELECT id, word, meaning_fa, example, reps, interval_days, due_at FROM vocab WHERE learner_id = "
            "? "
            "ORDER BY id DESC");
        rows.BindInt64(1, learner);
        while (rows.Step()) {
            bool due = rows.Int64(6) <= now;
            list.words.push_back({rows.Int(0), rows.Text(1), rows.Text(2), rows.Text(3),
                                  Status(rows.Int(4), rows.Int(5)), due});
            list.due_count += due ? 1 : 0;
        }
        list.total = static_cast<int>(list.words.size());
        return list;
    });
}

wire::VocabDue VocabService::Due(std::int64_t learner, const std::optional<std::string>& limitText) {
    int limit = DefaultDueLimit;
    if (limitText) {
        auto [end, ec] = std::from_chars(limitText->data(), limitText->data() + limitText->size(), limit);
        if (ec != std::errc() || end != limitText->data() + limitText->size() || limit < 1 ||
            limit > MaximumDueLimit)
            throw http::HttpError(400, "invalid limit: expected an integer from 1 to 100");
    }
    std::int64_t now = clock();
    return storage.Read([&](Sql& sql) {
        wire::VocabDue due;
        auto& counts =
            sql.Prepare("SELECT COUNT(*), COALESCE(SUM(due_at <= ?), 0) FROM vocab WHERE learner_id = ?");
        counts.BindInt64(1, now).BindInt64(2, learner).Step();
        due.total = counts.Int(0);
        due.due_count = counts.Int(1);
        auto& rows =
            sql.Prepare(std::string("SELECT ") + CardColumns +
                        " FROM vocab WHERE learner_id = ? AND due_at <= ? ORDER BY due_at, id LIMIT ?");
        rows.BindInt64(1, learner).BindInt64(2, now).BindInt64(3, limit);
        while (rows.Step())
            due.cards.push_back(ReadCard(rows));
        return due;
    });
}

wire::VocabCard VocabService::Review(std::int64_t learner, const wire::VocabReviewRequest& request) {
    auto rating = RatingFromQuality(request.quality);
    if (!rating) throw http::HttpError(400, "invalid quality: expected 1, 3, 4 or 5");
    std::int64_t now = clock();
    wire::VocabCard reviewed = storage.Write([&](Sql& sql) {
        auto& row = sql.Prepare(
            "SELECT reps, lapses, stability, difficulty, interval_days, last_review_at, due_at FROM vocab "
            "WHERE id = ? AND learner_id = ?");
        if (!row.BindInt64(1, request.word_id).BindInt64(2, learner).Step())
            throw http::HttpError(404, "no such word in your list");
        CardSchedule card{row.Int(0), row.Int(1),   {row.Double(2), row.Double(3)},
                          row.Int(4), row.Int64(5), row.Int64(6)};
        CardSchedule next = FsrsFitter::SchedulerFor(sql, learner).Review(card, now, *rating);
        sql.Prepare(
               "UPDATE vocab SET reps = ?, lapses = ?, stability = ?, difficulty = ?, interval_days = ?, "
               "last_review_at = ?, due_at = ? WHERE id = ?")
            .BindInt64(1, next.Reps)
            .BindInt64(2, next.Lapses)
            .BindDouble(3, next.Memory.Stability)
            .BindDouble(4, next.Memory.Difficulty)
            .BindInt64(5, next.IntervalDays)
            .BindInt64(6, next.LastReview)
            .BindInt64(7, next.Due)
            .BindInt64(8, request.word_id)
            .Run();
        sql.Prepare(
               "INSERT INTO vocab_reviews (vocab_id, reviewed_at, rating, elapsed_days, interval_days) "
               "VALUES (?, ?, ?, ?, ?)")
            .BindInt64(1, request.word_id)
            .BindInt64(2, now)
            .BindInt64(3, static_cast<int>(*rating))
            .BindInt64(4, card.Reps == 0 ? 0 : Fsrs::ElapsedDays(card.LastReview, now))
            .BindInt64(5, next.IntervalDays)
            .Run();
        auto& out = sql.Prepare(std::string("SELECT ") + CardColumns + " FROM vocab WHERE id = ?");
        out.BindInt64(1, request.word_id).Step();
        return ReadCard(out);
    });
    fitter.ReviewAdded(learner);
    return reviewed;
}

}  // namespace velunora::server
