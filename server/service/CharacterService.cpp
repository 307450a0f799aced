#include "server/service/CharacterService.h"

#include "server/http/HttpError.h"
#include "server/http/StaticFiles.h"
#include "server/service/Ledger.h"
#include "server/service/Storage.h"

namespace velunora::server {

CharacterService::CharacterService(Storage& storage, const CharacterCatalogue& catalogue, Clock clock)
    : storage(storage), catalogue(catalogue), clock(std::move(clock)) {}

const CharacterEntry& CharacterService::Require(std::string_view id) const {
    const CharacterEntry* entry = catalogue.Find(id);
    if (entry == nullptr) throw http::HttpError(404, "no such character");
    return *entry;
}

bool CharacterService::IsUnlocked(Sql& sql, std::int64_t learner, const CharacterEntry& entry) {
    if (entry.Record.price_credits == 0) return true;
    auto& row = sql.Prepare("SELECT 1 FROM unlocks WHERE learner_id = ? AND character_id = ?");
    return row.BindInt64(1, learner).BindText(2, entry.Record.id).Step();
}

std::vector<wire::TutorCharacter> CharacterService::List(std::int64_t learner) {
    return storage.Read([&](Sql& sql) {
        std::vector<wire::TutorCharacter> list;
        for (const auto& entry : catalogue.Entries()) {
            list.push_back(entry.Record);
            list.back().unlocked = IsUnlocked(sql, learner, entry);
        }
        return list;
    });
}

wire::UnlockResponse CharacterService::Unlock(std::int64_t learner, std::string_view id) {
    const CharacterEntry& entry = Require(id);
    std::int64_t now = clock();
    return storage.Write([&](Sql& sql) {
        int balance = Ledger::Balance(sql, learner);
        if (IsUnlocked(sql, learner, entry)) return wire::UnlockResponse{true, balance};
        if (Ledger::Available(sql, learner) < entry.Record.price_credits)
            throw http::HttpError(402, "insufficient_credits");
        Ledger::Charge(sql, learner, entry.Record.price_credits, "unlock", entry.Record.id, now);
        sql.Prepare(
               "INSERT INTO unlocks (learner_id, character_id, price_credits, created_at) VALUES (?, ?, ?, "
               "?)")
            .BindInt64(1, learner)
            .BindText(2, entry.Record.id)
            .BindInt64(3, entry.Record.price_credits)
            .BindInt64(4, now)
            .Run();
        return wire::UnlockResponse{true, balance - entry.Record.price_credits};
    });
}

http::Response CharacterService::File(std::int64_t learner, std::string_view id,
                                      const http::Request& request) {
    const CharacterEntry& entry = Require(id);
    bool unlocked = storage.Read([&](Sql& sql) { return IsUnlocked(sql, learner, entry); });
    if (!unlocked) throw http::HttpError(403, "character_locked: unlock this character first");
    return http::StaticFiles::ServeFile(request, entry.File, "application/octet-stream");
}

http::Response CharacterService::Thumb(std::string_view id, const http::Request& request) {
    const CharacterEntry& entry = Require(id);
    if (entry.Thumb.empty()) throw http::HttpError(404, "this character has no thumbnail");
    return http::StaticFiles::ServeFile(request, entry.Thumb);
}

}  // namespace velunora::server
