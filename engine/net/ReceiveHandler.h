// A receive handler takes a response body piece by piece as it arrives, in place of the whole-body buffer
// of an HttpRequest (streamed events, downloads straight to a file).
#pragma once

#include <cstddef>

namespace engine {

class ReceiveHandler {
  public:
    // The largest piece ReceiveData is ever given; bigger network reads are split.
    static constexpr std::size_t MaxChunk = 4096;

    virtual ~ReceiveHandler() = default;

    // Gets the next `length` bytes of the body (1..MaxChunkSize()), on the main thread. Returning false
    // stops the transfer, which then fails.
    virtual bool ReceiveData(const char* data, std::size_t length) = 0;
    // The largest piece this handler takes: MaxChunk, unless a handler that does not care about piece
    // sizes (a file writer) asks for larger ones to save calls.
    virtual std::size_t MaxChunkSize() const { return MaxChunk; }
    // The transfer is over (finished, failed or aborted): release what the handler holds. No data
    // follows. Called once, on the main thread.
    virtual void Close() {}
};

}  // namespace engine
