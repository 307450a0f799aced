/*
 * Starts a real server process on a temporary folder of fixtures and gives tests two ways to it:
 * raw HTTP requests and direct SQL on its database. The constructor settles which database is
 * used, SQLite or PostgreSQL, and Query hides the difference, so the helpers for time, balances
 * and ledger are written once in SQL that both accept. SignIn produces the token that most
 * requests carry, and LearnerId turns such a token back into the row it belongs to. Connections to
 * the database are opened at first use and closed before a database of its own is dropped.
 */
#include "tests/server/integration/LiveServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

#include "engine/io/Sha256.h"
#include "server/service/PgConnection.h"

namespace velunora::testing {
namespace {

// Writes usable entries next to ones the server has to leave out. outside.zip lies one level above
// both published folders, so "../outside.zip" really exists and is refused for where it is, not
// because it is missing. Likewise "../evil" and "a/b" point at good files, which leaves only the
// id at fault.
void WriteFixtures(const TempDir& dir) {
    dir.Write("packs/vad.zip", LiveServer::VadArchive);
    dir.Write("packs/stt/parakeet.zip", "PK-parakeet");
    dir.Write("outside.zip", "not to be served");
    dir.Write("packs/manifest.json", R"({"version": 3, "packs": [
        {"id": "vad", "title": "تشخیص صدا", "note": "n", "file": "vad.zip", "required": true, "unpacked_bytes": 2000},
        {"id": "stt-parakeet", "title": "تشخیص گفتار", "file": "stt/parakeet.zip", "url": "/elsewhere"},
        {"id": "../evil", "title": "x", "file": "vad.zip"},
        {"id": "escape", "title": "x", "file": "../outside.zip"},
        {"id": "absolute", "title": "x", "file": "/etc/passwd"},
        {"id": "gone", "title": "x", "file": "missing.zip"}]})");

    dir.Write("characters/vela.vrm", LiveServer::VelaModel);
    dir.Write("characters/vela.png", LiveServer::VelaThumb);
    dir.Write("characters/models/robo.glb", LiveServer::RoboModel);
    dir.Write("characters/catalogue.json", R"([
        {"id": "vela", "name": "Vela", "tagline": "مهربان", "persona": "Warm.", "file": "vela.vrm",
         "thumb_file": "vela.png", "voice": 2},
        {"id": "robo", "name": "Robo", "file": "models/robo.glb", "price_minutes": 5, "category": "robot",
         "gender": "m"},
        {"id": "gold", "name": "Gold", "file": "vela.vrm", "price_credits": 1000, "category": "realistic"},
        {"id": "a/b", "name": "Bad", "file": "vela.vrm"},
        {"id": "out", "name": "Out", "file": "../outside.zip"}])");
}

// "?N" as PostgreSQL spells it, "$N".
std::string PostgresPlaceholders(std::string_view sql) {
    // The number after the sign stays, so "id = ?2" becomes "id = $2" and one value may be used
    // several times. Every question mark is replaced, even inside quoted text, so statements given
    // to Query must use it for placeholders only.
    std::string out(sql);
    for (char& c : out)
        if (c == '?') c = '$';
    return out;
}

}  // namespace

// The arguments to pass as `extra` to another LiveServer so that both work on one database. The
// constructor understands both forms. The server that created a PostgreSQL database drops it in
// its destructor, so it has to outlive those that share it.
std::vector<std::string> LiveServer::SharedDatabase() const {
    if (!postgresUrl.empty()) return {"--database", postgresUrl};
    return {"--database", "sqlite:" + sqliteFile.string()};
}

bool LiveServer::OnPostgres() {
    return PgTestDatabase::Available();
}

LiveServer::~LiveServer() {
    // The server and this connection first: the database is dropped after them.
    process.reset();
    postgres.reset();
    // PostgreSQL by default refuses to drop a database that still has open connections.
    ownDatabase.reset();
}

// Header names are compared without regard to case, as HTTP demands, and the first match wins. The
// lengths are compared first, which keeps the index below within both names.
std::optional<std::string> LiveServer::Reply::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (key.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size(); ++i)
            same &= std::tolower(key[i]) == std::tolower(name[i]);
        if (same) return value;
    }
    return std::nullopt;
}

// With exceptions turned off, a body that is not JSON gives a discarded value, which equals no
// expected object, so the comparison fails in the test itself.
nlohmann::json LiveServer::Reply::Json() const {
    return nlohmann::json::parse(Body, nullptr, false);
}

