#include "conversation/ConversationScreen.h"

namespace tutor {

const char* ToString(ConvState state) {
    switch (state) {
        case ConvState::Idle:
            return "Idle";
        case ConvState::Listening:
            return "Listening";
        case ConvState::Thinking:
            return "Thinking";
        case ConvState::Speaking:
            return "Speaking";
        case ConvState::Interrupted:
            return "Interrupted";
        case ConvState::NoHear:
            return "NoHear";
        case ConvState::Typing:
            return "Typing";
    }
    return "?";
}

void ConversationScreen::Record(std::string line) {
    if (OnTold) OnTold(line);
    Told.push_back(std::move(line));
}

void ConversationScreen::SetState(ConvState s) {
    state = s;
    Record(std::string("SetState ") + ToString(s));
}
void ConversationScreen::AddUser(const std::string& text, bool live) {
    Record("AddUser " + text + (live ? " (live)" : ""));
}
void ConversationScreen::SetUserText(const std::string& text) {
    Record("SetUserText " + text);
}
void ConversationScreen::RemoveLiveUser() {
    Record("RemoveLiveUser");
}
void ConversationScreen::AddVelaSentence(const std::string& text) {
    Record("AddVelaSentence " + text);
}
void ConversationScreen::FinishVela() {
    Record("FinishVela");
}
void ConversationScreen::MarkInterrupted() {
    Record("MarkInterrupted");
}
void ConversationScreen::AddCorrection(const std::string& sentence, const std::string& tip) {
    Record("AddCorrection " + sentence + " | " + tip);
}
void ConversationScreen::AddNote(const std::string& text) {
    Record("AddNote " + text);
}
void ConversationScreen::SetCredits(int minutes) {
    Record("SetCredits " + std::to_string(minutes));
}
void ConversationScreen::ClearConversation() {
    Record("ClearConversation");
}
void ConversationScreen::RefreshTutorName() {
    Record("RefreshTutorName");
}
void ConversationScreen::ShowCreditsSheet(bool outOfCredits) {
    Record(std::string("ShowCreditsSheet ") + (outOfCredits ? "true" : "false"));
}
void ConversationScreen::ShowSttSheet(std::function<void()>) {
    Record("ShowSttSheet");
}
void ConversationScreen::ShowCharacterSheet() {
    Record("ShowCharacterSheet");
}
void ConversationScreen::Tick(float) {}

}  // namespace tutor
