/*
 * Turns a model's answer into a placement result, or into nothing when a single field fails its
 * check. The JSON object is cut out first, then the level is compared with the fixed list, then
 * both texts pass through PersianField; no partial result is returned.
 */
#include "server/model/ModelAssessment.h"

#include <algorithm>
#include <array>

#include "server/model/ModelAnswer.h"

namespace velunora::server {
namespace {

// Bytes, not letters: a Persian letter takes two in UTF-8, so 800 bytes hold about 400 letters.
constexpr std::size_t MaxSummaryBytes = 800;
constexpr std::size_t MaxWeakPointBytes = 120;

std::optional<std::string> PersianField(const nlohmann::json& json, const char* name, std::size_t maxBytes) {
    auto field = json.find(name);
    if (field == json.end() || !field->is_string()) return std::nullopt;
    std::string text = field->get<std::string>();
    if (text.size() > maxBytes || !HasPersianLetter(text)) return std::nullopt;
    return text;
}

}  // namespace

std::optional<PlacementResult> ReadModelAssessment(std::string_view answer) {
    auto json = AnswerObject(answer);
    if (json.is_discarded()) return std::nullopt;
    constexpr std::array<std::string_view, 5> Levels = {"A1", "A2", "B1", "B2", "C1"};
    auto level = json.find("cefr_level");
    if (level == json.end() || !level->is_string()) return std::nullopt;
    std::string cefr = level->get<std::string>();
    // The match is exact: "b1" and "B1+" are refused like an unknown level.
    if (std::find(Levels.begin(), Levels.end(), cefr) == Levels.end()) return std::nullopt;
    auto summary = PersianField(json, "summary_fa", MaxSummaryBytes);
    auto weak = PersianField(json, "weak_point_fa", MaxWeakPointBytes);
    if (!summary || !weak) return std::nullopt;
    return PlacementResult{cefr, *summary, {*weak}};
}

}  // namespace velunora::server
