// SdlCapture: the default microphone, opened through SDL2 audio capture as mono float samples at the
// asked rate (SDL converts from whatever the device gives). Open while the object lives.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tutor::plugin {

class SdlCapture {
  public:
    // Opens and starts the default capture device; throws std::runtime_error "no microphone: ..." when
    // SDL has none (the dummy driver, a machine without sound input).
    explicit SdlCapture(int sampleRate);
    ~SdlCapture();
    SdlCapture(const SdlCapture&) = delete;
    SdlCapture& operator=(const SdlCapture&) = delete;

    // Waits up to timeoutMs for captured samples and moves out what has arrived (maybe nothing).
    std::vector<float> Take(int timeoutMs);

  private:
    static void Callback(void* self, std::uint8_t* stream, int length);

    std::uint32_t device = 0;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<float> pending;
};

}  // namespace tutor::plugin
