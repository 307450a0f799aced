#include "server/service/Storage.h"

#include "server/service/Schema.h"

namespace velunora::server {

engine::Statement& Sql::Prepare(std::string_view text) {
    std::string key(text);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(std::move(key), std::make_unique<engine::Statement>(db.Prepare(text))).first;
    } else {
        it->second->Reset();
        it->second->ClearBindings();
    }
    handedOut.push_back(it->second.get());
    return *it->second;
}

void Sql::Release() {
    for (auto* statement : handedOut) {
        try {
            statement->Reset();
        } catch (const engine::SqliteError&) {
            // Reset repeats the error of the statement's last step, which its caller has already seen.
        }
    }
    handedOut.clear();
}

Storage::Storage(const std::filesystem::path& file) : db(file.string()) {
    MigrateSchema(db);
}

}  // namespace velunora::server
