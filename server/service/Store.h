// Where the server keeps everything that outlives a request, behind the statements the services need:
// each a named operation with typed rows, so that no service writes SQL and no backend builds SQL from
// what a client sent. Several server processes may share one store; whatever they must agree on (codes,
// rate limits, sessions, holds, orders) lives here, never in a process.
//
// A service runs its statements inside Read (a consistent snapshot, possibly in parallel with other
// reads) or Write (one transaction, committed when the function returns and rolled back when it
// throws). In a write, the Lock* statements serialise concurrent writers of the same learner, phone or
// bucket across processes until the transaction ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velunora::server {

struct OtpWindow {
    int Count = 0;  // codes of the phone and address since the window's start
    std::optional<std::int64_t> Newest;
    std::int64_t Oldest = 0;
};

struct OtpCodeRow {
    std::int64_t Id = 0;
    std::string Salt, CodeHash;
    std::int64_t ExpiresAt = 0;
    int Attempts = 0;
};

struct NewOtpCode {
    std::string Phone, Salt, CodeHash, Address;
    std::int64_t CreatedAt = 0, ExpiresAt = 0;
};

struct SessionRow {
    std::int64_t Learner = 0, LastUsedAt = 0;
};

struct BucketRow {
    double Tokens = 0;
    std::int64_t At = 0;
};

struct HoldRow {
    std::int64_t Learner = 0;
    int Credits = 0;
};

struct LedgerEntry {
    std::int64_t Learner = 0;
    int Delta = 0;
    std::string_view Reason, Reference;
    std::int64_t At = 0;
};

struct ProfileRow {
    std::string AgeGroup, Goal, CefrLevel;
    bool PlacementDone = false;
    std::string Summary, WeakPointsJson;
};

struct PlacementRow {
    std::string CefrLevel, Summary, WeakPointsJson;
};

struct WordCard {
    std::int64_t Id = 0;
    std::string Word, MeaningFa, Example;
    int Reps = 0, IntervalDays = 0;
    std::int64_t DueAt = 0;
};

struct NewWord {
    std::int64_t Learner = 0;
    std::string Word, MeaningFa, Example;
    std::int64_t At = 0;
};

// The scheduling state of one card, as the store keeps it.
struct WordSchedule {
    int Reps = 0, Lapses = 0;
    double Stability = 0, Difficulty = 0;
    int IntervalDays = 0;
    std::int64_t LastReviewAt = 0, DueAt = 0;
};

struct ReviewRow {
    std::int64_t Word = 0, ReviewedAt = 0;
    int Rating = 0, ElapsedDays = 0, IntervalDays = 0;
};

struct FittedWeights {
    std::string Weights;
    std::int64_t Reviews = 0, FittedAt = 0;
};

struct NewOrder {
    std::int64_t Learner = 0;
    std::string ProductId;
    int Credits = 0, PriceToman = 0;
    std::string Authority;
    std::int64_t At = 0;
};

struct OrderRow {
    std::int64_t Id = 0, Learner = 0;
    int Credits = 0, PriceToman = 0;
    std::string Status;
};

// The statements, inside one Read or Write. Writing statements throw when called inside a Read.
class StoreTx {
  public:
    virtual ~StoreTx() = default;

    // Sign-in codes, sessions and token buckets.
    virtual void LockPhone(std::string_view phone) = 0;
    virtual void DeleteOtpCodesBefore(std::int64_t at) = 0;
    virtual OtpWindow OtpCodesSince(std::string_view phone, std::string_view address, std::int64_t since) = 0;
    // The ids of the codes it retired.
    virtual std::vector<std::int64_t> RetireOtpCodes(std::string_view phone) = 0;
    virtual std::int64_t InsertOtpCode(const NewOtpCode& code) = 0;
    virtual void DeleteOtpCode(std::int64_t code) = 0;
    // Makes a retired code good again.
    virtual void ReviveOtpCode(std::int64_t code) = 0;
    virtual std::optional<OtpCodeRow> NewestOtpCode(std::string_view phone) = 0;
    virtual void CountOtpAttempt(std::int64_t code) = 0;
    virtual void UseOtpCode(std::int64_t code) = 0;
    virtual std::optional<std::int64_t> LearnerByPhone(std::string_view phone) = 0;
    virtual std::int64_t InsertLearner(std::string_view phone, std::int64_t at, int balance) = 0;
    virtual void InsertSession(std::string_view tokenHash, std::int64_t learner, std::int64_t at) = 0;
    virtual std::optional<SessionRow> FindSession(std::string_view tokenHash) = 0;
    virtual void TouchSession(std::string_view tokenHash, std::int64_t at) = 0;
    virtual bool DeleteSession(std::string_view tokenHash) = 0;
    // The bucket (created with `fresh` when missing), locked until the transaction ends.
    virtual BucketRow LockBucket(std::string_view name, std::string_view key, const BucketRow& fresh) = 0;
    virtual void SaveBucket(std::string_view name, std::string_view key, const BucketRow& bucket) = 0;
    virtual void DeleteBucketsBefore(std::string_view name, std::int64_t at) = 0;

