// HomeScreen: the screen the learner lands on — a greeting, three figures (level, minutes or in the kids
// theme stars, streak), free talk, the level check until placement is done, the word list when it has
// words, and the conversation topics. It lays out only what it is given (Refresh); the app fetches the
// data and its buttons call the app's operations. Built under its registered root "Home", it never calls
// another screen. Main thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "backend/Records.h"

namespace engine {
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace tutor {

class TutorApp;

class HomeScreen {
  public:
    // Icon of each known topic id; any other topic shows "ic_sparkles".
    static const std::map<std::string, std::string, std::less<>> TopicIcons;
    static std::string_view TopicIcon(std::string_view topicId);

    // The empty screen under parent: a "bg" root "Home" holding a vertical scroll list over all of it.
    HomeScreen(TutorApp& app, engine::RectTransform* parent);

    engine::RectTransform* Root() const { return root; }
    // Rebuilds the content for st (may be null: level unknown, streak 0, no level check), the credit in
    // minutes, the due and total words, the topics (in list order), the status-bar inset and the space
    // the navigation bar covers (canvas units); then lays it out and scrolls to the top.
    void Refresh(const LearnerState* st, int minutes, int dueWords, int totalWords,
                 const std::vector<ScenarioInfo>& topics, int topInset, int bottomInset);

  private:
    void AddGreeting();
    void AddStats(const LearnerState* st, int minutes);
    void AddCards(const LearnerState* st, int dueWords, int totalWords,
                  const std::vector<ScenarioInfo>& topics);
    void AddTopic(engine::RectTransform* parent, const ScenarioInfo& topic, std::string_view learnerLevel);

    TutorApp& app;
    engine::RectTransform* root = nullptr;
    engine::RectTransform* content = nullptr;
    engine::ScrollRect* scroll = nullptr;
};

}  // namespace tutor
