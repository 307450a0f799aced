// The store's statements in PostgreSQL's SQL, on one pooled connection inside the caller's transaction.
#pragma once

#include "server/service/PgConnection.h"
#include "server/service/Store.h"

namespace velunora::server {

// Keeps no state besides the connection reference, so PgStore::Run makes a new one for each
// attempt. Calls belong between BEGIN and COMMIT: outside a transaction block the locks would be
// dropped as soon as their own statement ended.
class PgStatements final : public StoreTx {
  public:
    // The connection is borrowed and must outlive this object.
    explicit PgStatements(PgConnection& db) : db(db) {}

    // Call it before reading or changing the phone's codes; a lock taken after the read protects
    // nothing already read.
    void LockPhone(std::string_view phone) override;
    void DeleteOtpCodesBefore(std::int64_t at) override;
    // Counts codes for this phone and address together, not for either alone.
    OtpWindow OtpCodesSince(std::string_view phone, std::string_view address, std::int64_t since) override;
    // The ids of the codes it retired.
    std::vector<std::int64_t> RetireOtpCodes(std::string_view phone) override;
    std::int64_t InsertOtpCode(const NewOtpCode& code) override;
    void DeleteOtpCode(std::int64_t code) override;
    // Makes a retired code good again.
    void ReviveOtpCode(std::int64_t code) override;
    // Gives nullopt when every code of the phone is used or retired.
    std::optional<OtpCodeRow> NewestOtpCode(std::string_view phone) override;
    void CountOtpAttempt(std::int64_t code) override;
    void UseOtpCode(std::int64_t code) override;
    std::optional<std::int64_t> LearnerByPhone(std::string_view phone) override;
    std::int64_t InsertLearner(std::string_view phone, std::int64_t at, int balance) override;
    void InsertSession(std::string_view tokenHash, std::int64_t learner, std::int64_t at) override;
    std::optional<SessionRow> FindSession(std::string_view tokenHash) override;
    void TouchSession(std::string_view tokenHash, std::int64_t at) override;
    // False when there was no such session.
    bool DeleteSession(std::string_view tokenHash) override;
    // Returns the stored bucket, locked; fresh is used only when the key has none yet.
    BucketRow LockBucket(std::string_view name, std::string_view key, const BucketRow& fresh) override;
    void SaveBucket(std::string_view name, std::string_view key, const BucketRow& bucket) override;
    // Removes idle buckets of one name; call it before LockBucket so that a stale one starts anew.
    void DeleteBucketsBefore(std::string_view name, std::int64_t at) override;

    // For showing the balance; use LockBalance when the answer decides a write.
    std::optional<int> Balance(std::int64_t learner) override;
    std::optional<int> LockBalance(std::int64_t learner) override;
    // Changes the balance and adds the ledger row together.
    void Record(const LedgerEntry& entry) override;
    int HeldCredits(std::int64_t learner) override;
    std::int64_t InsertHold(std::int64_t learner, int credits, std::int64_t at) override;
    std::optional<HoldRow> FindHold(std::int64_t hold) override;
    // True for the one caller that removed the hold.
    bool DeleteHold(std::int64_t hold) override;
    // Releases holds left behind, across all learners.
    void DeleteHoldsBefore(std::int64_t at) override;

    std::optional<ProfileRow> Profile(std::int64_t learner) override;
    void SaveProfile(std::int64_t learner, std::string_view ageGroup, std::string_view goal,
                     std::string_view selfLevel) override;
    // Fixes the level against later self-estimates from SaveProfile.
    void SavePlacement(std::int64_t learner, const PlacementRow& placement) override;
    std::int64_t SummaryBytes(std::int64_t learner) override;
    void InsertSummary(std::int64_t learner, std::int64_t at, bool placement,
                       std::string_view transcript) override;
    std::vector<std::int64_t> PracticeDaysNewestFirst(std::int64_t learner) override;
    void RecordPracticeDay(std::int64_t learner, std::int64_t day) override;

    bool IsUnlocked(std::int64_t learner, std::string_view character) override;
    void InsertUnlock(std::int64_t learner, std::string_view character, int price, std::int64_t at) override;

    int WordCount(std::int64_t learner) override;
    // Nullopt when the learner has no such word.
    std::optional<WordCard> WordByText(std::int64_t learner, std::string_view word) override;
    std::optional<WordCard> WordById(std::int64_t learner, std::int64_t word) override;
    // Safe to repeat for a word already in the list: its schedule is kept.
    void UpsertWord(const NewWord& word) override;
    std::vector<WordCard> WordsNewestFirst(std::int64_t learner) override;
    std::vector<WordCard> DueWords(std::int64_t learner, std::int64_t now, int limit) override;
    int DueCount(std::int64_t learner, std::int64_t now) override;
    // Takes a row lock in spite of being a read, so it works in RunWrite but not in RunRead, whose
    // transaction is read-only.
    std::optional<WordSchedule> Schedule(std::int64_t learner, std::int64_t word) override;
    void SaveSchedule(std::int64_t word, const WordSchedule& schedule) override;
    void InsertReview(const ReviewRow& review) override;
    std::int64_t ReviewCount(std::int64_t learner) override;
    // Ordered by word, then by time.
    std::vector<ReviewRow> ReviewLog(std::int64_t learner) override;
    std::optional<FittedWeights> Weights(std::int64_t learner) override;
    void SaveWeights(std::int64_t learner, const FittedWeights& weights) override;

    std::int64_t InsertOrder(const NewOrder& order) override;
    // Does not check whose order it is; OrderOf does.
    std::optional<OrderRow> OrderByAuthority(std::string_view authority) override;
    std::optional<OrderRow> OrderById(std::int64_t order) override;
    void SetOrderAuthority(std::int64_t order, std::string_view authority) override;
    void DeleteOrder(std::int64_t order) override;
    std::optional<OrderRow> OrderOf(std::int64_t learner, std::int64_t order) override;
    // True only for the call that moved the order out of the open state.
    bool SettleOrder(std::int64_t order, std::string_view status, std::int64_t at) override;

  private:
    // Owned by the Lease in PgStore::Run, which outlives this object.
    PgConnection& db;
};

}  // namespace velunora::server
