// Event<Args...>: an observer list. Any number of handlers subscribe; Raise calls each in subscription
// order. A handler may unsubscribe itself or others while being called; ones added during a Raise are
// first called by the next Raise. Main thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

template <typename... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Id = std::uint64_t;

    // Returns the id that Unsubscribe takes.
    Id Subscribe(Handler handler) {
        Id id = nextId++;
        handlers->push_back({id, std::make_shared<Handler>(std::move(handler))});
        return id;
    }
    void Unsubscribe(Id id) {
        std::erase_if(*handlers, [id](const Entry& e) { return e.id == id; });
    }
    bool HasSubscribers() const { return !handlers->empty(); }

    void Raise(Args... args) const {
        // A snapshot, so that handlers may change the list while it runs; entries removed meanwhile are
        // skipped.
        const std::vector<Entry> snapshot = *handlers;
        for (const Entry& e : snapshot) {
            bool stillSubscribed = std::any_of(handlers->begin(), handlers->end(),
                                               [&](const Entry& current) { return current.id == e.id; });
            if (stillSubscribed) (*e.handler)(args...);
        }
    }

  private:
    struct Entry {
        Id id;
        std::shared_ptr<Handler> handler;
    };
    std::shared_ptr<std::vector<Entry>> handlers = std::make_shared<std::vector<Entry>>();
    Id nextId = 1;
};

}  // namespace engine
