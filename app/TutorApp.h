// TutorApp: the application controller and the one component the host runs. It owns every long-lived
// object (the backend client, the speech engines, the conversation orchestrator, the screens) and all
// navigation. One class, one source per area: Shell.cpp (start-up, navigation, shared utilities),
// TurnControl.cpp (conversations and their turns).
//
// Main thread only; long sequences run as tasks started from callbacks and catch their own errors.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "backend/ApiClient.h"
#include "conversation/ConvState.h"
#include "conversation/ConversationOrchestrator.h"
#include "conversation/ConversationScreen.h"
#include "engine/core/Task.h"
#include "speech/SherpaStt.h"
#include "speech/SherpaTts.h"

namespace tutor {

enum class Tab : std::int32_t { Home = 0, Words = 1, Shop = 2, Profile = 3 };

class TutorApp {
  public:
    static constexpr int PlacementQuestions = 7;

    TutorApp();
    TutorApp(const TutorApp&) = delete;
    TutorApp& operator=(const TutorApp&) = delete;

    // -- Shell -------------------------------------------------------------------------------------------
    // Minutes of conversation the balance buys: 0 while the balance is unknown (-1) or negative.
    int Minutes() const;
    // The error's message cut to its first 140 UTF-16 units, never inside a character.
    static std::string Short(const std::exception& e);
    // TODO: the home, onboarding and dialog screens are still to be built; until then these record what
    // they were asked to show in `Shown` ("GoHome", "ShowMessage <title> | <body>", ...).
    void GoHome();
    void ShowMessage(const std::string& title, const std::string& body);
    void ShowOnboarding();
    void ShowHomeScreen();
    void ShowConversationScreen();
    std::vector<std::string> Shown;

    ApiClient* api = nullptr;  // owned by the host side until the shell owns it
    ConversationOrchestrator convo;
    std::unique_ptr<ConversationScreen> conv = std::make_unique<ConversationScreen>();
    SherpaStt* sherpaStt = nullptr;
    SherpaTts* sherpa = nullptr;
    LearnerState state;
    int balance = -1;
    float creditsPerMinute = 8.0f;

    // -- Turn control ------------------------------------------------------------------------------------
    // After sign-in: home when the learner has a goal or finished placement, otherwise onboarding.
    void Proceed();
    // Starts a conversation (free talk without scenario, a topic, or the placement conversation).
    void StartChat(const std::string& scenarioId, bool placement);
    void StartVoiceTurn();
    void SendTyped(const std::string& text);
    void StopListening();
    void InterruptSpeech();
    // Ends the conversation: the session summary (and in placement the level), then home.
    engine::Task<void> LeaveChat();
    // Speaks outside the conversation; failures are logged as "speak: …".
    engine::Task<void> SpeakAsync(std::string text, float speed);
    void SpeakWord(const std::string& word);
    // The on-device recogniser exists and has its models.
    bool SttReady() const;
    // Every frame: follows the synthesiser's voice and speed note.
    void UpdateVoiceButton();

    bool busy = false;
    bool interrupted = false;
    bool wasVoice = false;
    ConvState afterTurn = ConvState::Idle;
    bool placementMode = false;

  private:
    void SubscribeToConversation();
    engine::Task<void> RunTurn(std::optional<std::string> typedText);
    void ReportPlacementProgress();
    void RefreshVoiceLabel();

    std::string shownVoice;
    std::string shownNote;
};

}  // namespace tutor
