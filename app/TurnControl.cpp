// TutorApp: turn control — starting and ending conversations, one turn at a time, and turning the
// orchestrator's events and errors into what the conversation screen shows.
#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/io/StringUtil.h"
#include "ui/Persian.h"
#include "ui/Strings.h"

namespace tutor {
namespace {

// Starts with a space because StartChat puts the tutor's name in front; "{1}" is replaced there by
// the number of questions.
const char* kPlacementAnnouncement =
    " حدود {1} سؤال ساده می‌پرسد و بعد سطحت را مشخص می‌کنیم. فقط راحت جواب بده.";
const char* kPlacementDone = "ممنون، همین کافی است!";
const char* kPlacementPending = "در حال تعیین سطح…";
const char* kTutorUnavailable = " الان در دسترس نیست. کمی بعد دوباره امتحان کنید.";

// History entries once every placement question has its answer: one learner and one tutor turn each.
constexpr std::size_t PlacementTurns = 2 * TutorApp::PlacementQuestions;

}  // namespace

// Call once: a second call would add every handler again. The handlers reach the screen through
// the member at each event, so they keep working after a rebuild has replaced the screen object.
void TutorApp::SubscribeToConversation() {
    orchestrator.StateChanged.Subscribe([this](AvatarState s) {
        // A state event arriving after an interruption would overwrite the Interrupted state on
        // the screen, so these are dropped until the next turn or conversation clears the flag.
        if (conversation.interrupted) return;
        if (s == AvatarState::Listening || s == AvatarState::Thinking || s == AvatarState::Speaking)
            conversationScreen->SetState(static_cast<ConvState>(s));
    });
    orchestrator.Message.Subscribe([this](const std::string& role, const std::string& text) {
        if (role == "user") {
            conversationScreen->SetUserText(text);
        } else {
            conversationScreen->AddVelaSentence(text);
        }
    });
    orchestrator.Correction.Subscribe([this](const std::string& sentence, const std::string& tip) {
        conversationScreen->AddCorrection(sentence, tip);
    });
    orchestrator.BalanceChanged.Subscribe([this](int b) { SetBalance(b); });
    orchestrator.OutOfCredits.Subscribe([this] { conversationScreen->ShowCreditsSheet(true); });
}

void TutorApp::Proceed() {
    // Runs in the background: neither home nor onboarding waits for the catalogue.
    Spawn(RefreshCharacters(Lifetime()), "characters");
    if (!session.state.goal.empty() || session.state.placement_done) {
        GoHome();
        return;
    }
    StartOnboarding();
}

void TutorApp::StartChat(const std::string& scenarioId, bool placement) {
    orchestrator.ClearHistory();
    orchestrator.ScenarioId = scenarioId;
    orchestrator.Placement = placement;
    conversationScreen->RefreshTutorName();
    conversation.placementMode = placement;
    conversation.busy = false;
    conversation.interrupted = false;
    conversationScreen->ClearConversation();
    conversationScreen->SetCredits(Minutes());
    conversationScreen->SetState(ConvState::Idle);
    // With 7 questions "{1}" becomes "7", and Persian::Digits then turns it into a Persian digit.
    if (placement) {
        std::string note = Strings::Tutor + kPlacementAnnouncement;
        conversationScreen->AddNote(
            Persian::Digits(engine::ReplaceAll(note, "{1}", std::to_string(PlacementQuestions))));
    }
    ShowConversationScreen();
    // Minutes is also 0 while the balance is unknown (-1), so the first test keeps the credits
    // sheet closed until a real balance says there is nothing left.
    if (session.balance >= 0 && Minutes() <= 0) conversationScreen->ShowCreditsSheet(true);
}

bool TutorApp::SttReady() const {
    return engines.stt != nullptr && engines.stt->IsAvailable();
}

void TutorApp::StartVoiceTurn() {
    if (conversation.busy) return;
    if (!SttReady()) {
        // The sheet is handed this same method, so a retry goes through both checks again.
        conversationScreen->ShowSttSheet([this] { StartVoiceTurn(); });
        return;
    }
    conversation.afterTurn = ConvState::Idle;
    conversation.wasVoice = true;
    // An empty entry for speech still to come: the "user" message fills it in, and RunTurn removes
    // it when the turn adds nothing to the history.
    conversationScreen->AddUser("", true);
    Spawn(RunTurn(std::nullopt, Lifetime()), "turn");
}

void TutorApp::SendTyped(const std::string& text) {
    if (conversation.busy) return;
    // RunTurn reads both fields when the turn ends, so they are set before it is spawned. A typed
    // turn goes back to Typing and never to NoHear.
    conversation.wasVoice = false;
    conversation.afterTurn = ConvState::Typing;
    Spawn(RunTurn(text, Lifetime()), "turn");
}

engine::Task<void> TutorApp::RunTurn(std::optional<std::string> typedText, engine::CancellationToken ct) {
    conversation.busy = true;
    conversation.interrupted = false;
    // Compared with the size after the turn, this tells whether the turn added anything.
    const std::size_t before = orchestrator.History().size();
    std::exception_ptr failure;
    try {
        co_await orchestrator.RunTurnAsync(std::move(typedText));
    } catch (...) {
        // Kept rather than handled here, so that the check for a vanished app comes before
        // anything touches the screen.
        failure = std::current_exception();
    }
    // The app went away during the turn (its orchestrator was interrupted): nothing here is ours to touch.
    if (ct.IsCancellationRequested()) co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TutorUnavailableException&) {
            conversationScreen->AddNote(Strings::Tutor + kTutorUnavailable);
        } catch (const std::exception& e) {
            conversationScreen->AddNote("خطا: " + Short(e));
        }
    }
    // Cleared before the progress report, which may start LeaveChat; that would interrupt the
    // orchestrator if the turn still counted as busy.
    conversation.busy = false;
    // After an interruption InterruptSpeech has already set the screen, so the turn's normal
    // ending is skipped, placement progress included.
    if (!conversation.interrupted) {
        // A voice turn that leaves the history at, say, 4 entries counts as not heard; growth from
        // 4 to 6 ends it normally. A typed turn ends normally either way.
        if (conversation.wasVoice && orchestrator.History().size() == before) {
            conversationScreen->RemoveLiveUser();
            conversationScreen->SetState(ConvState::NoHear);
        } else {
            conversationScreen->FinishVela();
            conversationScreen->SetState(conversation.afterTurn);
        }
        if (conversation.placementMode && orchestrator.History().size() > before) ReportPlacementProgress();
    }
}

