// HomeScreen: the screen the learner lands on — greeting, minutes, streak and due words, free talk and
// the topics. Built under its registered root "Home"; holds the app and calls its operations, never
// another screen.
//
// TODO: the cards are still to be built; until then the root is empty and Refresh logs what it would
// show.
#pragma once

#include <vector>

#include "backend/Records.h"

namespace engine {
class RectTransform;
}

namespace tutor {

class TutorApp;

class HomeScreen {
  public:
    HomeScreen(TutorApp& app, engine::RectTransform* parent);

    engine::RectTransform* Root() const { return root; }
    // Lays the screen out for the learner: the state, the minutes, the due and total words, the topics,
    // padded for the top inset and the navigation bar (canvas units).
    void Refresh(const LearnerState& state, int minutes, int dueWords, int totalWords,
                 const std::vector<ScenarioInfo>& topics, int topInset, int bottomPad);

  private:
    TutorApp& app;
    engine::RectTransform* root = nullptr;
};

}  // namespace tutor
