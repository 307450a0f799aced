// The process's one libcurl multi handle. Every HttpRequest runs in it; a pump on the main scheduler
// drives it with curl_multi_perform, which never blocks, in every turn while transfers run. The
// scheduler's idle wait is curl_multi_poll, so data arriving on a socket wakes the main loop at once.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <span>
#include <vector>

#include "engine/core/Scheduler.h"

namespace engine::detail {

struct HttpTransfer;

class CurlMulti {
  public:
    // Created on first use and never destroyed: requests may still be released during static teardown.
    static CurlMulti& Instance();

    // Starts the transfer (on the next poll when called from inside a curl callback).
    void Add(std::shared_ptr<HttpTransfer> transfer);
    // Takes a running transfer out at once (after the current curl call when inside one).
    void Remove(const std::shared_ptr<HttpTransfer>& transfer);

  private:
    CurlMulti();
    void Poll();
    bool Wait(std::span<pollfd> fds, int timeoutMs);
    void Attach(const std::shared_ptr<HttpTransfer>& transfer);
    void Detach(const std::shared_ptr<HttpTransfer>& transfer);
    void EnsureHook();

    CURLM* multi = nullptr;
    bool performing = false;
    Scheduler::HookId hook = 0;
    std::vector<std::shared_ptr<HttpTransfer>> running;
    std::vector<std::shared_ptr<HttpTransfer>> toAdd;
    std::vector<std::shared_ptr<HttpTransfer>> toRemove;
    std::vector<curl_waitfd> waitFds;
};

}  // namespace engine::detail
