#include "app/DeepLink.h"

#include <algorithm>

#include "engine/io/StringUtil.h"

namespace tutor {

DeepLink ParseDeepLink(std::optional<std::string_view> url) {
    std::string_view rest = url.value_or("");
    if (std::size_t scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    DeepLink link;
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        while (true) {
            const std::size_t amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            const std::size_t eq = piece.find('=');
            const std::string_view key = piece.substr(0, eq);
            // Pieces without a key (the gap in a&&b, or =x) are dropped; a bare key gets an empty
            // value, and a repeated key keeps its last one.
            if (!key.empty())
                link.Params[std::string(key)] = eq == std::string_view::npos
                                                    ? std::string()
                                                    : engine::PercentDecode(piece.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
        rest = rest.substr(0, question);
    }
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    link.Target = std::string(rest.substr(0, rest.find('/')));
    // Only A to Z change, so the result doesn't depend on the locale.
    std::transform(link.Target.begin(), link.Target.end(), link.Target.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return link;
}

}  // namespace tutor