void TutorApp::ReportPlacementProgress() {
    const std::size_t count = orchestrator.History().size();
    // With 7 questions the limit is 14 entries. At 6 entries the note below reads 3 of 7, since
    // each question takes two.
    if (count >= PlacementTurns) {
        conversationScreen->AddNote(kPlacementDone);
        Spawn(LeaveChat(Lifetime()), "leave chat");
        return;
    }
    conversationScreen->AddNote(
        Persian::Digits(std::to_string(count / 2) + " از " + std::to_string(PlacementQuestions)));
}

void TutorApp::StopListening() {
    if (engines.stt != nullptr) engines.stt->StopListening();
}

void TutorApp::InterruptSpeech() {
    // Set before Interrupt, so that state events raised by the interruption itself are already
    // dropped.
    conversation.interrupted = true;
    orchestrator.Interrupt();
    conversationScreen->MarkInterrupted();
    conversationScreen->SetState(ConvState::Interrupted);
}

engine::Task<void> TutorApp::LeaveChat(engine::CancellationToken ct) {
    if (conversation.busy) orchestrator.Interrupt();
    const std::size_t count = orchestrator.History().size();
    const bool placement = conversation.placementMode;
    // A placement with at least two entries stays on the conversation screen while the level is
    // worked out; otherwise home appears at once and the session ends behind it. With fewer than
    // two entries no session is ended at all.
    if (placement && count > 1) {
        conversationScreen->AddNote(kPlacementPending);
    } else {
        ShowHomeScreen();
    }
    if (count >= 2) {
        try {
            // The learner state changes only when this succeeds. A failure keeps the old one and
            // still goes home below, while a cancellation leaves without touching the screens.
            session.state = co_await orchestrator.EndSessionAsync(placement, ct);
            if (placement) {
                ShowMessage("سطح تو: " + session.state.cefr_level + " (" +
                                Strings::LevelName(session.state.cefr_level) + ")",
                            session.state.summary);
            }
        } catch (const engine::OperationCanceled&) {
            throw;
        } catch (const InsufficientCreditsException&) {
        } catch (const std::exception& e) {
            ReportFailure(e, {.Flow = "end session"});
        }
    }
    GoHome();
}

engine::Task<void> TutorApp::SpeakAsync(std::string text, float speed, engine::CancellationToken ct) {
    try {
        // The token is not passed on: it only decides whether a failure is still reported, because
        // after a cancellation the app may be gone.
        co_await orchestrator.SpeakAsync(std::move(text), speed);
    } catch (const std::exception& e) {
        if (ct.IsCancellationRequested()) co_return;
        ReportFailure(e, {.Flow = "speak"});
    }
}

void TutorApp::SpeakWord(const std::string& word) {
    Spawn(SpeakAsync(word, 1.0f, Lifetime()), "speak");
}

void TutorApp::UpdateVoiceButton() {
    if (engines.sherpa == nullptr) return;
    // Called every frame, so the label is redrawn only when the voice differs from the one last
    // shown. The speed note below is logged on the same principle, and an empty note is ignored
    // without forgetting the last one.
    if (engines.sherpa->EnglishVoice != conversation.shownVoice) {
        conversation.shownVoice = engines.sherpa->EnglishVoice;
        RefreshVoiceLabel();
    }
    if (!engines.sherpa->AutoNote.empty() && engines.sherpa->AutoNote != conversation.shownNote) {
        conversation.shownNote = engines.sherpa->AutoNote;
        engine::Log::Info("speed note: " + conversation.shownNote);
    }
}

}  // namespace tutor
