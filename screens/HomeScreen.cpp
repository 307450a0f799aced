#include "screens/HomeScreen.h"

#include <string>

#include "app/TutorApp.h"
#include "engine/core/Log.h"
#include "ui/UiKit.h"

namespace tutor {

HomeScreen::HomeScreen(TutorApp& a, engine::RectTransform* parent) : app(a) {
    root = UiKit::Box(parent, "bg", 0, std::nullopt, "Home");
    UiKit::Stretch(root);
}

void HomeScreen::Refresh(const LearnerState&, int minutes, int dueWords, int totalWords,
                         const std::vector<ScenarioInfo>& topics, int, int) {
    engine::Log::Info("home: " + std::to_string(minutes) + " minutes, " + std::to_string(dueWords) + " of " +
                      std::to_string(totalWords) + " words due, " + std::to_string(topics.size()) +
                      " topics");
}

}  // namespace tutor
