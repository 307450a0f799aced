// What every connection of one HttpServer shares: the routes, the options, the shutdown flag and the
// registry of open connections that shutdown walks.
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/http/Router.h"
#include "server/http/ServerOptions.h"

namespace velunora::server::http::detail {

class Session;

struct ServerState {
    ServerState(Router router, ServerOptions options, std::shared_ptr<boost::asio::io_context> context)
        : router(std::move(router)),
          options(std::move(options)),
          context(std::move(context)),
          io(*this->context) {}

    void Register(const std::shared_ptr<Session>& session) {
        std::lock_guard lock(mutex);
        sessions[session.get()] = session;
    }
    // Called once per connection when it closes.
    void Unregister(const Session* session) {
        std::function<void()> notify;
        {
            std::lock_guard lock(mutex);
            sessions.erase(session);
            if (sessions.empty() && stopping) notify = onLastClosed;
        }
        if (notify) notify();
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return sessions.size();
    }
    std::vector<std::shared_ptr<Session>> Open() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Session>> open;
        for (auto& [key, weak] : sessions) {
            if (auto s = weak.lock()) open.push_back(std::move(s));
        }
        return open;
    }

    const Router router;
    const ServerOptions options;
    // Shared with every connection, so that a connection whose stream a producer still holds after the
    // server has gone can still be destroyed.
    const std::shared_ptr<boost::asio::io_context> context;
    boost::asio::io_context& io;
    std::atomic<bool> stopping{false};
    // Set before the io threads start; runs on whichever thread closed the last connection.
    std::function<void()> onLastClosed;

  private:
    std::mutex mutex;
    std::unordered_map<const Session*, std::weak_ptr<Session>> sessions;
};

}  // namespace velunora::server::http::detail
