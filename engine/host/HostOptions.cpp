/*
 * Walks the arguments once, left to right, storing the host's flags over the defaults and
 * collecting the others in order. A repeated flag overwrites its earlier value. The check that
 * spans two flags waits for the end, and remaining is written only after it passes, so a throw
 * leaves the caller's vector untouched.
 */
#include "engine/host/HostOptions.h"

#include <charconv>
#include <stdexcept>

#include "engine/host/Host.h"

namespace engine {

namespace {

constexpr int MaxSide = 16384;

bool ParseInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it cannot use, so "12px" parses 12 but fails the end
    // test; an out-of-range number sets error.
    return error == std::errc() && end == text.data() + text.size();
}

// Splits "A<sep>B" into two non-negative integers.
bool ParsePair(std::string_view text, char separator, int& a, int& b) {
    std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    // Only the first separator splits: "400x900x2" leaves "900x2", which ParseInt refuses.
    return ParseInt(text.substr(0, at), a) && ParseInt(text.substr(at + 1), b) && a >= 0 && b >= 0;
}

}  // namespace

HostOptions HostOptions::Parse(const std::vector<std::string>& args, std::vector<std::string>* remaining) {
    HostOptions options;
    std::vector<std::string> rest;
    // Advances the loop's own i, so the value is not read again as a flag.
    auto value = [&](std::size_t& i, const std::string& flag) -> const std::string& {
        if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--offscreen") {
            options.offscreen = true;
        } else if (arg == "--size") {
            const std::string& v = value(i, arg);
            if (!ParsePair(v, 'x', options.width, options.height) || options.width < 1 ||
                options.height < 1 || options.width > MaxSide || options.height > MaxSide) {
                throw std::invalid_argument("--size wants WIDTHxHEIGHT in pixels (1 to 16384), got \"" + v +
                                            "\"");
            }
        } else if (arg == "--safe-area") {
            const std::string& v = value(i, arg);
            if (!ParsePair(v, ',', options.safeTop, options.safeBottom)) {
                throw std::invalid_argument("--safe-area wants TOP,BOTTOM in pixels, got \"" + v + "\"");
            }
        } else if (arg == "--ui-script") {
            options.uiScript = value(i, arg);
        } else if (i + 1 == args.size() && arg.rfind("velunora:", 0) == 0) {
            // A malformed link in last place throws instead of passing to the app; a link anywhere
            // earlier lands in rest.
            if (!Host::IsAppLink(arg))
                throw std::invalid_argument("the launch link is not a valid velunora link");
            options.launchUrl = arg;
        } else {
            rest.push_back(arg);
        }
    }
    // Checked after the loop so that flag order does not matter: at height 900, 450,449 passes and
    // 450,450 throws.
    if (options.safeTop + options.safeBottom >= options.height) {
        throw std::invalid_argument(
            "--safe-area leaves no room: top and bottom together must be less than the height");
    }
    if (remaining != nullptr) *remaining = std::move(rest);
    return options;
}

}  // namespace engine
