// Credit balances and the ledger that explains them. Every change of a balance goes through here, inside
// the caller's transaction, so that the balance and its ledger rows never disagree. Credits may be held
// for a purchase whose price is known only once it is over (a conversation turn): what is held is not
// available to anything else, and only what the hold is settled to reaches the ledger.
#pragma once

#include <cstdint>
#include <string_view>

namespace velunora::server {

class Sql;

class Ledger {
  public:
    // The learner's balance; throws HttpError 404 when there is no such learner.
    static int Balance(Sql& sql, std::int64_t learner);
    // The balance less what is held.
    static int Available(Sql& sql, std::int64_t learner);
    // Adds credits (a purchase); returns the new balance.
    static int Credit(Sql& sql, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
    // Takes up to `credits`, never more than the balance; returns how many were taken.
    static int Charge(Sql& sql, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);

    // Sets `credits` (> 0) aside; returns the hold's id. HttpError 402 "insufficient_credits" when fewer
    // are available.
    static std::int64_t Hold(Sql& sql, std::int64_t learner, int credits, std::int64_t now);
    // Ends a hold by charging `credits` of it (never more than it holds) and freeing the rest; returns
    // how many were charged. A hold that no longer exists charges nothing.
    static int Settle(Sql& sql, std::int64_t hold, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
    // Frees every hold: none outlives the process that took it.
    static void ReleaseAllHolds(Sql& sql);
};

}  // namespace velunora::server
