#include "app/SmsConsent.h"

#include "engine/io/Regex.h"
#include "speech/Plugin.h"

namespace tutor {
namespace {

// The phone plugin wants the current host activity, looked up afresh for every call; the desktop has
// none.
HostActivity CurrentActivity() {
    return nullptr;
}

// U+0660..U+0669 (Arabic-Indic) and U+06F0..U+06F9 (Persian) to '0'..'9'. Both are two-byte sequences
// whose lead byte never occurs inside another sequence, so the bytes can be matched directly.
std::string AsciiDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (i + 1 < text.size() && (lead == 0xD9 || lead == 0xDB)) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            const unsigned char zero = lead == 0xD9 ? 0xA0 : 0xB0;
            if (next >= zero && next <= zero + 9) {
                out += static_cast<char>('0' + (next - zero));
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

bool SmsConsent::Start() {
    return PluginSmsConsent::start(CurrentActivity());
}

std::optional<std::string> SmsConsent::TakeCode() {
    std::optional<std::string> text = PluginSmsConsent::take();
    if (!text) return std::nullopt;
    return ExtractCode(*text);
}

void SmsConsent::Stop() {
    PluginSmsConsent::stop(CurrentActivity());
}

std::optional<std::string> SmsConsent::ExtractCode(std::string_view text) {
    static const engine::Regex code(R"((?<!\d)\d{6}(?!\d))");
    std::optional<engine::RegexMatch> found = code.Match(AsciiDigits(text));
    if (!found) return std::nullopt;
    return found->Value();
}

}  // namespace tutor
