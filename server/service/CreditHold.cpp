#include "server/service/CreditHold.h"

#include <exception>

#include "engine/core/Log.h"
#include "server/service/Ledger.h"
#include "server/service/Storage.h"

namespace velunora::server {

CreditHold::CreditHold(Storage& storage, Clock clock, std::int64_t learner, std::int64_t id, int held,
                       std::string reason)
    : storage(storage),
      clock(std::move(clock)),
      learner(learner),
      id(id),
      held(held),
      reason(std::move(reason)) {}

std::unique_ptr<CreditHold> CreditHold::Take(Storage& storage, Clock clock, std::int64_t learner, int credits,
                                             std::string reason) {
    std::int64_t id = storage.Write([&](Sql& sql) { return Ledger::Hold(sql, learner, credits, clock()); });
    return std::unique_ptr<CreditHold>(
        new CreditHold(storage, std::move(clock), learner, id, credits, std::move(reason)));
}

CreditHold::~CreditHold() {
    Release();
}

void CreditHold::Release() {
    if (settled) return;
    settled = true;
    try {
        storage.Write([&](Sql& sql) { Ledger::Settle(sql, id, 0, reason, "", clock()); });
    } catch (const std::exception& error) {
        // The hold stays until the next start frees it; the learner is not charged.
        engine::Log::Warning(std::string("credits: cannot free a hold: ") + error.what());
    }
}

CreditHold::Settlement CreditHold::Settle(int credits,
                                          const std::function<void(Sql&, std::int64_t now)>& alongside) {
    std::int64_t now = clock();
    Settlement settlement = storage.Write([&](Sql& sql) {
        Settlement result;
        if (!settled) result.Charged = Ledger::Settle(sql, id, credits, reason, "", now);
        if (alongside) alongside(sql, now);
        result.Balance = Ledger::Balance(sql, learner);
        return result;
    });
    settled = true;
    return settlement;
}

}  // namespace velunora::server
