/*
 * Ties a ledger hold to the lifetime of an object: Take writes the hold, then Settle charges it or
 * Release frees it, and the destructor falls back on Release. The settled flag links them, so the
 * hold is closed by whichever succeeds first.
 */
#include "server/service/CreditHold.h"

#include <exception>

#include "engine/core/Log.h"
#include "server/service/Ledger.h"
#include "server/service/Store.h"

namespace velunora::server {

CreditHold::CreditHold(Store& store, Clock clock, std::int64_t learner, std::int64_t id, int held,
                       std::string reason)
    : store(store),
      clock(std::move(clock)),
      learner(learner),
      id(id),
      held(held),
      reason(std::move(reason)) {}

std::unique_ptr<CreditHold> CreditHold::Take(Store& store, Clock clock, std::int64_t learner, int credits,
                                             std::string reason) {
    // A refused hold throws here, before an object exists that would try to free it.
    std::int64_t id = store.Write([&](StoreTx& tx) { return Ledger::Hold(tx, learner, credits, clock()); });
    return std::unique_ptr<CreditHold>(
        new CreditHold(store, std::move(clock), learner, id, credits, std::move(reason)));
}

CreditHold::~CreditHold() {
    Release();
}

void CreditHold::Release() {
    if (settled) return;
    // Set before the write, so a failed release is not tried again by the destructor.
    settled = true;
    try {
        store.Write([&](StoreTx& tx) { Ledger::Settle(tx, id, 0, reason, "", clock()); });
    } catch (const std::exception& error) {
        // The hold stays until it goes stale and is freed; the learner is not charged.
        engine::Log::Warning(std::string("credits: cannot free a hold: ") + error.what());
    }
}

CreditHold::Settlement CreditHold::Settle(int credits,
                                          const std::function<void(StoreTx&, std::int64_t now)>& alongside) {
    std::int64_t now = clock();
    Settlement settlement = store.Write([&](StoreTx& tx) {
        Settlement result;
        // A later call charges 0 but still runs alongside and reports the current balance.
        if (!settled) result.Charged = Ledger::Settle(tx, id, credits, reason, "", now);
        if (alongside) alongside(tx, now);
        result.Balance = Ledger::Balance(tx, learner);
        return result;
    });
    // Set only after the write has returned: if it throws, Release or the destructor can still
    // free the credits.
    settled = true;
    return settlement;
}

}  // namespace velunora::server
