/*
 * Keeps the current request id in a thread-local string, which RequestScope sets and restores and
 * the log sink reads.
 */
#include "server/http/RequestContext.h"

#include <utility>

namespace velunora::server::http {
namespace {

std::string& Current() {
    thread_local std::string id;
    return id;
}

}  // namespace

const std::string& CurrentRequestId() {
    return Current();
}

// A scope must end on the thread that made it, inner ones first, or the wrong id comes back.
RequestScope::RequestScope(std::string id) : previous(std::exchange(Current(), std::move(id))) {}

RequestScope::~RequestScope() {
    Current() = std::move(previous);
}

engine::Log::Sink TaggedWithRequestId(engine::Log::Sink next) {
    return [next = std::move(next)](engine::LogLevel level, std::string_view message) {
        const std::string& id = CurrentRequestId();
        if (id.empty()) return next(level, message);
        next(level, std::string(message) + " id=" + id);
    };
}

}  // namespace velunora::server::http
