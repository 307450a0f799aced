// The ui-script parser on any text: a script, or std::invalid_argument naming the line.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/host/UiScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto script = engine::UiScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)script;
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
