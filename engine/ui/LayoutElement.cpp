/*
 * Writes a layout element's overrides to JSON for a dump: values below 0 mean no override and are
 * left out, while 0 is kept.
 */
#include "engine/ui/LayoutElement.h"

#include <nlohmann/json.hpp>

namespace engine {

void LayoutElement::DumpFields(nlohmann::json& out) const {
    if (ignore) out["ignore_layout"] = true;
    auto put = [&](const char* key, float value) {
        if (value >= 0) out[key] = value;
    };
    put("min_width", minW);
    put("min_height", minH);
    put("preferred_width", prefW);
    put("preferred_height", prefH);
    put("flexible_width", flexW);
    put("flexible_height", flexH);
}

}  // namespace engine
