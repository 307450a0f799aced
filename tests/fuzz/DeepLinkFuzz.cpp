// Reading a deep link never fails, whatever the link holds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/DeepLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto link = tutor::ParseDeepLink(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)link;
    return 0;
}