LiveServer::LiveServer(bool dev, std::vector<std::string> extra) {
    WriteFixtures(dir);
    std::vector<std::string> args = {
        "--data", (dir / "data").string(), "--sms-spool", (dir / "sms").string(), "--packs",
        (dir / "packs").string(), "--characters", (dir / "characters").string(), "--reply-delay-ms", "0",
        "--sms-delay-ms", "0",
        // Every learner of a suite signs in from this one address.
        "--otp-requests-per-address", "100000", "--otp-checks-per-address", "100000"};
    // Where the server keeps its SQLite file when no --database is given. Database() opens this
    // path, so it must stay in step with the server's own naming.
    sqliteFile = dir / "data/velunora.db";
    // A database named by the caller comes first. ownDatabase then stays empty, so this object
    // will not drop what another one created.
    auto database = std::find(extra.begin(), extra.end(), "--database");
    if (database != extra.end() && database + 1 != extra.end()) {
        const std::string& where = *(database + 1);
        if (where.starts_with("sqlite:")) {
            // Cuts off "sqlite:", seven characters, and so undoes what SharedDatabase put in
            // front.
            sqliteFile = where.substr(7);
        } else {
            postgresUrl = where;
        }
    } else if (OnPostgres()) {
        ownDatabase = std::make_unique<PgTestDatabase>();
        postgresUrl = ownDatabase->Url();
        args.insert(args.end(), {"--database", postgresUrl});
    }
    if (dev) args.push_back("--dev");
    // The caller's arguments go last so that they can override a default: the sign-in limit test
    // passes 18 requests per address after the 100000 above.
    args.insert(args.end(), extra.begin(), extra.end());
    process = std::make_unique<ServerProcess>(
        std::filesystem::path(VELUNORA_BINARY_DIR) / "bin/velunora-server", args);
}

// Writes the request by hand, so the target reaches the server exactly as given, with no clean-up
// of dots or escapes. Each call has its own client and connection, so calls from several threads
// share none.
LiveServer::Reply LiveServer::Call(std::string_view method, std::string_view target,
                                   const std::optional<nlohmann::json>& body, std::string_view token,
                                   std::string_view extraHeaders) {
    std::string payload = body ? body->dump() : "";
    std::string request =
        std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (body) request += "Content-Type: application/json\r\n";
    // A POST or PUT without a body still states a length of 0, so that the server does not have to
    // guess whether more will come.
    if (body || method == "POST" || method == "PUT")
        request += "Content-Length: " + std::to_string(payload.size()) + "\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + std::string(token) + "\r\n";
    // extraHeaders is pasted in as it is, so each header in it must end with its own line break,
    // as in "Range: bytes=10-\r\n".
    request += std::string(extraHeaders) + "Connection: close\r\n\r\n" + payload;
    RawHttpClient client(process->Port());
    client.Send(request);
    // The answer to HEAD may state a length although no body follows, so the reader has to be told
    // not to wait for one.
    auto raw = client.Read(method == "HEAD", Patience);
    return {raw.Status, raw.Body, raw.Headers};
}

std::string LiveServer::FreshPhone() {
    static std::atomic<int> next{0};
    // The sum stays between 1000000 and 9999999, so there are always seven digits: 1000000, then
    // 1007919, then 1015838. As 7919 shares no factor with 9000000, no number comes back while the
    // product fits an int. The counter is atomic for tests that sign in from many threads, and
    // starts anew in each test process.
    std::string digits = std::to_string(1000000 + next.fetch_add(1) * 7919 % 9000000);
    return "0912" + digits;
}

// Takes the code from the reply's dev_code, so it needs a server that returns one. A refused step
// throws with the server's answer, because a test without a token could not go on.
std::string LiveServer::SignIn(const std::string& phone) {
    auto otp = Call("POST", "/auth/request-otp", nlohmann::json{{"phone", phone}});
    if (otp.Status != 200) throw std::runtime_error("request-otp failed: " + otp.Body);
    auto login =
        Call("POST", "/auth/verify-otp", nlohmann::json{{"phone", phone}, {"code", otp.Json()["dev_code"]}});
    if (login.Status != 200) throw std::runtime_error("verify-otp failed: " + login.Body);
    return login.Json()["token"].get<std::string>();
}

engine::Database& LiveServer::Database() {
    if (!postgresUrl.empty()) throw std::logic_error("the server stores into PostgreSQL");
    if (!database) database = std::make_unique<engine::Database>(sqliteFile.string());
    return *database;
}

