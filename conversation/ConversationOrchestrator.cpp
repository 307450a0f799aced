#include "conversation/ConversationOrchestrator.h"

#include <deque>

#include "backend/EmotionParser.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Scheduler.h"
#include "engine/io/StringUtil.h"

namespace tutor {
namespace {

// Runs inner and sets *done when it ends, however it ends (the speaking loop polls the flag).
engine::Task<void> MarkWhenDone(engine::Task<void> inner, bool* done) {
    std::exception_ptr failure;
    try {
        co_await inner;
    } catch (...) {
        failure = std::current_exception();
    }
    *done = true;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void ConversationOrchestrator::Init(ApiClient* apiClient, ISttEngine* sttEngine, ITtsEngine* ttsEngine) {
    api = apiClient;
    stt = sttEngine;
    tts = ttsEngine;
    voice = VoiceProfile{
        .Id = character.defaultVoiceId, .Language = "en", .Speed = 1.0f, .Male = male, .Speaker = speaker};
}

void ConversationOrchestrator::SetAvatar(IAvatar* newAvatar) {
    avatar = newAvatar;
}

void ConversationOrchestrator::SetVoiceSpeaker(int value) {
    speaker = value;
    if (voice) voice->Speaker = value;
}

void ConversationOrchestrator::SetVoiceMale(bool value) {
    male = value;
    if (voice) voice->Male = value;
}

bool ConversationOrchestrator::IsSpeaking() const {
    return avatar != nullptr && avatar->Voice() != nullptr && avatar->Voice()->IsPlaying();
}

void ConversationOrchestrator::Interrupt() {
    if (turnCts) turnCts->Cancel();
    if (avatar != nullptr && avatar->Voice() != nullptr) avatar->Voice()->Stop();
}

engine::CancellationToken ConversationOrchestrator::NewTurn() {
    Interrupt();
    turnCts = std::make_unique<engine::CancellationSource>();
    return turnCts->Token();
}

void ConversationOrchestrator::SetState(AvatarState state) {
    if (avatar != nullptr) avatar->SetState(state);
    StateChanged.Raise(state);
}

engine::Task<void> ConversationOrchestrator::RunTurnAsync(std::optional<std::string> typedText) {
    const engine::CancellationToken ct = NewTurn();
    std::exception_ptr failure;
    try {
        std::string text;
        if (typedText) {
            text = *typedText;
        } else {
            SetState(AvatarState::Listening);
            // The recogniser leans towards the words of the tutor's last reply and the topic.
            SpeechContext context{.Question = {}, .Topic = ScenarioId};
            for (auto turn = history.rbegin(); turn != history.rend() && context.Question.empty(); ++turn)
                if (turn->role == "assistant") context.Question = turn->content;
            std::optional<std::string> heard = co_await stt->ListenAsync(std::move(context), ct);
            text = heard.value_or("");
        }
        if (!engine::IsBlank(text)) {
            history.push_back(Turn{"user", text});
            Message.Raise("user", text);
            co_await ReplyAsync(ct);
        }
    } catch (const engine::OperationCanceled&) {
    } catch (const InsufficientCreditsException&) {
        OutOfCredits.Raise();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ct.IsCancellationRequested()) SetState(AvatarState::Idle);
    if (failure) std::rethrow_exception(failure);
}

engine::Task<void> ConversationOrchestrator::ReplyAsync(engine::CancellationToken ct) {
    SetState(AvatarState::Thinking);

    // The stream and the syntheses run under a source of their own, cancelled with the turn, so that a
    // reply that fails early (a synthesis error) can stop them before its locals go away.
    engine::CancellationSource replyCts;
    engine::CancellationRegistration linked = ct.Register([&replyCts] { replyCts.Cancel(); });
    const engine::CancellationToken replyCt = replyCts.Token();

    std::deque<PendingSentence> queue;
    std::string reply;
    bool streamDone = false;

    ChatRequest request;
    request.messages = history;
    request.character.name = character.displayName;
    request.character.persona = character.persona;
    request.scenario_id = ScenarioId;
    request.placement = Placement;

    std::function<void(const SentenceEvent&)> onSentence = [&](const SentenceEvent& e) {
        reply += e.text;
        reply += ' ';
        // Synthesis starts the moment a sentence arrives, so later sentences are ready while earlier ones
        // play.
        queue.push_back(
            {EmotionParser::Parse(e.emotion), e.text, tts->SynthesizeAsync(e.text, voice, replyCt)});
    };
    std::function<void(const CorrectionEvent&)> onCorrection = [&](const CorrectionEvent& e) {
        Correction.Raise(e.sentence, e.tip);
    };
    std::function<void(const DoneEvent&)> onDone = [&](const DoneEvent& e) {
        BalanceChanged.Raise(e.balance);
    };
    engine::Task<void> stream = MarkWhenDone(
        api->StreamChat(std::move(request), onSentence, onCorrection, onDone, replyCt), &streamDone);

    std::exception_ptr playbackFailure;
    try {
        while (!ct.IsCancellationRequested() && (!streamDone || !queue.empty())) {
            if (queue.empty()) {
                co_await engine::NextFrame();
                continue;
            }
            PendingSentence next = std::move(queue.front());
            queue.pop_front();
            std::shared_ptr<engine::AudioClip> clip = co_await next.clip;
            if (ct.IsCancellationRequested()) break;
            SetState(AvatarState::Speaking);
            if (avatar != nullptr) avatar->SetEmotion(next.emotion, 1.0f);
            Message.Raise("assistant", next.text);
            co_await PlayOnVoice(clip, ct);
        }
    } catch (...) {
        playbackFailure = std::current_exception();
    }

    if (playbackFailure) replyCts.Cancel();
    while (!stream.IsDone())
        co_await engine::NextFrame();
    if (playbackFailure) {
        // The stream's own outcome (most likely the cancellation just made) no longer matters.
        try {
            stream.Result();
        } catch (...) {
        }
        std::rethrow_exception(playbackFailure);
    }
    stream.Result();  // a failed stream fails the reply; the history stays as it was

    if (!engine::IsBlank(reply)) history.push_back(Turn{"assistant", std::string(engine::Trim(reply))});
}

engine::Task<void> ConversationOrchestrator::PlayOnVoice(std::shared_ptr<engine::AudioClip> clip,
                                                         engine::CancellationToken ct) {
    engine::AudioSource* source = avatar != nullptr ? avatar->Voice() : nullptr;
    if (source == nullptr) co_return;
    source->Clip = std::move(clip);
    source->Play();
    // The token first: a cancelled turn may have outlived the orchestrator. A new avatar may be handed
    // over while this plays, and the old one's object then goes: the clip ends with its source.
    while (!ct.IsCancellationRequested() && avatar != nullptr && avatar->Voice() == source &&
           source->IsPlaying())
        co_await engine::NextFrame();
}

engine::Task<void> ConversationOrchestrator::SpeakAsync(std::string text, float speed) {
    const engine::CancellationToken ct = NewTurn();
    std::optional<VoiceProfile> thisVoice = voice.value_or(VoiceProfile{});
    thisVoice->Speed = speed;
    try {
        std::shared_ptr<engine::AudioClip> clip =
            co_await tts->SynthesizeAsync(std::move(text), thisVoice, ct);
        if (ct.IsCancellationRequested()) co_return;
        co_await PlayOnVoice(std::move(clip), ct);
    } catch (const engine::OperationCanceled&) {
    }
}

engine::Task<LearnerState> ConversationOrchestrator::EndSessionAsync(bool placement,
                                                                     engine::CancellationToken ct) {
    Interrupt();
    SessionEndRequest request;
    request.transcript = history;
    request.placement = placement;
    return api->EndSession(std::move(request), ct);
}

}  // namespace tutor
