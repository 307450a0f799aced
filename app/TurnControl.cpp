// TutorApp: turn control — starting and ending conversations, one turn at a time, and turning the
// orchestrator's events and errors into what the conversation screen shows.
#include "app/TutorApp.h"
#include "engine/core/Log.h"
#include "ui/Persian.h"
#include "ui/Strings.h"

namespace tutor {
namespace {

const char* kPlacementAnnouncement =
    " حدود {1} سؤال ساده می‌پرسد و بعد سطحت را مشخص می‌کنیم. فقط راحت جواب بده.";
const char* kPlacementDone = "ممنون، همین کافی است!";
const char* kPlacementPending = "در حال تعیین سطح…";
const char* kTutorUnavailable = " الان در دسترس نیست. کمی بعد دوباره امتحان کنید.";

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

void TutorApp::SubscribeToConversation() {
    convo.StateChanged.Subscribe([this](AvatarState s) {
        if (!conv || interrupted) return;
        if (s == AvatarState::Listening || s == AvatarState::Thinking || s == AvatarState::Speaking)
            conv->SetState(static_cast<ConvState>(s));
    });
    convo.Message.Subscribe([this](const std::string& role, const std::string& text) {
        if (!conv) return;
        if (role == "user") {
            conv->SetUserText(text);
        } else {
            conv->AddVelaSentence(text);
        }
    });
    convo.Correction.Subscribe([this](const std::string& sentence, const std::string& tip) {
        if (conv) conv->AddCorrection(sentence, tip);
    });
    convo.BalanceChanged.Subscribe([this](int b) {
        balance = b;
        if (conv) conv->SetCredits(Minutes());
    });
    convo.OutOfCredits.Subscribe([this] {
        if (conv) conv->ShowCreditsSheet(true);
    });
}

void TutorApp::Proceed() {
    // TODO: refresh the character catalogue here once the stage and characters exist.
    if (!state.goal.empty() || state.placement_done) {
        GoHome();
        return;
    }
    StartOnboarding();
}

void TutorApp::StartChat(const std::string& scenarioId, bool placement) {
    convo.ClearHistory();
    convo.ScenarioId = scenarioId;
    convo.Placement = placement;
    conv->RefreshTutorName();
    placementMode = placement;
    busy = false;
    interrupted = false;
    conv->ClearConversation();
    conv->SetCredits(Minutes());
    conv->SetState(ConvState::Idle);
    if (placement) {
        std::string note = Strings::Tutor + kPlacementAnnouncement;
        conv->AddNote(Persian::Digits(ReplaceAll(note, "{1}", std::to_string(PlacementQuestions))));
    }
    ShowConversationScreen();
    if (balance >= 0 && Minutes() <= 0) conv->ShowCreditsSheet(true);
}

bool TutorApp::SttReady() const {
    return sherpaStt != nullptr && sherpaStt->IsAvailable();
}

void TutorApp::StartVoiceTurn() {
    if (busy) return;
    if (!SttReady()) {
        conv->ShowSttSheet([this] { StartVoiceTurn(); });
        return;
    }
    afterTurn = ConvState::Idle;
    wasVoice = true;
    conv->AddUser("", true);
    (void)RunTurn(std::nullopt);
}

void TutorApp::SendTyped(const std::string& text) {
    if (busy) return;
    wasVoice = false;
    afterTurn = ConvState::Typing;
    (void)RunTurn(text);
}

engine::Task<void> TutorApp::RunTurn(std::optional<std::string> typedText) {
    busy = true;
    interrupted = false;
    const std::size_t before = convo.History().size();
    try {
        co_await convo.RunTurnAsync(std::move(typedText));
    } catch (const TutorUnavailableException&) {
        conv->AddNote(Strings::Tutor + kTutorUnavailable);
    } catch (const std::exception& e) {
        conv->AddNote("خطا: " + Short(e));
    }
    busy = false;
    if (!interrupted) {
        if (wasVoice && convo.History().size() == before) {
            conv->RemoveLiveUser();
            conv->SetState(ConvState::NoHear);
        } else {
            conv->FinishVela();
            conv->SetState(afterTurn);
        }
        if (placementMode && convo.History().size() > before) ReportPlacementProgress();
    }
}

void TutorApp::ReportPlacementProgress() {
    const std::size_t count = convo.History().size();
    if (count > 13) {
        conv->AddNote(kPlacementDone);
        (void)LeaveChat();
        return;
    }
    conv->AddNote(Persian::Digits(std::to_string(count / 2) + " از " + std::to_string(PlacementQuestions)));
}

void TutorApp::StopListening() {
    if (sherpaStt != nullptr) sherpaStt->StopListening();
}

void TutorApp::InterruptSpeech() {
    interrupted = true;
    convo.Interrupt();
    conv->MarkInterrupted();
    conv->SetState(ConvState::Interrupted);
}

engine::Task<void> TutorApp::LeaveChat() {
    if (busy) convo.Interrupt();
    const std::size_t count = convo.History().size();
    const bool placement = placementMode;
    if (placement && count > 1) {
        conv->AddNote(kPlacementPending);
    } else {
        ShowHomeScreen();
    }
    if (count >= 2) {
        try {
            state = co_await convo.EndSessionAsync(placement);
            if (placement) {
                ShowMessage("سطح تو: " + state.cefr_level + " (" + Strings::LevelName(state.cefr_level) + ")",
                            state.summary);
            }
        } catch (const InsufficientCreditsException&) {
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("end session: ") + e.what());
        }
    }
    GoHome();
}

engine::Task<void> TutorApp::SpeakAsync(std::string text, float speed) {
    try {
        co_await convo.SpeakAsync(std::move(text), speed);
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("speak: ") + e.what());
    }
}

void TutorApp::SpeakWord(const std::string& word) {
    (void)SpeakAsync(word, 1.0f);
}

void TutorApp::UpdateVoiceButton() {
    if (sherpa == nullptr) return;
    if (sherpa->EnglishVoice != shownVoice) {
        shownVoice = sherpa->EnglishVoice;
        RefreshVoiceLabel();
    }
    if (!sherpa->AutoNote.empty() && sherpa->AutoNote != shownNote) {
        shownNote = sherpa->AutoNote;
        engine::Log::Info("speed note: " + shownNote);
    }
}

// TODO: the voice label belongs to the voice selection, still to be built.
void TutorApp::RefreshVoiceLabel() {}

}  // namespace tutor
