#include "server/service/Ledger.h"

#include <algorithm>

#include "server/http/HttpError.h"
#include "server/service/Storage.h"

namespace velunora::server {
namespace {

void Record(Sql& sql, std::int64_t learner, int delta, std::string_view reason, std::string_view reference,
            std::int64_t now) {
    sql.Prepare("UPDATE learners SET balance = balance + ? WHERE id = ?")
        .BindInt64(1, delta)
        .BindInt64(2, learner)
        .Run();
    sql.Prepare(
           "INSERT INTO ledger (learner_id, delta, reason, reference, created_at) VALUES (?, ?, ?, ?, ?)")
        .BindInt64(1, learner)
        .BindInt64(2, delta)
        .BindText(3, reason)
        .BindText(4, reference)
        .BindInt64(5, now)
        .Run();
}

}  // namespace

int Ledger::Balance(Sql& sql, std::int64_t learner) {
    auto& read = sql.Prepare("SELECT balance FROM learners WHERE id = ?");
    if (!read.BindInt64(1, learner).Step()) throw http::HttpError(404, "no such learner");
    return read.Int(0);
}

int Ledger::Available(Sql& sql, std::int64_t learner) {
    auto& held = sql.Prepare("SELECT COALESCE(SUM(credits), 0) FROM credit_holds WHERE learner_id = ?");
    held.BindInt64(1, learner).Step();
    return Balance(sql, learner) - held.Int(0);
}

int Ledger::Credit(Sql& sql, std::int64_t learner, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    int balance = Balance(sql, learner);
    Record(sql, learner, credits, reason, reference, now);
    return balance + credits;
}

int Ledger::Charge(Sql& sql, std::int64_t learner, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    int taken = std::min(std::max(credits, 0), Balance(sql, learner));
    if (taken > 0) Record(sql, learner, -taken, reason, reference, now);
    return taken;
}

std::int64_t Ledger::Hold(Sql& sql, std::int64_t learner, int credits, std::int64_t now) {
    if (credits <= 0 || Available(sql, learner) < credits) throw http::HttpError(402, "insufficient_credits");
    sql.Prepare("INSERT INTO credit_holds (learner_id, credits, created_at) VALUES (?, ?, ?)")
        .BindInt64(1, learner)
        .BindInt64(2, credits)
        .BindInt64(3, now)
        .Run();
    return sql.LastInsertRowId();
}

int Ledger::Settle(Sql& sql, std::int64_t hold, int credits, std::string_view reason,
                   std::string_view reference, std::int64_t now) {
    auto& row = sql.Prepare("SELECT learner_id, credits FROM credit_holds WHERE id = ?");
    if (!row.BindInt64(1, hold).Step()) return 0;
    std::int64_t learner = row.Int64(0);
    int held = row.Int(1);
    sql.Prepare("DELETE FROM credit_holds WHERE id = ?").BindInt64(1, hold).Run();
    return Charge(sql, learner, std::min(credits, held), reason, reference, now);
}

void Ledger::ReleaseAllHolds(Sql& sql) {
    sql.Prepare("DELETE FROM credit_holds").Run();
}

}  // namespace velunora::server
