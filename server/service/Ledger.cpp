/*
 * Turns credit movements into ledger rows written through the caller's StoreTx, and keeps holds as
 * separate rows until they are settled. Spend and Hold refuse what the unheld balance can't cover,
 * while Charge takes what it can and Settle ends a hold through it. Changes go through
 * LockedBalance, which also turns an unknown learner into a 404.
 */
#include "server/service/Ledger.h"

#include <algorithm>

#include "server/http/HttpError.h"
#include "server/service/Store.h"

namespace velunora::server {
int Ledger::Balance(StoreTx& tx, std::int64_t learner) {
    auto balance = tx.Balance(learner);
    if (!balance) throw http::HttpError(404, "no such learner");
    return *balance;
}

int Ledger::LockedBalance(StoreTx& tx, std::int64_t learner) {
    auto balance = tx.LockBalance(learner);
    if (!balance) throw http::HttpError(404, "no such learner");
    return *balance;
}

int Ledger::Available(StoreTx& tx, std::int64_t learner) {
    int balance = Balance(tx, learner);
    return balance - tx.HeldCredits(learner);
}

int Ledger::Credit(StoreTx& tx, std::int64_t learner, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    int balance = LockedBalance(tx, learner);
    tx.Record({learner, credits, reason, reference, now});
    return balance + credits;
}

int Ledger::Charge(StoreTx& tx, std::int64_t learner, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    // Clamped at both ends: with a balance of 30, asking for 50 takes 30 and asking for -5 takes
    // 0. Zero writes no ledger row.
    int taken = std::min(std::max(credits, 0), LockedBalance(tx, learner));
    if (taken > 0) tx.Record({learner, -taken, reason, reference, now});
    return taken;
}

void Ledger::Spend(StoreTx& tx, std::int64_t learner, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    // A balance of 100 with 30 held leaves 70, so 70 passes and 71 is refused.
    if (LockedBalance(tx, learner) - tx.HeldCredits(learner) < credits)
        throw http::HttpError(402, "insufficient_credits");
    Charge(tx, learner, credits, reason, reference, now);
}

std::int64_t Ledger::Hold(StoreTx& tx, std::int64_t learner, int credits, std::int64_t now) {
    // A zero or negative amount gets the same 402 as a shortage, so no empty hold is inserted.
    if (credits <= 0 || LockedBalance(tx, learner) - tx.HeldCredits(learner) < credits)
        throw http::HttpError(402, "insufficient_credits");
    return tx.InsertHold(learner, credits, now);
}

int Ledger::Settle(StoreTx& tx, std::int64_t hold, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    auto row = tx.FindHold(hold);
    if (!row) return 0;
    // The learner first, as every other writer of their balance does, then the hold.
    LockedBalance(tx, row->Learner);
    if (!tx.DeleteHold(hold)) return 0;  // settled by another writer while this one waited
    // A hold of 20 settled at 35 charges 20, and at 12 charges 12. Its row is already gone, so the
    // rest is available again.
    return Charge(tx, row->Learner, std::min(credits, row->Credits), reason, reference, now);
}

void Ledger::ReleaseStaleHolds(StoreTx& tx, std::int64_t now) {
    // With now at 10000 the cutoff is 8200.
    tx.DeleteHoldsBefore(now - StaleHoldSeconds);
}

}  // namespace velunora::server
