/*
 * Runs the SQL behind the store's operations: each method binds its arguments through Params, runs
 * one or two statements on db and copies the result into plain values. Nothing here begins,
 * commits or retries; PgStore::Run does that around the callback. A row lookup that matches
 * nothing gives nullopt, while the counts and sums get one row even when nothing matches. Locks
 * last until the transaction ends, so a locking read and the write that depends on it, such as
 * LockBucket then SaveBucket or Schedule then SaveSchedule, must share one transaction.
 */
#include "server/service/PgStatements.h"

namespace velunora::server {
namespace {

// ReadCard reads these by position, 0 to 6, so a column added or moved here must be added or moved
// there too.
constexpr const char* CardColumns = "id, word, meaning_fa, example, reps, interval_days, due_at";
// ReadOrder depends on this order in the same way.
constexpr const char* OrderColumns = "id, learner_id, credits, price_toman, status";

// Row r must exist; callers check Count first or loop below it.
WordCard ReadCard(const PgRows& rows, int r) {
    return {rows.Int64(r, 0), rows.Text(r, 1), rows.Text(r, 2), rows.Text(r, 3),
            rows.Int(r, 4),   rows.Int(r, 5),  rows.Int64(r, 6)};
}

std::vector<WordCard> ReadCards(const PgRows& rows) {
    std::vector<WordCard> cards;
    for (int r = 0; r < rows.Count(); ++r)
        cards.push_back(ReadCard(rows, r));
    return cards;
}

// Only row 0 is looked at, which suits queries that pick out a single order.
std::optional<OrderRow> ReadOrder(const PgRows& rows) {
    if (rows.Count() == 0) return std::nullopt;
    return OrderRow{rows.Int64(0, 0), rows.Int64(0, 1), rows.Int(0, 2), rows.Int(0, 3), rows.Text(0, 4)};
}

// Keeps a learner with a balance of 0 apart from a learner who does not exist: the first gives 0,
// the second nullopt.
std::optional<int> FirstInt(const PgRows& rows) {
    if (rows.Count() == 0) return std::nullopt;
    return rows.Int(0, 0);
}

}  // namespace

// Until the transaction ends, whichever process checks or issues a code for the phone waits for this one.
void PgStatements::LockPhone(std::string_view phone) {
    // The lock key is a 64-bit hash of the prefixed number; the prefix keeps it apart from other
    // locks hashed from the bare text. Two phones whose hashes collide would only wait for each
    // other. Commit or rollback releases the lock, so there is no unlock call.
    db.Run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", Params("phone " + std::string(phone)));
}

// Covers all phones, used codes included; a code created exactly at the given time stays.
void PgStatements::DeleteOtpCodesBefore(std::int64_t at) {
    db.Run("DELETE FROM otp_codes WHERE created_at < $1", Params(at));
}

// Used codes count as well, since the query does not filter on them. With codes at 100, 160 and
// 220 and since = 100, the result is Count 2, Newest 220, Oldest 160: the bound itself is left
// out.
OtpWindow PgStatements::OtpCodesSince(std::string_view phone, std::string_view address, std::int64_t since) {
    auto rows = db.Run(
        "SELECT COUNT(*), MAX(created_at), MIN(created_at) FROM otp_codes WHERE phone = $1 AND address = $2 "
        "AND created_at > $3",
        Params(phone, address, since));
    OtpWindow window;
    window.Count = rows.Int(0, 0);
    // MAX and MIN are NULL when no code matched; Newest then keeps its initial value and Oldest
    // becomes 0.
    if (!rows.IsNull(0, 1)) window.Newest = rows.Int64(0, 1);
    window.Oldest = rows.IsNull(0, 2) ? 0 : rows.Int64(0, 2);
    return window;
}

// The condition used = 0 also shapes the returned list: a code spent earlier is not in it, so
// passing these ids to ReviveOtpCode cannot bring that one back.
std::vector<std::int64_t> PgStatements::RetireOtpCodes(std::string_view phone) {
    auto rows =
        db.Run("UPDATE otp_codes SET used = 1 WHERE phone = $1 AND used = 0 RETURNING id", Params(phone));
    std::vector<std::int64_t> retired;
    for (int r = 0; r < rows.Count(); ++r)
        retired.push_back(rows.Int64(r, 0));
    return retired;
}

// RETURNING hands back the new id in the same statement. The used flag and the attempt count are
// not named, so they start at their column defaults.
std::int64_t PgStatements::InsertOtpCode(const NewOtpCode& code) {
    return db
        .Run(
            "INSERT INTO otp_codes (phone, salt, code_hash, created_at, expires_at, address) "
            "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
            Params(code.Phone, code.Salt, code.CodeHash, code.CreatedAt, code.ExpiresAt, code.Address))
        .Int64(0, 0);
}

void PgStatements::DeleteOtpCode(std::int64_t code) {
    db.Run("DELETE FROM otp_codes WHERE id = $1", Params(code));
}

// Only the flag changes: attempts already counted and the expiry time stay as they were.
void PgStatements::ReviveOtpCode(std::int64_t code) {
    db.Run("UPDATE otp_codes SET used = 0 WHERE id = $1", Params(code));
}

// Newest means highest id, so two codes made at the same time still have an order. Expiry and
// attempts are returned, not tested, and the caller has to judge them.
std::optional<OtpCodeRow> PgStatements::NewestOtpCode(std::string_view phone) {
    auto rows = db.Run(
        "SELECT id, salt, code_hash, expires_at, attempts FROM otp_codes WHERE phone = $1 AND used = 0 "
        "ORDER BY id DESC LIMIT 1",
        Params(phone));
    if (rows.Count() == 0) return std::nullopt;
    return OtpCodeRow{rows.Int64(0, 0), rows.Text(0, 1), rows.Text(0, 2), rows.Int64(0, 3), rows.Int(0, 4)};
}

// The addition happens in the database, so two processes counting at once both register instead of
// overwriting each other's number.
void PgStatements::CountOtpAttempt(std::int64_t code) {
    db.Run("UPDATE otp_codes SET attempts = attempts + 1 WHERE id = $1", Params(code));
}

// Sets the same flag as RetireOtpCodes, after which NewestOtpCode passes the code over.
void PgStatements::UseOtpCode(std::int64_t code) {
    db.Run("UPDATE otp_codes SET used = 1 WHERE id = $1", Params(code));
}

std::optional<std::int64_t> PgStatements::LearnerByPhone(std::string_view phone) {
    auto rows = db.Run("SELECT id FROM learners WHERE phone = $1", Params(phone));
    if (rows.Count() == 0) return std::nullopt;
    return rows.Int64(0, 0);
}

// The opening balance goes straight into the learner's row; ledger rows come from Record.
std::int64_t PgStatements::InsertLearner(std::string_view phone, std::int64_t at, int balance) {
    return db
        .Run("INSERT INTO learners (phone, created_at, balance) VALUES ($1, $2, $3) RETURNING id",
             Params(phone, at, balance))
        .Int64(0, 0);
}

void PgStatements::InsertSession(std::string_view tokenHash, std::int64_t learner, std::int64_t at) {
    // $3 is used twice, so a new session counts as last used when it was created.
    db.Run("INSERT INTO sessions (token_hash, learner_id, created_at, last_used_at) VALUES ($1, $2, $3, $3)",
           Params(tokenHash, learner, at));
}

// The session's age is not tested here; LastUsedAt is returned for the caller to compare.
std::optional<SessionRow> PgStatements::FindSession(std::string_view tokenHash) {
    auto rows =
        db.Run("SELECT learner_id, last_used_at FROM sessions WHERE token_hash = $1", Params(tokenHash));
    if (rows.Count() == 0) return std::nullopt;
    return SessionRow{rows.Int64(0, 0), rows.Int64(0, 1)};
}

void PgStatements::TouchSession(std::string_view tokenHash, std::int64_t at) {
    db.Run("UPDATE sessions SET last_used_at = $1 WHERE token_hash = $2", Params(at, tokenHash));
}

// True only if a row was removed, so ending the same session twice gives true, then false.
bool PgStatements::DeleteSession(std::string_view tokenHash) {
    return db.Run("DELETE FROM sessions WHERE token_hash = $1", Params(tokenHash)).Changed() > 0;
}

// FOR UPDATE can lock only a row that exists, so the insert first puts a fresh bucket there if the
// key has none. If the bucket is already stored with 2.5 tokens and fresh holds 5, the insert does
// nothing and 2.5 comes back. Another process asking for the same bucket waits at the lock until
// this transaction ends.
BucketRow PgStatements::LockBucket(std::string_view name, std::string_view key, const BucketRow& fresh) {
    db.Run("INSERT INTO rate_buckets (name, key, tokens, at) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
           Params(name, key, fresh.Tokens, fresh.At));
    auto rows = db.Run("SELECT tokens, at FROM rate_buckets WHERE name = $1 AND key = $2 FOR UPDATE",
                       Params(name, key));
    return {rows.Double(0, 0), rows.Int64(0, 1)};
}

// Writes absolute values, not a difference, so the bucket must have been read with LockBucket in
// this transaction; otherwise another process's take could be overwritten.
void PgStatements::SaveBucket(std::string_view name, std::string_view key, const BucketRow& bucket) {
    db.Run("UPDATE rate_buckets SET tokens = $1, at = $2 WHERE name = $3 AND key = $4",
           Params(bucket.Tokens, bucket.At, name, key));
}

// Limited to one name because RateLimiter derives the cut-off from its own burst and rate, which
// differ between limiters.
void PgStatements::DeleteBucketsBefore(std::string_view name, std::int64_t at) {
    db.Run("DELETE FROM rate_buckets WHERE name = $1 AND at < $2", Params(name, at));
}

// Takes no lock, so the number may be out of date by the time a later statement relies on it.
std::optional<int> PgStatements::Balance(std::int64_t learner) {
    return FirstInt(db.Run("SELECT balance FROM learners WHERE id = $1", Params(learner)));
}

// Holding the row makes other writers of this learner's balance wait, so a check of balance
// against HeldCredits stays true until the hold or charge is written. PostgreSQL refuses FOR
// UPDATE in a read-only transaction.
std::optional<int> PgStatements::LockBalance(std::int64_t learner) {
    return FirstInt(db.Run("SELECT balance FROM learners WHERE id = $1 FOR UPDATE", Params(learner)));
}

// The balance and its ledger row change in one transaction, so either both are kept or neither is.
// A negative Delta takes credits away: 50 with -10 becomes 40.
void PgStatements::Record(const LedgerEntry& entry) {
    db.Run("UPDATE learners SET balance = balance + $1 WHERE id = $2", Params(entry.Delta, entry.Learner));
    db.Run(
        "INSERT INTO ledger (learner_id, delta, reason, reference, created_at) VALUES ($1, $2, $3, $4, $5)",
        Params(entry.Learner, entry.Delta, entry.Reason, entry.Reference, entry.At));
}

// SUM over no rows is NULL, which COALESCE turns into 0; holds of 10 and 5 give 15.
int PgStatements::HeldCredits(std::int64_t learner) {
    return db.Run("SELECT COALESCE(SUM(credits), 0) FROM credit_holds WHERE learner_id = $1", Params(learner))
        .Int(0, 0);
}

// Leaves the balance alone: a hold counts only through HeldCredits, so deleting it is enough to
// free the credits.
std::int64_t PgStatements::InsertHold(std::int64_t learner, int credits, std::int64_t at) {
    return db
        .Run("INSERT INTO credit_holds (learner_id, credits, created_at) VALUES ($1, $2, $3) RETURNING id",
             Params(learner, credits, at))
        .Int64(0, 0);
}

std::optional<HoldRow> PgStatements::FindHold(std::int64_t hold) {
    auto rows = db.Run("SELECT learner_id, credits FROM credit_holds WHERE id = $1", Params(hold));
    if (rows.Count() == 0) return std::nullopt;
    return HoldRow{rows.Int64(0, 0), rows.Int(0, 1)};
}

// When two callers delete the same hold, the second waits for the first to commit and then finds
// no row, so only one gets true and may go on to charge for it.
bool PgStatements::DeleteHold(std::int64_t hold) {
    return db.Run("DELETE FROM credit_holds WHERE id = $1", Params(hold)).Changed() > 0;
}

void PgStatements::DeleteHoldsBefore(std::int64_t at) {
    db.Run("DELETE FROM credit_holds WHERE created_at < $1", Params(at));
}

// The flag is stored as an integer and turned into a bool here; weak_points passes through as
// unparsed text.
std::optional<ProfileRow> PgStatements::Profile(std::int64_t learner) {
    auto rows = db.Run(
        "SELECT age_group, goal, cefr_level, placement_done, summary, weak_points FROM learners WHERE id = $1",
        Params(learner));
    if (rows.Count() == 0) return std::nullopt;
    return ProfileRow{rows.Text(0, 0),     rows.Text(0, 1), rows.Text(0, 2),
                      rows.Int(0, 3) != 0, rows.Text(0, 4), rows.Text(0, 5)};
}

// The self-estimate is always stored. With placement already judged B1, saving A2 sets self_level
// to A2 and leaves cefr_level at B1; before placement both become A2.
void PgStatements::SaveProfile(std::int64_t learner, std::string_view ageGroup, std::string_view goal,
                               std::string_view selfLevel) {
    // Until the placement conversation has judged, the learner's own estimate stands for the level.
    db.Run(
        "UPDATE learners SET age_group = $1, goal = $2, self_level = $3, "
        "cefr_level = CASE WHEN placement_done = 0 THEN $3 ELSE cefr_level END WHERE id = $4",
        Params(ageGroup, goal, selfLevel, learner));
}

// Setting placement_done here is what stops later SaveProfile calls from replacing the level.
void PgStatements::SavePlacement(std::int64_t learner, const PlacementRow& placement) {
    db.Run(
        "UPDATE learners SET cefr_level = $1, placement_done = 1, summary = $2, weak_points = $3 WHERE id = $4",
        Params(placement.CefrLevel, placement.Summary, placement.WeakPointsJson, learner));
}

// Counts bytes, not letters: in a UTF-8 database a four-letter Persian word is 8. A learner
// without transcripts gets 0.
std::int64_t PgStatements::SummaryBytes(std::int64_t learner) {
    return db
        .Run("SELECT COALESCE(SUM(octet_length(transcript)), 0) FROM session_summaries WHERE learner_id = $1",
             Params(learner))
        .Int64(0, 0);
}

void PgStatements::InsertSummary(std::int64_t learner, std::int64_t at, bool placement,
                                 std::string_view transcript) {
    db.Run(
        "INSERT INTO session_summaries (learner_id, created_at, placement, transcript) VALUES ($1, $2, $3, $4)",
        Params(learner, at, placement, transcript));
}

// The day values come back as stored, and days without practice are simply absent from the list.
std::vector<std::int64_t> PgStatements::PracticeDaysNewestFirst(std::int64_t learner) {
    auto rows =
        db.Run("SELECT day FROM activity_days WHERE learner_id = $1 ORDER BY day DESC", Params(learner));
    std::vector<std::int64_t> days;
    for (int r = 0; r < rows.Count(); ++r)
        days.push_back(rows.Int64(r, 0));
    return days;
}

// The conflict clause lets the same day be recorded again without an error or a second row.
void PgStatements::RecordPracticeDay(std::int64_t learner, std::int64_t day) {
    db.Run("INSERT INTO activity_days (learner_id, day) VALUES ($1, $2) ON CONFLICT DO NOTHING",
           Params(learner, day));
}

// The selected 1 is never read; only whether a row came back matters.
bool PgStatements::IsUnlocked(std::int64_t learner, std::string_view character) {
    return db.Run("SELECT 1 FROM unlocks WHERE learner_id = $1 AND character_id = $2",
                  Params(learner, character))
               .Count() > 0;
}

// Stores the price paid with the unlock, but takes no credits itself; that needs a Record call in
// the same transaction.
void PgStatements::InsertUnlock(std::int64_t learner, std::string_view character, int price,
                                std::int64_t at) {
    db.Run(
        "INSERT INTO unlocks (learner_id, character_id, price_credits, created_at) VALUES ($1, $2, $3, $4)",
        Params(learner, character, price, at));
}

int PgStatements::WordCount(std::int64_t learner) {
    return db.Run("SELECT COUNT(*) FROM vocab WHERE learner_id = $1", Params(learner)).Int(0, 0);
}

// The word is passed on as given, with no trimming or case folding here.
std::optional<WordCard> PgStatements::WordByText(std::int64_t learner, std::string_view word) {
    auto rows =
        db.Run(std::string("SELECT ") + CardColumns + " FROM vocab WHERE learner_id = $1 AND word = $2",
               Params(learner, word));
    if (rows.Count() == 0) return std::nullopt;
    return ReadCard(rows, 0);
}

// The learner is part of the condition, so another learner's word id looks the same as one that
// does not exist.
std::optional<WordCard> PgStatements::WordById(std::int64_t learner, std::int64_t word) {
    auto rows = db.Run(std::string("SELECT ") + CardColumns + " FROM vocab WHERE learner_id = $1 AND id = $2",
                       Params(learner, word));
    if (rows.Count() == 0) return std::nullopt;
    return ReadCard(rows, 0);
}

// Adding a known word again only fills in a meaning or example that is still blank; text already
// there wins. The conflict branch leaves the creation time, due time and review progress alone, so
// re-adding does not reset the card.
void PgStatements::UpsertWord(const NewWord& word) {
    // A new word is due at once: the learner added it to practise it.
    db.Run(
        "INSERT INTO vocab (learner_id, word, meaning_fa, example, created_at, due_at) VALUES ($1, $2, $3, $4, "
        "$5, $5) "
        "ON CONFLICT (learner_id, word) DO UPDATE SET "
        "meaning_fa = CASE WHEN vocab.meaning_fa = '' THEN excluded.meaning_fa ELSE vocab.meaning_fa END, "
        "example = CASE WHEN vocab.example = '' THEN excluded.example ELSE vocab.example END",
        Params(word.Learner, word.Word, word.MeaningFa, word.Example, word.At));
}

std::vector<WordCard> PgStatements::WordsNewestFirst(std::int64_t learner) {
    return ReadCards(
        db.Run(std::string("SELECT ") + CardColumns + " FROM vocab WHERE learner_id = $1 ORDER BY id DESC",
               Params(learner)));
}

// The most overdue come first, and id settles ties so the limit cuts at a fixed place. With word 9
// due at 90, words 4 and 7 due at 100, now = 100 and limit 2, the result is 9, 4.
std::vector<WordCard> PgStatements::DueWords(std::int64_t learner, std::int64_t now, int limit) {
    return ReadCards(
        db.Run(std::string("SELECT ") + CardColumns +
                   " FROM vocab WHERE learner_id = $1 AND due_at <= $2 ORDER BY due_at, id LIMIT $3",
               Params(learner, now, limit)));
}

// Uses the same condition as DueWords but no limit, so it can exceed the length of that list.
int PgStatements::DueCount(std::int64_t learner, std::int64_t now) {
    return db.Run("SELECT COUNT(*) FROM vocab WHERE learner_id = $1 AND due_at <= $2", Params(learner, now))
        .Int(0, 0);
}

// Locks the card, so two reviews of it run one after the other and the second builds on the
// schedule the first saved.
std::optional<WordSchedule> PgStatements::Schedule(std::int64_t learner, std::int64_t word) {
    auto rows = db.Run(
        "SELECT reps, lapses, stability, difficulty, interval_days, last_review_at, due_at FROM vocab "
        "WHERE id = $1 AND learner_id = $2 FOR UPDATE",
        Params(word, learner));
    if (rows.Count() == 0) return std::nullopt;
    return WordSchedule{rows.Int(0, 0), rows.Int(0, 1),   rows.Double(0, 2), rows.Double(0, 3),
                        rows.Int(0, 4), rows.Int64(0, 5), rows.Int64(0, 6)};
}

// The condition has no learner, so the word must first have been found through Schedule, which
// checks the owner and holds the row.
void PgStatements::SaveSchedule(std::int64_t word, const WordSchedule& s) {
    db.Run(
        "UPDATE vocab SET reps = $1, lapses = $2, stability = $3, difficulty = $4, interval_days = $5, "
        "last_review_at = $6, due_at = $7 WHERE id = $8",
        Params(s.Reps, s.Lapses, s.Stability, s.Difficulty, s.IntervalDays, s.LastReviewAt, s.DueAt, word));
}

// Each review is appended as its own row, tied to the word; the learner is reached through vocab.
void PgStatements::InsertReview(const ReviewRow& review) {
    db.Run(
        "INSERT INTO vocab_reviews (vocab_id, reviewed_at, rating, elapsed_days, interval_days) "
        "VALUES ($1, $2, $3, $4, $5)",
        Params(review.Word, review.ReviewedAt, review.Rating, review.ElapsedDays, review.IntervalDays));
}

// The inner join finds the learner's reviews through their words, so a review whose word is gone
// is not counted.
std::int64_t PgStatements::ReviewCount(std::int64_t learner) {
    return db
        .Run("SELECT COUNT(*) FROM vocab_reviews r JOIN vocab v ON v.id = r.vocab_id WHERE v.learner_id = $1",
             Params(learner))
        .Int64(0, 0);
}

// Keeps each word's reviews together and in time order, with id deciding between equal times, so a
// reader can replay one card's history without sorting.
std::vector<ReviewRow> PgStatements::ReviewLog(std::int64_t learner) {
    auto rows = db.Run(
        "SELECT r.vocab_id, r.reviewed_at, r.rating, r.elapsed_days, r.interval_days FROM vocab_reviews r "
        "JOIN vocab v ON v.id = r.vocab_id WHERE v.learner_id = $1 ORDER BY r.vocab_id, r.reviewed_at, r.id",
        Params(learner));
    std::vector<ReviewRow> log;
    for (int r = 0; r < rows.Count(); ++r)
        log.push_back({rows.Int64(r, 0), rows.Int64(r, 1), rows.Int(r, 2), rows.Int(r, 3), rows.Int(r, 4)});
    return log;
}

std::optional<FittedWeights> PgStatements::Weights(std::int64_t learner) {
    auto rows =
        db.Run("SELECT weights, reviews, fitted_at FROM fsrs_weights WHERE learner_id = $1", Params(learner));
    if (rows.Count() == 0) return std::nullopt;
    return FittedWeights{rows.Text(0, 0), rows.Int64(0, 1), rows.Int64(0, 2)};
}

// Keeps one row per learner: a new fit replaces the weights, the review count and the time
// together, so the three always belong to the same fit.
void PgStatements::SaveWeights(std::int64_t learner, const FittedWeights& weights) {
    db.Run(
        "INSERT INTO fsrs_weights (learner_id, weights, reviews, fitted_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (learner_id) DO UPDATE SET weights = excluded.weights, reviews = excluded.reviews, "
        "fitted_at = excluded.fitted_at",
        Params(learner, weights.Weights, weights.Reviews, weights.FittedAt));
}

// No status is given, so the column default applies. Credits and price are copied into the order,
// and later reads take them from there.
std::int64_t PgStatements::InsertOrder(const NewOrder& order) {
    return db
        .Run(
            "INSERT INTO orders (learner_id, product_id, credits, price_toman, authority, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
            Params(order.Learner, order.ProductId, order.Credits, order.PriceToman, order.Authority,
                   order.At))
        .Int64(0, 0);
}

std::optional<OrderRow> PgStatements::OrderByAuthority(std::string_view authority) {
    return ReadOrder(db.Run(std::string("SELECT ") + OrderColumns + " FROM orders WHERE authority = $1",
                            Params(authority)));
}

std::optional<OrderRow> PgStatements::OrderById(std::int64_t order) {
    return ReadOrder(
        db.Run(std::string("SELECT ") + OrderColumns + " FROM orders WHERE id = $1", Params(order)));
}

// From here on OrderByAuthority finds the order under the new value, not the one given at insert.
void PgStatements::SetOrderAuthority(std::int64_t order, std::string_view authority) {
    db.Run("UPDATE orders SET authority = $1 WHERE id = $2", Params(authority, order));
}

void PgStatements::DeleteOrder(std::int64_t order) {
    db.Run("DELETE FROM orders WHERE id = $1", Params(order));
}

// Another learner's order gives nullopt, just like an unknown id.
std::optional<OrderRow> PgStatements::OrderOf(std::int64_t learner, std::int64_t order) {
    return ReadOrder(
        db.Run(std::string("SELECT ") + OrderColumns + " FROM orders WHERE id = $1 AND learner_id = $2",
               Params(order, learner)));
}

// Under read committed, a second writer of the same order waits for the first to commit and then finds
// it no longer open: exactly one of them changes it.
bool PgStatements::SettleOrder(std::int64_t order, std::string_view status, std::int64_t at) {
    // If two callers settle order 7 at once, the first changes one row and gets true; the second
    // matches none and gets false. An unknown order gives false too, so credits should be granted
    // only on true.
    return db.Run("UPDATE orders SET status = $1, settled_at = $2 WHERE id = $3 AND status = 'open'",
                  Params(status, at, order))
               .Changed() == 1;
}

}  // namespace velunora::server
