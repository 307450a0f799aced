// The app's deep links: "velunora://chat/x?scenario=cafe%20talk" names a target ("chat") and its
// parameters. Links come from outside the app (the browser after a payment, other apps), so reading one
// never fails: whatever it holds gives some target, perhaps "" for none.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tutor {

struct DeepLink {
    std::string Target;                         // lower case, "" for none
    std::map<std::string, std::string> Params;  // values percent-decoded
};

DeepLink ParseDeepLink(std::optional<std::string_view> url);

}  // namespace tutor
