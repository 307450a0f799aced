/*
 * Finds the JSON object in a model's free-form answer by its outermost braces, and detects Arabic
 * script by its UTF-8 lead bytes.
 */
#include "server/model/ModelAnswer.h"

namespace velunora::server {

nlohmann::json AnswerObject(std::string_view answer) {
    std::size_t open = answer.find('{');
    std::size_t close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    // Two objects, as in {"a":1} or {"b":2}, are cut out as one span, which does not parse and
    // gives a discarded value.
    auto json = nlohmann::json::parse(answer.substr(open, close - open + 1), nullptr, false);
    if (!json.is_object()) return nlohmann::json(nlohmann::json::value_t::discarded);
    return json;
}

bool HasPersianLetter(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        auto lead = static_cast<unsigned char>(text[i]);
        // U+0600 to U+06FF encode with lead bytes D8 to DB; continuation bytes stop at BF, so they
        // cannot match.
        if (lead >= 0xD8 && lead <= 0xDB) return true;
    }
    return false;
}

}  // namespace velunora::server
