// Credits set aside for one purchase whose price is known only at its end, as an object: taken at once,
// settled once to what was delivered, and freed when it is dropped unsettled (the work failed), so a hold
// can never be forgotten.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/service/Clock.h"

namespace velunora::server {

class Store;
class StoreTx;

class CreditHold {
  public:
    // Holds `credits` of the learner's available balance; HttpError 402 "insufficient_credits" when
    // fewer are available.
    static std::unique_ptr<CreditHold> Take(Store& store, Clock clock, std::int64_t learner, int credits,
                                            std::string reason);
    // Frees the credits when the hold was not settled.
    ~CreditHold();
    CreditHold(const CreditHold&) = delete;
    CreditHold& operator=(const CreditHold&) = delete;

    struct Settlement {
        int Charged = 0;
        int Balance = 0;
    };
    // Charges `credits` (at most what is held) and frees the rest, in one transaction with `alongside`
    // (what must be written with the charge). Only the first call charges.
    Settlement Settle(int credits, const std::function<void(StoreTx&, std::int64_t now)>& alongside = {});
    // Frees the credits now, charging nothing (the work failed); nothing once settled.
    void Release();
    int Held() const { return held; }

  private:
    CreditHold(Store& store, Clock clock, std::int64_t learner, std::int64_t id, int held,
               std::string reason);

    Store& store;
    Clock clock;
    std::int64_t learner;
    std::int64_t id;
    int held;
    std::string reason;
    bool settled = false;
};

}  // namespace velunora::server
