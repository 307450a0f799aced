/*
 * Carries out the server's reads and writes as single SQL statements: a method prepares one, binds
 * its values, runs it and turns result columns into a plain row struct. Columns are read by
 * position, so a SELECT list and the code that reads it must change together. No method opens a
 * transaction, so steps that belong together, within a method or across several, rely on the one
 * the caller holds. A missing row is reported as nullopt or false by the lookups that can miss,
 * while most updates and deletes pass over it silently.
 */
#include "server/service/SqliteStatements.h"

namespace velunora::server {
namespace {

// The order is a contract with ReadCard, which reads by position: id is 0 and due_at is 6. A
// column added in the middle would shift every later value into the wrong field.
constexpr const char* CardColumns = "id, word, meaning_fa, example, reps, interval_days, due_at";

WordCard ReadCard(engine::Statement& row) {
    return {row.Int64(0), row.Text(1), row.Text(2), row.Text(3), row.Int(4), row.Int(5), row.Int64(6)};
}

// Expects the parameters to be bound already and steps to the end; no match gives an empty vector.
std::vector<WordCard> ReadCards(engine::Statement& rows) {
    std::vector<WordCard> cards;
    while (rows.Step())
        cards.push_back(ReadCard(rows));
    return cards;
}

// Positions 0 to 4 follow OrderColumns below, so the two have to change together.
OrderRow ReadOrder(engine::Statement& row) {
    return {row.Int64(0), row.Int64(1), row.Int(2), row.Int(3), row.Text(4)};
}

constexpr const char* OrderColumns = "id, learner_id, credits, price_toman, status";

}  // namespace

// The writer's immediate transaction already excludes every other writer, of this process and others.
void SqliteStatements::LockPhone(std::string_view) {}

// Goes by age alone, used or not and for every phone. A code created exactly at `at` stays.
void SqliteStatements::DeleteOtpCodesBefore(std::int64_t at) {
    sql.Prepare("DELETE FROM otp_codes WHERE created_at < ?").BindInt64(1, at).Run();
}

// Counts the codes one address requested for one phone, strictly after `since`. Used and retired
// codes count too, because `used` is not in the filter. With `since` 1000 and codes created at
// 1000, 1200 and 1500, Count is 2, Oldest 1200 and Newest 1500.
OtpWindow SqliteStatements::OtpCodesSince(std::string_view phone, std::string_view address,
                                          std::int64_t since) {
    auto& row = sql.Prepare(
        "SELECT COUNT(*), MAX(created_at), MIN(created_at) FROM otp_codes WHERE phone = ? AND address = ? "
        "AND created_at > ?");
    // An aggregate without GROUP BY yields one row even when nothing matches, so the result of
    // Step needs no check.
    row.BindText(1, phone).BindText(2, address).BindInt64(3, since).Step();
    OtpWindow window;
    window.Count = row.Int(0);
    // With no match COUNT is 0 but MAX and MIN are NULL: Newest then keeps its default and Oldest
    // becomes 0.
    if (!row.IsNull(1)) window.Newest = row.Int64(1);
    window.Oldest = row.IsNull(2) ? 0 : row.Int64(2);
    return window;
}

// Marks the phone's open codes as used and returns their ids, so that exactly these can be
// reopened through ReviveOtpCode. Both statements need the same transaction, or a code inserted
// between them would be retired without being listed.
std::vector<std::int64_t> SqliteStatements::RetireOtpCodes(std::string_view phone) {
    auto& open = sql.Prepare("SELECT id FROM otp_codes WHERE phone = ? AND used = 0").BindText(1, phone);
    std::vector<std::int64_t> retired;
    // The ids have to be collected before the update, after which the same condition would match
    // nothing.
    while (open.Step())
        retired.push_back(open.Int64(0));
    sql.Prepare("UPDATE otp_codes SET used = 1 WHERE phone = ? AND used = 0").BindText(1, phone).Run();
    return retired;
}

// Leaves out `attempts` and `used`, whose schema defaults of 0 make the new code open and untried.
std::int64_t SqliteStatements::InsertOtpCode(const NewOtpCode& code) {
    sql.Prepare(
           "INSERT INTO otp_codes (phone, salt, code_hash, created_at, expires_at, address) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .BindText(1, code.Phone)
        .BindText(2, code.Salt)
        .BindText(3, code.CodeHash)
        .BindInt64(4, code.CreatedAt)
        .BindInt64(5, code.ExpiresAt)
        .BindText(6, code.Address)
        .Run();
    // Refers to the connection's latest insert, so it has to be read before another one runs.
    return sql.LastInsertRowId();
}

void SqliteStatements::DeleteOtpCode(std::int64_t code) {
    sql.Prepare("DELETE FROM otp_codes WHERE id = ?").BindInt64(1, code).Run();
}

// Clears only the used mark. The attempts already counted and the original expiry stay, so a
// revived code gets no fresh allowance.
void SqliteStatements::ReviveOtpCode(std::int64_t code) {
    sql.Prepare("UPDATE otp_codes SET used = 0 WHERE id = ?").BindInt64(1, code).Run();
}

// Orders by id, not by creation time, so two codes created at the same moment still have a
// definite newest. An expired code or one with many attempts is returned as well: the row carries
// both values for the caller to judge.
std::optional<OtpCodeRow> SqliteStatements::NewestOtpCode(std::string_view phone) {
    auto& row = sql.Prepare(
        "SELECT id, salt, code_hash, expires_at, attempts FROM otp_codes WHERE phone = ? AND used = 0 "
        "ORDER BY id DESC LIMIT 1");
    if (!row.BindText(1, phone).Step()) return std::nullopt;
    return OtpCodeRow{row.Int64(0), row.Text(1), row.Text(2), row.Int64(3), row.Int(4)};
}

// Adds in SQL instead of writing back a number read earlier, so no attempt is lost to a stale
// value.
void SqliteStatements::CountOtpAttempt(std::int64_t code) {
    sql.Prepare("UPDATE otp_codes SET attempts = attempts + 1 WHERE id = ?").BindInt64(1, code).Run();
}

void SqliteStatements::UseOtpCode(std::int64_t code) {
    sql.Prepare("UPDATE otp_codes SET used = 1 WHERE id = ?").BindInt64(1, code).Run();
}

std::optional<std::int64_t> SqliteStatements::LearnerByPhone(std::string_view phone) {
    auto& row = sql.Prepare("SELECT id FROM learners WHERE phone = ?");
    if (!row.BindText(1, phone).Step()) return std::nullopt;
    return row.Int64(0);
}

// Puts the opening balance straight into the row and writes no ledger entry, so the ledger's
// deltas alone need not add up to the balance. The schema refuses a phone that already has a
// learner and a negative balance.
std::int64_t SqliteStatements::InsertLearner(std::string_view phone, std::int64_t at, int balance) {
    sql.Prepare("INSERT INTO learners (phone, created_at, balance) VALUES (?, ?, ?)")
        .BindText(1, phone)
        .BindInt64(2, at)
        .BindInt64(3, balance)
        .Run();
    return sql.LastInsertRowId();
}

// Both times start at `at`. Left to its default of 0, last_used_at would make a new session look
// long unused.
void SqliteStatements::InsertSession(std::string_view tokenHash, std::int64_t learner, std::int64_t at) {
    sql.Prepare("INSERT INTO sessions (token_hash, learner_id, created_at, last_used_at) VALUES (?, ?, ?, ?)")
        .BindText(1, tokenHash)
        .BindInt64(2, learner)
        .BindInt64(3, at)
        .BindInt64(4, at)
        .Run();
}

// Does not judge whether the session has ended; it returns the last use so that the caller can.
std::optional<SessionRow> SqliteStatements::FindSession(std::string_view tokenHash) {
    auto& row = sql.Prepare("SELECT learner_id, last_used_at FROM sessions WHERE token_hash = ?");
    if (!row.BindText(1, tokenHash).Step()) return std::nullopt;
    return SessionRow{row.Int64(0), row.Int64(1)};
}

void SqliteStatements::TouchSession(std::string_view tokenHash, std::int64_t at) {
    sql.Prepare("UPDATE sessions SET last_used_at = ? WHERE token_hash = ?")
        .BindInt64(1, at)
        .BindText(2, tokenHash)
        .Run();
}

bool SqliteStatements::DeleteSession(std::string_view tokenHash) {
    sql.Prepare("DELETE FROM sessions WHERE token_hash = ?").BindText(1, tokenHash).Run();
    // False means that no session had this hash, for instance at a second sign-out.
    return sql.Changes() > 0;
}

// Makes sure the bucket exists, then reads it. `fresh` counts only for a new bucket: if one with 2
// tokens is stored and `fresh` holds 5, the insert is ignored and 2 comes back. The caller
// computes the new state and stores it with SaveBucket in the same transaction, or another process
// could spend the same tokens.
BucketRow SqliteStatements::LockBucket(std::string_view name, std::string_view key, const BucketRow& fresh) {
    sql.Prepare("INSERT OR IGNORE INTO rate_buckets (name, key, tokens, at) VALUES (?, ?, ?, ?)")
        .BindText(1, name)
        .BindText(2, key)
        .BindDouble(3, fresh.Tokens)
        .BindInt64(4, fresh.At)
        .Run();
    auto& row = sql.Prepare("SELECT tokens, at FROM rate_buckets WHERE name = ? AND key = ?");
    // The insert above guarantees a row, so the result of Step is not checked.
    row.BindText(1, name).BindText(2, key).Step();
    return {row.Double(0), row.Int64(1)};
}

// Only updates: a bucket that LockBucket has not created is not stored, and nothing reports it.
void SqliteStatements::SaveBucket(std::string_view name, std::string_view key, const BucketRow& bucket) {
    sql.Prepare("UPDATE rate_buckets SET tokens = ?, at = ? WHERE name = ? AND key = ?")
        .BindDouble(1, bucket.Tokens)
        .BindInt64(2, bucket.At)
        .BindText(3, name)
        .BindText(4, key)
        .Run();
}

// Limited to one bucket name, so kinds of bucket with different lifetimes can be cleared with
// different cut-offs.
void SqliteStatements::DeleteBucketsBefore(std::string_view name, std::int64_t at) {
    sql.Prepare("DELETE FROM rate_buckets WHERE name = ? AND at < ?")
        .BindText(1, name)
        .BindInt64(2, at)
        .Run();
}

// An unknown learner gives nullopt, which is different from a balance of 0. Credits on hold are
// still included; HeldCredits gives the part to subtract.
std::optional<int> SqliteStatements::Balance(std::int64_t learner) {
    auto& row = sql.Prepare("SELECT balance FROM learners WHERE id = ?");
    if (!row.BindInt64(1, learner).Step()) return std::nullopt;
    return row.Int(0);
}

// A plain read is enough inside the writer's immediate transaction, since no one else can change
// the balance before it ends. Outside such a transaction this locks nothing.
std::optional<int> SqliteStatements::LockBalance(std::int64_t learner) {
    return Balance(learner);
}

// Changes the balance and logs the change, so both statements must commit or roll back together. A
// negative delta is a charge. The schema's CHECK refuses to go below zero: a delta of -50 on a
// balance of 30 is rejected, not cut to fit.
void SqliteStatements::Record(const LedgerEntry& entry) {
    sql.Prepare("UPDATE learners SET balance = balance + ? WHERE id = ?")
        .BindInt64(1, entry.Delta)
        .BindInt64(2, entry.Learner)
        .Run();
    sql.Prepare(
           "INSERT INTO ledger (learner_id, delta, reason, reference, created_at) VALUES (?, ?, ?, ?, ?)")
        .BindInt64(1, entry.Learner)
        .BindInt64(2, entry.Delta)
        .BindText(3, entry.Reason)
        .BindText(4, entry.Reference)
        .BindInt64(5, entry.At)
        .Run();
}

// SUM over no rows is NULL, which COALESCE turns into 0. Holds of 3 and 5 credits give 8.
int SqliteStatements::HeldCredits(std::int64_t learner) {
    auto& row = sql.Prepare("SELECT COALESCE(SUM(credits), 0) FROM credit_holds WHERE learner_id = ?");
    row.BindInt64(1, learner).Step();
    return row.Int(0);
}

// Sets credits aside without touching the balance or comparing with it, so the caller checks
// Balance less HeldCredits first. The schema refuses a hold of zero or fewer credits.
std::int64_t SqliteStatements::InsertHold(std::int64_t learner, int credits, std::int64_t at) {
    sql.Prepare("INSERT INTO credit_holds (learner_id, credits, created_at) VALUES (?, ?, ?)")
        .BindInt64(1, learner)
        .BindInt64(2, credits)
        .BindInt64(3, at)
        .Run();
    return sql.LastInsertRowId();
}

std::optional<HoldRow> SqliteStatements::FindHold(std::int64_t hold) {
    auto& row = sql.Prepare("SELECT learner_id, credits FROM credit_holds WHERE id = ?");
    if (!row.BindInt64(1, hold).Step()) return std::nullopt;
    return HoldRow{row.Int64(0), row.Int(1)};
}

// The result tells the caller whether it was the one that removed the hold. A second attempt on
// the same id gets false, so a turn can be settled once.
bool SqliteStatements::DeleteHold(std::int64_t hold) {
    sql.Prepare("DELETE FROM credit_holds WHERE id = ?").BindInt64(1, hold).Run();
    return sql.Changes() > 0;
}

// Clears old holds of all learners, which makes their credits spendable again, as HeldCredits no
// longer counts them.
void SqliteStatements::DeleteHoldsBefore(std::int64_t at) {
    sql.Prepare("DELETE FROM credit_holds WHERE created_at < ?").BindInt64(1, at).Run();
}

std::optional<ProfileRow> SqliteStatements::Profile(std::int64_t learner) {
    auto& row = sql.Prepare(
        "SELECT age_group, goal, cefr_level, placement_done, summary, weak_points FROM learners WHERE id = ?");
    if (!row.BindInt64(1, learner).Step()) return std::nullopt;
    // weak_points is passed on as the stored JSON text, not parsed here.
    return ProfileRow{row.Text(0), row.Text(1), row.Text(2), row.Int(3) != 0, row.Text(4), row.Text(5)};
}

// The numbered parameters let ?3 fill two columns from one binding. A learner who picks B1 before
// placement gets B1 as both self_level and cefr_level; once placement has set A2, picking B1
// changes self_level only.
void SqliteStatements::SaveProfile(std::int64_t learner, std::string_view ageGroup, std::string_view goal,
                                   std::string_view selfLevel) {
    // Until the placement conversation has judged, the learner's own estimate stands for the level.
    sql.Prepare(
           "UPDATE learners SET age_group = ?1, goal = ?2, self_level = ?3, "
           "cefr_level = CASE WHEN placement_done = 0 THEN ?3 ELSE cefr_level END WHERE id = ?4")
        .BindText(1, ageGroup)
        .BindText(2, goal)
        .BindText(3, selfLevel)
        .BindInt64(4, learner)
        .Run();
}

// Setting placement_done in the same statement as the level is what stops a later SaveProfile from
// overwriting it.
void SqliteStatements::SavePlacement(std::int64_t learner, const PlacementRow& placement) {
    sql.Prepare(
           "UPDATE learners SET cefr_level = ?, placement_done = 1, summary = ?, weak_points = ? WHERE id = ?")
        .BindText(1, placement.CefrLevel)
        .BindText(2, placement.Summary)
        .BindText(3, placement.WeakPointsJson)
        .BindInt64(4, learner)
        .Run();
}

// LENGTH of a TEXT value counts characters, so the cast to BLOB is needed to get bytes: four
// Persian letters are 4 characters but 8 bytes in UTF-8.
std::int64_t SqliteStatements::SummaryBytes(std::int64_t learner) {
    auto& row = sql.Prepare(
        "SELECT COALESCE(SUM(LENGTH(CAST(transcript AS BLOB))), 0) FROM session_summaries WHERE learner_id = ?");
    row.BindInt64(1, learner).Step();
    return row.Int64(0);
}

void SqliteStatements::InsertSummary(std::int64_t learner, std::int64_t at, bool placement,
                                     std::string_view transcript) {
    sql.Prepare(
           "INSERT INTO session_summaries (learner_id, created_at, placement, transcript) VALUES (?, ?, ?, ?)")
        .BindInt64(1, learner)
        .BindInt64(2, at)
        .BindInt64(3, placement ? 1 : 0)
        .BindText(4, transcript)
        .Run();
}

// The table's primary key holds a day once per learner, so the list has no duplicates and strictly
// falls.
std::vector<std::int64_t> SqliteStatements::PracticeDaysNewestFirst(std::int64_t learner) {
    auto& rows = sql.Prepare("SELECT day FROM activity_days WHERE learner_id = ? ORDER BY day DESC");
    rows.BindInt64(1, learner);
    std::vector<std::int64_t> days;
    while (rows.Step())
        days.push_back(rows.Int64(0));
    return days;
}

// Can be called for every turn: the first one of a day adds the row and later ones are ignored.
void SqliteStatements::RecordPracticeDay(std::int64_t learner, std::int64_t day) {
    sql.Prepare("INSERT OR IGNORE INTO activity_days (learner_id, day) VALUES (?, ?)")
        .BindInt64(1, learner)
        .BindInt64(2, day)
        .Run();
}

// Only the existence of a row matters, so the answer is whether Step finds one.
bool SqliteStatements::IsUnlocked(std::int64_t learner, std::string_view character) {
    auto& row = sql.Prepare("SELECT 1 FROM unlocks WHERE learner_id = ? AND character_id = ?");
    return row.BindInt64(1, learner).BindText(2, character).Step();
}

// A plain insert, unlike RecordPracticeDay: a second unlock of the same character breaks the
// primary key. Check IsUnlocked first, in the same transaction.
void SqliteStatements::InsertUnlock(std::int64_t learner, std::string_view character, int price,
                                    std::int64_t at) {
    sql.Prepare(
           "INSERT INTO unlocks (learner_id, character_id, price_credits, created_at) VALUES (?, ?, ?, ?)")
        .BindInt64(1, learner)
        .BindText(2, character)
        .BindInt64(3, price)
        .BindInt64(4, at)
        .Run();
}

int SqliteStatements::WordCount(std::int64_t learner) {
    auto& row = sql.Prepare("SELECT COUNT(*) FROM vocab WHERE learner_id = ?");
    row.BindInt64(1, learner).Step();
    return row.Int(0);
}

// Compares exactly, as the UNIQUE constraint does, so "Go" and "go" are two words and at most one
// row matches.
std::optional<WordCard> SqliteStatements::WordByText(std::int64_t learner, std::string_view word) {
    auto& row =
        sql.Prepare(std::string("SELECT ") + CardColumns + " FROM vocab WHERE learner_id = ? AND word = ?");
    if (!row.BindInt64(1, learner).BindText(2, word).Step()) return std::nullopt;
    return ReadCard(row);
}

// The learner is part of the condition, so the id of another learner's word gives nullopt, just
// like an unknown id.
std::optional<WordCard> SqliteStatements::WordById(std::int64_t learner, std::int64_t word) {
    auto& row =
        sql.Prepare(std::string("SELECT ") + CardColumns + " FROM vocab WHERE learner_id = ? AND id = ?");
    if (!row.BindInt64(1, learner).BindInt64(2, word).Step()) return std::nullopt;
    return ReadCard(row);
}

// Adding a known word again keeps its schedule and fills only the gaps. If the stored meaning is
// empty and the example is "a", adding meaning "m" with example "b" leaves "m" and "a". In the
// update part a bare column name is the stored value and `excluded` the offered one.
void SqliteStatements::UpsertWord(const NewWord& word) {
    // A new word is due at once: the learner added it to practise it.
    sql.Prepare(
           "INSERT INTO vocab (learner_id, word, meaning_fa, example, created_at, due_at) VALUES (?1, ?2, ?3, ?4, "
           "?5, ?5) "
           "ON CONFLICT (learner_id, word) DO UPDATE SET "
           "meaning_fa = CASE WHEN meaning_fa = '' THEN excluded.meaning_fa ELSE meaning_fa END, "
           "example = CASE WHEN example = '' THEN excluded.example ELSE example END")
        .BindInt64(1, word.Learner)
        .BindText(2, word.Word)
        .BindText(3, word.MeaningFa)
        .BindText(4, word.Example)
        .BindInt64(5, word.At)
        .Run();
}

// Sorts by id, which UpsertWord leaves alone on a conflict, so adding a known word again does not
// move it to the top.
std::vector<WordCard> SqliteStatements::WordsNewestFirst(std::int64_t learner) {
    auto& rows = sql.Prepare(std::string("SELECT ") + CardColumns +
                             " FROM vocab WHERE learner_id = ? ORDER BY id DESC");
    rows.BindInt64(1, learner);
    return ReadCards(rows);
}

// The longest overdue come first, with id settling ties so that the order is stable. A word due
// exactly at `now` is included. SQLite takes a negative limit as no limit.
std::vector<WordCard> SqliteStatements::DueWords(std::int64_t learner, std::int64_t now, int limit) {
    auto& rows = sql.Prepare(std::string("SELECT ") + CardColumns +
                             " FROM vocab WHERE learner_id = ? AND due_at <= ? ORDER BY due_at, id LIMIT ?");
    rows.BindInt64(1, learner).BindInt64(2, now).BindInt64(3, limit);
    return ReadCards(rows);
}

// Uses the condition of DueWords without its limit, so the count can exceed the length of that
// list.
int SqliteStatements::DueCount(std::int64_t learner, std::int64_t now) {
    auto& row = sql.Prepare("SELECT COUNT(*) FROM vocab WHERE learner_id = ? AND due_at <= ?");
    row.BindInt64(1, learner).BindInt64(2, now).Step();
    return row.Int(0);
}

std::optional<WordSchedule> SqliteStatements::Schedule(std::int64_t learner, std::int64_t word) {
    auto& row = sql.Prepare(
        "SELECT reps, lapses, stability, difficulty, interval_days, last_review_at, due_at FROM vocab "
        "WHERE id = ? AND learner_id = ?");
    if (!row.BindInt64(1, word).BindInt64(2, learner).Step()) return std::nullopt;
    // Filled by position: the SELECT list has to keep the order of WordSchedule's fields.
    return WordSchedule{row.Int(0), row.Int(1),   row.Double(2), row.Double(3),
                        row.Int(4), row.Int64(5), row.Int64(6)};
}

// Overwrites the whole schedule and, unlike Schedule, does not check whose word it is. Pass an id
// that Schedule or WordById has already found for the learner.
void SqliteStatements::SaveSchedule(std::int64_t word, const WordSchedule& s) {
    sql.Prepare(
           "UPDATE vocab SET reps = ?, lapses = ?, stability = ?, difficulty = ?, interval_days = ?, "
           "last_review_at = ?, due_at = ? WHERE id = ?")
        .BindInt64(1, s.Reps)
        .BindInt64(2, s.Lapses)
        .BindDouble(3, s.Stability)
        .BindDouble(4, s.Difficulty)
        .BindInt64(5, s.IntervalDays)
        .BindInt64(6, s.LastReviewAt)
        .BindInt64(7, s.DueAt)
        .BindInt64(8, word)
        .Run();
}

// Adds to the log only; the word's own schedule changes through SaveSchedule, so a review needs
// both calls in one transaction.
void SqliteStatements::InsertReview(const ReviewRow& review) {
    sql.Prepare(
           "INSERT INTO vocab_reviews (vocab_id, reviewed_at, rating, elapsed_days, interval_days) "
           "VALUES (?, ?, ?, ?, ?)")
        .BindInt64(1, review.Word)
        .BindInt64(2, review.ReviewedAt)
        .BindInt64(3, review.Rating)
        .BindInt64(4, review.ElapsedDays)
        .BindInt64(5, review.IntervalDays)
        .Run();
}

// A review row names only its word, so the learner is reached through the join with vocab.
std::int64_t SqliteStatements::ReviewCount(std::int64_t learner) {
    auto& row = sql.Prepare(
        "SELECT COUNT(*) FROM vocab_reviews r JOIN vocab v ON v.id = r.vocab_id WHERE v.learner_id = ?");
    row.BindInt64(1, learner).Step();
    return row.Int64(0);
}

// Groups the log by word, oldest review first within each, so a reader can replay one word's
// history after another. The id decides between reviews of a word at the same time.
std::vector<ReviewRow> SqliteStatements::ReviewLog(std::int64_t learner) {
    auto& rows = sql.Prepare(
        "SELECT r.vocab_id, r.reviewed_at, r.rating, r.elapsed_days, r.interval_days FROM vocab_reviews r "
        "JOIN vocab v ON v.id = r.vocab_id WHERE v.learner_id = ? ORDER BY r.vocab_id, r.reviewed_at, r.id");
    rows.BindInt64(1, learner);
    std::vector<ReviewRow> log;
    while (rows.Step())
        log.push_back({rows.Int64(0), rows.Int64(1), rows.Int(2), rows.Int(3), rows.Int(4)});
    return log;
}

std::optional<FittedWeights> SqliteStatements::Weights(std::int64_t learner) {
    auto& row = sql.Prepare("SELECT weights, reviews, fitted_at FROM fsrs_weights WHERE learner_id = ?");
    if (!row.BindInt64(1, learner).Step()) return std::nullopt;
    return FittedWeights{row.Text(0), row.Int64(1), row.Int64(2)};
}

// Keeps one row per learner and replaces all of it, unlike UpsertWord, so the weights never stand
// beside the review count of an earlier fit.
void SqliteStatements::SaveWeights(std::int64_t learner, const FittedWeights& weights) {
    sql.Prepare(
           "INSERT INTO fsrs_weights (learner_id, weights, reviews, fitted_at) VALUES (?, ?, ?, ?) "
           "ON CONFLICT (learner_id) DO UPDATE SET weights = excluded.weights, reviews = excluded.reviews, "
           "fitted_at = excluded.fitted_at")
        .BindInt64(1, learner)
        .BindText(2, weights.Weights)
        .BindInt64(3, weights.Reviews)
        .BindInt64(4, weights.FittedAt)
        .Run();
}

// The status is left to its default, 'open', the only state SettleOrder acts on. The authority is
// UNIQUE, so even a provisional one has to differ from that of every other order.
std::int64_t SqliteStatements::InsertOrder(const NewOrder& order) {
    sql.Prepare(
           "INSERT INTO orders (learner_id, product_id, credits, price_toman, authority, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?)")
        .BindInt64(1, order.Learner)
        .BindText(2, order.ProductId)
        .BindInt64(3, order.Credits)
        .BindInt64(4, order.PriceToman)
        .BindText(5, order.Authority)
        .BindInt64(6, order.At)
        .Run();
    return sql.LastInsertRowId();
}

std::optional<OrderRow> SqliteStatements::OrderByAuthority(std::string_view authority) {
    auto& row = sql.Prepare(std::string("SELECT ") + OrderColumns + " FROM orders WHERE authority = ?");
    if (!row.BindText(1, authority).Step()) return std::nullopt;
    return ReadOrder(row);
}

std::optional<OrderRow> SqliteStatements::OrderById(std::int64_t order) {
    auto& row = sql.Prepare(std::string("SELECT ") + OrderColumns + " FROM orders WHERE id = ?");
    if (!row.BindInt64(1, order).Step()) return std::nullopt;
    return ReadOrder(row);
}

// From here on OrderByAuthority finds the order under the new value only. A value that another
// order already has is refused by the UNIQUE constraint.
void SqliteStatements::SetOrderAuthority(std::int64_t order, std::string_view authority) {
    sql.Prepare("UPDATE orders SET authority = ? WHERE id = ?")
        .BindText(1, authority)
        .BindInt64(2, order)
        .Run();
}

// Does not look at the status, so a settled order would go as well; the caller has to know that
// the order may be dropped.
void SqliteStatements::DeleteOrder(std::int64_t order) {
    sql.Prepare("DELETE FROM orders WHERE id = ?").BindInt64(1, order).Run();
}

// Matches both ids, so another learner's order looks the same as one that does not exist.
std::optional<OrderRow> SqliteStatements::OrderOf(std::int64_t learner, std::int64_t order) {
    auto& row =
        sql.Prepare(std::string("SELECT ") + OrderColumns + " FROM orders WHERE id = ? AND learner_id = ?");
    if (!row.BindInt64(1, order).BindInt64(2, learner).Step()) return std::nullopt;
    return ReadOrder(row);
}

// The status test and the change are one statement, so an order leaves 'open' only once. If 'paid'
// is reported twice, the first call returns true and the second false, with settled_at unchanged.
// The schema accepts no status but 'open', 'paid' and 'failed'.
bool SqliteStatements::SettleOrder(std::int64_t order, std::string_view status, std::int64_t at) {
    sql.Prepare("UPDATE orders SET status = ?, settled_at = ? WHERE id = ? AND status = 'open'")
        .BindText(1, status)
        .BindInt64(2, at)
        .BindInt64(3, order)
        .Run();
    // Credits have to be granted on true only: false means that the order was settled earlier or
    // does not exist.
    return sql.Changes() == 1;
}

}  // namespace velunora::server
