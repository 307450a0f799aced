// One POST to a model server on a connection of its own, its body handed over piece by piece as it
// arrives. Runs on the io_context it is started on: every handler is called on that context's thread,
// which must be a single one. Not retried; the caller decides what a failure means.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/io_context.hpp>

#include "server/model/ModelEndpoint.h"

namespace velunora::server {

class ModelExchange {
  public:
    struct Handlers {
        // A piece of a 2xx body; called only after the status has been read.
        std::function<void(std::string_view bytes)> OnBody;
        // Exactly once, last: empty on a whole 2xx body, else why it failed ("status 503", "timed out",
        // "connection refused", "cancelled").
        std::function<void(const std::string& error)> OnEnd;
    };

    // Starts the exchange. bearer, when not empty, goes out as "Authorization: Bearer …" and nowhere
    // else. The whole exchange must end within timeout.
    static std::shared_ptr<ModelExchange> Start(boost::asio::io_context& io, const ModelEndpoint& endpoint,
                                                std::string body, const std::string& bearer,
                                                std::chrono::milliseconds timeout, Handlers handlers);

    virtual ~ModelExchange() = default;
    // Ends the exchange early (on the io thread); OnEnd follows with "cancelled" unless it already ran.
    virtual void Cancel() = 0;
};

}  // namespace velunora::server
