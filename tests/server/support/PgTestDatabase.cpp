#include "tests/server/support/PgTestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "server/service/PgConnection.h"

namespace velunora::testing {
namespace {

const char* Socket() {
    const char* socket = std::getenv("VELUNORA_TEST_POSTGRES");
    return socket != nullptr && *socket != '\0' ? socket : nullptr;
}

std::string UrlOf(const std::string& database) {
    return "postgresql:///" + database + "?host=" + Socket() + "&user=velunora";
}

}  // namespace

bool PgTestDatabase::Available() {
    return Socket() != nullptr;
}

PgTestDatabase::PgTestDatabase() {
    if (!Available()) throw std::logic_error("no PostgreSQL test cluster (VELUNORA_TEST_POSTGRES)");
    static std::atomic<int> next{0};
    // Digits of our own only: the name is spliced into the statement, as names must be.
    name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(next.fetch_add(1));
    server::PgConnection admin(UrlOf("postgres"));
    admin.Exec("CREATE DATABASE " + name);
    url = UrlOf(name);
}

PgTestDatabase::~PgTestDatabase() {
    try {
        server::PgConnection admin(UrlOf("postgres"));
        admin.Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The cluster goes away with the run; a database left behind goes with it.
    }
}

}  // namespace velunora::testing
