// A real velunora-server process for one test suite, in a temporary folder that holds its database,
// its SMS spool and small fixture folders of model packs and characters, with helpers to call it as the
// app does and to reach into its database (to let time pass for codes, reviews and streaks). With
// VELUNORA_TEST_POSTGRES set (the socket folder of a throwaway cluster, see scripts/pg-test-cluster), each
// LiveServer stores into a database of its own on that cluster instead of a SQLite file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/Sqlite.h"
#include "tests/server/support/PgTestDatabase.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace velunora::server {
class PgConnection;
}

namespace velunora::testing {

class LiveServer {
  public:
    struct Reply {
        unsigned Status = 0;
        std::string Body;
        std::vector<std::pair<std::string, std::string>> Headers;
        std::optional<std::string> Header(std::string_view name) const;
        // The body as JSON (null when it is not JSON).
        nlohmann::json Json() const;
    };

    // dev: with --dev; extra: more flags (with SharedDatabase() of another, a second server on its store).
    explicit LiveServer(bool dev = true, std::vector<std::string> extra = {});

    // The flags that point another server at this one's database.
    std::vector<std::string> SharedDatabase() const;

    // One request on its own connection, as the app sends it: JSON body with its Content-Type when given,
    // "Authorization: Bearer <token>" when a token is given.
    Reply Call(std::string_view method, std::string_view target,
               const std::optional<nlohmann::json>& body = {}, std::string_view token = "",
               std::string_view extraHeaders = "");
    Reply Get(std::string_view target, std::string_view token = "", std::string_view extraHeaders = "") {
        return Call("GET", target, std::nullopt, token, extraHeaders);
    }

    // How long a call waits for its answer before it throws: a test under heavy load gives more.
    std::chrono::milliseconds Patience = std::chrono::seconds(10);

    // Signs a learner in through the code flow and returns the token.
    std::string SignIn(const std::string& phone);
    // A phone number no other test of this process has used ("0912" + seven digits).
    static std::string FreshPhone();

    // Whether the server stores into PostgreSQL.
    static bool OnPostgres();
    using SqlValue = std::variant<std::int64_t, std::string>;
    // Runs one statement on the server's database, whichever it is; ?N stands for values[N-1]. Returns
    // every row, each value as text.
    std::vector<std::vector<std::string>> Query(std::string_view sql,
                                                const std::vector<SqlValue>& values = {});
    // The SQLite file's own connection (only when the server stores into one).
    engine::Database& Database();
    // Moves the learner's stored moments `seconds` into the past, as if that much time had gone by.
    void PassTime(std::int64_t seconds);
    // Sets a learner's balance directly.
    void SetBalance(const std::string& token, int balance);
    // The sum of the learner's ledger rows (of one reason when given).
    std::int64_t LedgerSum(const std::string& token, std::string_view reason = "");
    // The learner id behind a token (through the database).
    std::int64_t LearnerId(const std::string& token);

    const TempDir& Dir() const { return dir; }
    std::uint16_t Port() const { return process->Port(); }
    // The files the fixture catalogue and manifest name.
    static constexpr std::string_view VadArchive = "0123456789abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view VelaModel = "glTF-vela-model-bytes";
    static constexpr std::string_view RoboModel = "glTF-robo-model-bytes-0123456789";
    static constexpr std::string_view VelaThumb = "\x89PNG-vela-thumbnail";

  private:
    TempDir dir;
    std::unique_ptr<PgTestDatabase> ownDatabase;  // the database this server created on the test cluster
    std::string postgresUrl;                      // where the server stores, when that is PostgreSQL
    std::filesystem::path sqliteFile;
    std::unique_ptr<ServerProcess> process;
    std::unique_ptr<engine::Database> database;
    std::unique_ptr<server::PgConnection> postgres;

  public:
    ~LiveServer();
};

// The events of a server-sent event stream, in order, each as (event name, data).
std::vector<std::pair<std::string, std::string>> ParseEvents(const std::string& body);

}  // namespace velunora::testing