// Returns every value as text in both databases, so callers compare with "1" or convert. Values
// are bound by position, the first one as ?1.
std::vector<std::vector<std::string>> LiveServer::Query(std::string_view sql,
                                                        const std::vector<SqlValue>& values) {
    std::vector<std::vector<std::string>> rows;
    if (!postgresUrl.empty()) {
        if (!postgres) postgres = std::make_unique<server::PgConnection>(postgresUrl);
        server::PgParams params;
        for (const auto& value : values)
            std::visit([&](const auto& v) { params.Add(v); }, value);
        auto result = postgres->Run(PostgresPlaceholders(sql), params);
        for (int r = 0; r < result.Count(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < result.Columns(); ++c)
                rows.back().push_back(result.Text(r, c));
        }
        return rows;
    }
    auto st = Database().Prepare(sql);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite counts parameters from 1, the vector from 0.
        const int index = static_cast<int>(i + 1);
        if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
            st.BindInt64(index, *number);
        } else {
            st.BindText(index, std::get<std::string>(values[i]));
        }
    }
    // Stepping is also what carries out an INSERT or UPDATE; those simply leave the list of rows
    // empty.
    while (st.Step()) {
        rows.emplace_back();
        for (int c = 0; c < st.ColumnCount(); ++c)
            rows.back().push_back(st.Text(c));
    }
    return rows;
}

// Makes time pass by moving stored times back while the clock stays as it is. It affects every
// learner in the database, but only codes, words and practice days; sessions and ledger rows keep
// their times.
void LiveServer::PassTime(std::int64_t seconds) {
    // A word that was never reviewed keeps 0 as its last review instead of going negative.
    // Practice days are whole numbers and the division drops the rest: 172800 seconds move them by
    // 2, 3600 by none.
    const char* updates[] = {
        "UPDATE otp_codes SET created_at = created_at - CAST(?1 AS BIGINT), "
        "expires_at = expires_at - CAST(?1 AS BIGINT)",
        "UPDATE vocab SET created_at = created_at - CAST(?1 AS BIGINT), due_at = due_at - CAST(?1 AS BIGINT), "
        "last_review_at = CASE WHEN reps > 0 THEN last_review_at - CAST(?1 AS BIGINT) ELSE 0 END",
        "UPDATE activity_days SET day = day - CAST(?1 AS BIGINT) / 86400",
    };
    for (const char* sql : updates)
        Query(sql, {seconds});
}

std::int64_t LiveServer::LearnerId(const std::string& token) {
    // The sessions table holds the SHA-256 of the token, not the token, so it has to be hashed
    // before the search.
    auto rows = Query("SELECT learner_id FROM sessions WHERE token_hash = ?1", {engine::Sha256::Hex(token)});
    if (rows.empty()) throw std::runtime_error("not a valid token");
    return std::stoll(rows[0][0]);
}

void LiveServer::SetBalance(const std::string& token, int balance) {
    // With a ledger row for the change, as the server itself would write it.
    std::int64_t learner = LearnerId(token);
    // The ledger row comes first because its delta is worked out from the old balance: going from
    // 80 to 55 records -25. After the update it would be 0. Nothing else should change this
    // balance between the two statements.
    Query(
        "INSERT INTO ledger (learner_id, delta, reason, created_at) "
        "SELECT id, CAST(?1 AS BIGINT) - balance, 'test', 0 FROM learners WHERE id = ?2",
        {std::int64_t{balance}, learner});
    Query("UPDATE learners SET balance = CAST(?1 AS BIGINT) WHERE id = ?2", {std::int64_t{balance}, learner});
}

std::int64_t LiveServer::LedgerSum(const std::string& token, std::string_view reason) {
    // An empty reason adds up all rows of the learner. COALESCE turns the null sum of no rows into
    // 0, so the conversion below has a number to read.
    auto rows =
        Query("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE learner_id = ?1 AND (?2 = '' OR reason = ?2)",
              {LearnerId(token), std::string(reason)});
    return std::stoll(rows[0][0]);
}

// Splits a stream of server-sent events into pairs of name and data, in order; an empty body gives
// no pairs. It is strict so that tests notice stray output: any line other than "event: " or
// "data: " throws.
std::vector<std::pair<std::string, std::string>> ParseEvents(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> events;
    std::size_t start = 0;
    while (start < body.size()) {
        auto end = body.find("\n\n", start);
        // Every event ends with a blank line, so text without one means the stream was cut off.
        if (end == std::string::npos)
            throw std::runtime_error("stream ends inside an event: " + body.substr(start));
        std::string block = body.substr(start, end - start);
        std::string name, data;
        std::size_t line = 0;
        while (line <= block.size()) {
            auto next = block.find('\n', line);
            if (next == std::string::npos) next = block.size();
            std::string text = block.substr(line, next - line);
            if (text.starts_with("event: ")) {
                name = text.substr(7);
            } else if (text.starts_with("data: ")) {
                // Several data lines of one event are joined directly, with no line break between
                // them.
                data += text.substr(6);
            } else {
                throw std::runtime_error("unexpected line in an event: " + text);
            }
            line = next + 1;
        }
        events.emplace_back(name, data);
        // Skips the two line breaks: "event: a\ndata: b\n\n" has its end at 16, and the next event
        // starts at 18.
        start = end + 2;
    }
    return events;
}

}  // namespace velunora::testing
