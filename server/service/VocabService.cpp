/*
 * Keeps each learner's word list and its spaced reviews. Input is checked and normalized before a
 * transaction opens, so a malformed request fails without touching the store. Each list operation
 * then does its work in one Read or Write, and Lookup needs only the glossary. A review loads the
 * card's schedule, computes the next one, saves it with a log row, and tells the fitter once the
 * write has returned.
 */
#include "server/service/VocabService.h"

#include <cctype>
#include <charconv>

#include "engine/io/StringUtil.h"
#include "server/glossary/Glossary.h"
#include "server/http/HttpError.h"
#include "server/service/StorageLimits.h"
#include "server/service/Store.h"

namespace velunora::server {
namespace {

constexpr std::size_t WordLimit = 64;
constexpr std::size_t TextLimit = 500;

// Bytes from 0x80 up are never edges, so UTF-8 letters at either end of a word survive. The cast
// matters because std::isalnum is undefined for negative values.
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
    // Only the ends are cut: "don't!" becomes "don't". For "..." the first loop has already
    // reached the end, so the word is empty and refused.
    while (end > begin && IsEdge(text[end - 1]))
        --end;
    std::string word = text.substr(begin, end - begin);
    if (word.empty()) throw http::HttpError(400, "invalid word: it is empty");
    // Counts bytes after the trimming, so surrounding punctuation does not use up the limit.
    if (word.size() > WordLimit) throw http::HttpError(400, "invalid word: it is too long");
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return word;
}

// An empty result is allowed. The limit counts bytes after trimming, and field only names the
// culprit in the error.
std::string Trimmed(const std::string& text, const char* field) {
    std::string out(engine::Trim(text));
    if (out.size() > TextLimit)
        throw http::HttpError(400, std::string("invalid ") + field + ": it is too long");
    return out;
}

wire::VocabCard ToCard(const WordCard& card) {
    return {static_cast<int>(card.Id), card.Word, card.MeaningFa, card.Example, card.Reps, card.IntervalDays};
}

}  // namespace

VocabService::VocabService(Store& store, const Glossary& glossary, Clock clock)
    : store(store), glossary(glossary), clock(clock), fitter(store, clock) {}

// No repetitions means "new" whatever the interval; after that the interval alone decides.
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
    // Read outside the transaction, so a retried write stores the same time.
    std::int64_t now = clock();
    return store.Write([&](StoreTx& tx) {
        // A word already in the list passes even when the list is full: at 5000 words a new one
        // gets 413, but adding an existing one again still reaches the upsert. Checking in the
        // same transaction as the upsert keeps the count and the insert together.
        if (!tx.WordByText(learner, word) && tx.WordCount(learner) >= MaxWordsPerLearner)
            throw http::HttpError(
                413, "too_many_words",
                "a word list may hold at most " + std::to_string(MaxWordsPerLearner) + " words");
        tx.UpsertWord({learner, word, meaning, example, now});
        // Read back because the upsert may have kept an earlier meaning or example instead of the
        // ones sent.
        return ToCard(*tx.WordByText(learner, word));
    });
}

wire::VocabList VocabService::List(std::int64_t learner) {
    std::int64_t now = clock();
    return store.Read([&](StoreTx& tx) {
        wire::VocabList list;
        for (const WordCard& card : tx.WordsNewestFirst(learner)) {
            // A card due exactly now counts as due.
            bool due = card.DueAt <= now;
            list.words.push_back({static_cast<int>(card.Id), card.Word, card.MeaningFa, card.Example,
                                  Status(card.Reps, card.IntervalDays), due});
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
        // The whole text must be the number: "20" passes, "20x" stops before its end, and "0" is
        // below the range. A number too big for int is reported through ec.
        if (ec != std::errc() || end != limitText->data() + limitText->size() || limit < 1 ||
            limit > MaximumDueLimit)
            throw http::HttpError(400, "invalid limit: expected an integer from 1 to 100");
    }
    std::int64_t now = clock();
    return store.Read([&](StoreTx& tx) {
        wire::VocabDue due;
        // Both counts ignore the limit: with 30 cards due and a limit of 20, due_count is 30 and
        // cards holds 20. One snapshot keeps them consistent.
        due.total = tx.WordCount(learner);
        due.due_count = tx.DueCount(learner, now);
        for (const WordCard& card : tx.DueWords(learner, now, limit))
            due.cards.push_back(ToCard(card));
        return due;
    });
}

wire::VocabCard VocabService::Review(std::int64_t learner, const wire::VocabReviewRequest& request) {
    auto rating = RatingFromQuality(request.quality);
    if (!rating) throw http::HttpError(400, "invalid quality: expected 1, 3, 4 or 5");
    std::int64_t now = clock();
    wire::VocabCard reviewed = store.Write([&](StoreTx& tx) {
        // This lookup is also the ownership check: SaveSchedule and InsertReview below take only
        // the word's id, so it has to come first.
        auto stored = tx.Schedule(learner, request.word_id);
        if (!stored) throw http::HttpError(404, "no such word in your list");
        CardSchedule card{stored->Reps,         stored->Lapses,       {stored->Stability, stored->Difficulty},
                          stored->IntervalDays, stored->LastReviewAt, stored->DueAt};
        CardSchedule next = FsrsFitter::SchedulerFor(tx, learner).Review(card, now, *rating);
        tx.SaveSchedule(request.word_id,
                        {next.Reps, next.Lapses, next.Memory.Stability, next.Memory.Difficulty,
                         next.IntervalDays, next.LastReview, next.Due});
        // The elapsed days run from the card's previous review, hence card and not next, whose
        // LastReview is already updated. A card with no repetitions logs 0.
        tx.InsertReview({request.word_id, now, static_cast<int>(*rating),
                         card.Reps == 0 ? 0 : Fsrs::ElapsedDays(card.LastReview, now), next.IntervalDays});
        return ToCard(*tx.WordById(learner, request.word_id));
    });
    // Called after the write returns, so a rolled-back review is not announced and a retried one
    // is announced once.
    fitter.ReviewAdded(learner);
    return reviewed;
}

}  // namespace velunora::server
