// ConversationScreen: what the conversation screen is told during a conversation.
//
// TODO: the real screen (stage overlay, transcript, typing row, sheets) is still to be built; until then
// this stand-in keeps the operations under their final names and records each call as one line
// ("SetState Thinking", "AddVelaSentence Hello!") so that the turn flow runs end to end and can be read
// back by tests and by `velunora-tool turn`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "conversation/ConvState.h"

namespace tutor {

class ConversationScreen {
  public:
    void SetState(ConvState state);
    ConvState State() const { return state; }
    void AddUser(const std::string& text, bool live);
    void SetUserText(const std::string& text);
    void RemoveLiveUser();
    void AddVelaSentence(const std::string& text);
    void FinishVela();
    void MarkInterrupted();
    void AddCorrection(const std::string& sentence, const std::string& tip);
    void AddNote(const std::string& text);
    void SetCredits(int minutes);
    void ClearConversation();
    void RefreshTutorName();
    void ShowCreditsSheet(bool outOfCredits);
    // onReady runs once the recogniser is ready (never, in this stand-in).
    void ShowSttSheet(std::function<void()> onReady);
    void ShowCharacterSheet();
    void Tick(float dt);

    // Every call so far, one line each, oldest first.
    std::vector<std::string> Told;
    // Called with each line as it is recorded (the turn tool prints them as they happen).
    std::function<void(const std::string&)> OnTold;

  private:
    void Record(std::string line);

    ConvState state = ConvState::Idle;
};

const char* ToString(ConvState state);

}  // namespace tutor
