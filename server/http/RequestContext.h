// The request a thread is working for, so that every log line written meanwhile names it. The session
// sets it around the router, a stream's timers and the request's own log line; work handed to another
// thread carries it there with a RequestScope of the id it took along.
#pragma once

#include <string>

#include "engine/core/Log.h"

namespace velunora::server::http {

// The id of the calling thread's request ("" outside any).
const std::string& CurrentRequestId();

// Makes `id` the calling thread's request until it ends (the one before is back afterwards).
class RequestScope {
  public:
    explicit RequestScope(std::string id);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

  private:
    std::string previous;
};

// A log sink that appends " id=ID" to each line written inside a request and passes it on to `next`.
engine::Log::Sink TaggedWithRequestId(engine::Log::Sink next);

}  // namespace velunora::server::http
