/*
 * Copies the info of each built-in scenario script, in script order, into a list built on the
 * first call and shared afterwards.
 */
#include "server/tutor/Scenarios.h"

#include "server/tutor/DialogueData.h"

namespace velunora::server {

const std::vector<ScenarioInfo>& Scenarios() {
    static const std::vector<ScenarioInfo> scenarios = [] {
        std::vector<ScenarioInfo> out;
        for (const ScenarioScript& script : DialogueData::Builtin().ScenarioScripts())
            out.push_back(script.info);
        return out;
    }();
    return scenarios;
}

}  // namespace velunora::server
