// Credit balances and the ledger that explains them. Every change of a balance goes through here, inside
// the caller's transaction, so that the balance and its ledger rows never disagree.
#pragma once

#include <cstdint>
#include <string_view>

namespace velunora::server {

class Sql;

class Ledger {
  public:
    // The learner's balance; throws HttpError 404 when there is no such learner.
    static int Balance(Sql& sql, std::int64_t learner);
    // Adds credits (a purchase); returns the new balance.
    static int Credit(Sql& sql, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
    // Takes up to `credits`, never more than the balance; returns how many were taken.
    static int Charge(Sql& sql, std::int64_t learner, int credits, std::string_view reason,
                      std::string_view reference, std::int64_t now);
};

}  // namespace velunora::server