    // Balances, the ledger and credit holds.
    virtual std::optional<int> Balance(std::int64_t learner) = 0;
    // The balance, locking the learner's row until the transaction ends.
    virtual std::optional<int> LockBalance(std::int64_t learner) = 0;
    virtual void Record(const LedgerEntry& entry) = 0;  // the ledger row and the balance with it
    virtual int HeldCredits(std::int64_t learner) = 0;
    virtual std::int64_t InsertHold(std::int64_t learner, int credits, std::int64_t at) = 0;
    virtual std::optional<HoldRow> FindHold(std::int64_t hold) = 0;
    // False when the hold was already gone.
    virtual bool DeleteHold(std::int64_t hold) = 0;
    virtual void DeleteHoldsBefore(std::int64_t at) = 0;

    // The learner's profile, summaries and practice days.
    virtual std::optional<ProfileRow> Profile(std::int64_t learner) = 0;
    virtual void SaveProfile(std::int64_t learner, std::string_view ageGroup, std::string_view goal,
                             std::string_view selfLevel) = 0;
    virtual void SavePlacement(std::int64_t learner, const PlacementRow& placement) = 0;
    virtual std::int64_t SummaryBytes(std::int64_t learner) = 0;
    virtual void InsertSummary(std::int64_t learner, std::int64_t at, bool placement,
                               std::string_view transcript) = 0;
    virtual std::vector<std::int64_t> PracticeDaysNewestFirst(std::int64_t learner) = 0;
    virtual void RecordPracticeDay(std::int64_t learner, std::int64_t day) = 0;

    // Characters.
    virtual bool IsUnlocked(std::int64_t learner, std::string_view character) = 0;
    virtual void InsertUnlock(std::int64_t learner, std::string_view character, int price,
                              std::int64_t at) = 0;

    // Words and reviews.
    virtual int WordCount(std::int64_t learner) = 0;
    virtual std::optional<WordCard> WordByText(std::int64_t learner, std::string_view word) = 0;
    virtual std::optional<WordCard> WordById(std::int64_t learner, std::int64_t word) = 0;
    // Adds the word, or fills the meaning and example it lacks.
    virtual void UpsertWord(const NewWord& word) = 0;
    virtual std::vector<WordCard> WordsNewestFirst(std::int64_t learner) = 0;
    virtual std::vector<WordCard> DueWords(std::int64_t learner, std::int64_t now, int limit) = 0;
    virtual int DueCount(std::int64_t learner, std::int64_t now) = 0;
    virtual std::optional<WordSchedule> Schedule(std::int64_t learner, std::int64_t word) = 0;
    virtual void SaveSchedule(std::int64_t word, const WordSchedule& schedule) = 0;
    virtual void InsertReview(const ReviewRow& review) = 0;
    virtual std::int64_t ReviewCount(std::int64_t learner) = 0;
    // Every review of the learner, by card and then in order.
    virtual std::vector<ReviewRow> ReviewLog(std::int64_t learner) = 0;
    virtual std::optional<FittedWeights> Weights(std::int64_t learner) = 0;
    virtual void SaveWeights(std::int64_t learner, const FittedWeights& weights) = 0;

    // Payment orders.
    virtual std::int64_t InsertOrder(const NewOrder& order) = 0;
    virtual std::optional<OrderRow> OrderByAuthority(std::string_view authority) = 0;
    virtual std::optional<OrderRow> OrderById(std::int64_t order) = 0;
    virtual void SetOrderAuthority(std::int64_t order, std::string_view authority) = 0;
    virtual void DeleteOrder(std::int64_t order) = 0;
    virtual std::optional<OrderRow> OrderOf(std::int64_t learner, std::int64_t order) = 0;
    // Moves an open order to `status`; false when it was no longer open (settled by someone else).
    virtual bool SettleOrder(std::int64_t order, std::string_view status, std::int64_t at) = 0;
};

class Store {
  public:
    virtual ~Store() = default;

    // fn(StoreTx&) on a consistent snapshot; any thread.
    template <typename Fn>
    std::invoke_result_t<Fn&, StoreTx&> Read(Fn&& fn) {
        return Run(false, fn);
    }
    // fn(StoreTx&) in one transaction; any thread. fn may run again when the store had to retry the
    // transaction, so it does nothing outside the store that cannot be repeated.
    template <typename Fn>
    std::invoke_result_t<Fn&, StoreTx&> Write(Fn&& fn) {
        return Run(true, fn);
    }

  protected:
    virtual void RunRead(const std::function<void(StoreTx&)>& fn) = 0;
    virtual void RunWrite(const std::function<void(StoreTx&)>& fn) = 0;

  private:
    template <typename Fn>
    std::invoke_result_t<Fn&, StoreTx&> Run(bool write, Fn& fn) {
        using Result = std::invoke_result_t<Fn&, StoreTx&>;
        if constexpr (std::is_void_v<Result>) {
            write ? RunWrite(fn) : RunRead(fn);
        } else {
            std::optional<Result> result;
            auto body = [&](StoreTx& tx) { result.emplace(fn(tx)); };
            write ? RunWrite(body) : RunRead(body);
            return std::move(*result);
        }
    }
};

}  // namespace velunora::server
