// Credit balances and the ledger that explains them. Every change of a balance goes through here, inside
// the caller's write, so that the balance and its ledger rows never disagree; each change first locks the
// learner, so that writers in other processes wait for it rather than spend the same credits. Credits may
// be held for a purchase whose price is known only once it is over (a conversation turn): what is held is
// not available to anything else, and only what the hold is settled to reaches the ledger.
#pragma once

#include <cstdint>
#include <string_view>

namespace velunora::server {

class StoreTx;

class Ledger {
  public:
    // A hold older than this was left by a process that ended in the middle of a turn (no turn streams
    // this long); it is freed.
    static constexpr std::int64_t StaleHoldSeconds = 30 * 60;

    // The learner's balance; throws HttpError 404 when there is no such learner.
    static int Balance(StoreTx& tx, std::int64_t learner);
    // The balance, the learner locked until the write ends: read it first when what the write decides
    // depends on the learner's other rows (an unlock that may already exist).
    static int LockedBalance(StoreTx& tx, std::int64_t learner);
    // The balance less what is held.
    static int Available(StoreTx& tx, std::int64_t learner);
    // Adds credits (a purchase); returns the new balance.
    static int Credit(StoreTx& tx, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
    // Takes up to `credits`, never more than the balance; returns how many were taken.
    static int Charge(StoreTx& tx, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
    // Takes `credits` of what is available; HttpError 402 "insufficient_credits" when fewer are.
    static void Spend(StoreTx& tx, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);

    // Sets `credits` (> 0) aside; returns the hold's id. HttpError 402 "insufficient_credits" when fewer
    // are available.
    static std::int64_t Hold(StoreTx& tx, std::int64_t learner, int credits, std::int64_t now);
    // Ends a hold by charging `credits` of it (never more than it holds) and freeing the rest; returns
    // how many were charged. A hold that no longer exists charges nothing.
    static int Settle(StoreTx& tx, std::int64_t hold, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
    // Frees the holds that have gone stale.
    static void ReleaseStaleHolds(StoreTx& tx, std::int64_t now);
};

}  // namespace velunora::server
