// ConversationOrchestrator runs one conversation turn end to end: it hears (or is given) the learner's
// words, adds them to the history, streams the tutor's reply, starts synthesising each sentence the moment
// it arrives, and plays the sentences in order on the avatar's voice while the avatar shows each
// sentence's emotion. It knows nothing of screens: progress goes out through its events.
//
// Only one turn or speech runs at a time: starting one, ending the session and Interrupt() all cancel the
// current one through one cancellation source. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avatars/CharacterProfile.h"
#include "avatars/IAvatar.h"
#include "backend/ApiClient.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "speech/ISttEngine.h"
#include "speech/ITtsEngine.h"
#include "speech/VoiceProfile.h"

namespace tutor {

class ConversationOrchestrator {
  public:
    // -- Set-up ------------------------------------------------------------------------------------------
    // Stores the client and engines and creates the tutor voice from the character's default voice and the
    // speaker and gender chosen so far.
    void Init(ApiClient* api, ISttEngine* stt, ITtsEngine* tts);
    // The avatar whose state, emotion and voice the turns drive; null detaches it.
    void SetAvatar(IAvatar* avatar);
    IAvatar* Avatar() const { return avatar; }
    void SetVoiceSpeaker(int speaker);
    void SetVoiceMale(bool male);
    const std::optional<VoiceProfile>& Voice() const { return voice; }

    // Display name, persona and default voice of the current tutor (the stage overwrites name and persona).
    CharacterProfile character;
    // Topic of the current conversation; empty for free talk.
    std::string ScenarioId;
    bool Placement = false;

    // -- Turns -------------------------------------------------------------------------------------------
    // One turn: with typedText the learner's words are given, otherwise they are heard first. Ends quietly
    // when cancelled or when nothing was heard; raises OutOfCredits on 402; passes every other error on.
    engine::Task<void> RunTurnAsync(std::optional<std::string> typedText);
    // Speaks text outside the conversation (a word, a replayed sentence, a preview) at the given speed;
    // touches neither the history nor the events nor the avatar state. A later Interrupt stops it.
    engine::Task<void> SpeakAsync(std::string text, float speed);
    // Cancels whatever runs and stops the voice at once.
    void Interrupt();
    // Interrupts, then sends the history as it stands as the session summary; ct aborts the request.
    engine::Task<LearnerState> EndSessionAsync(bool placement, engine::CancellationToken ct = {});
    void ClearHistory() { history.clear(); }

    const std::vector<Turn>& History() const { return history; }
    // True while the avatar's voice is playing.
    bool IsSpeaking() const;

    // -- Events ------------------------------------------------------------------------------------------
    engine::Event<AvatarState> StateChanged;
    // role "user" when the learner's words were accepted, "assistant" as each tutor sentence starts playing.
    engine::Event<const std::string&, const std::string&> Message;
    engine::Event<const std::string&, const std::string&> Correction;  // sentence, tip
    engine::Event<int> BalanceChanged;
    engine::Event<> OutOfCredits;

  private:
    struct PendingSentence {
        Emotion emotion;
        std::string text;
        engine::Task<std::shared_ptr<engine::AudioClip>> clip;
    };

    void SetState(AvatarState state);
    engine::Task<void> ReplyAsync(engine::CancellationToken ct);
    engine::Task<void> PlayOnVoice(std::shared_ptr<engine::AudioClip> clip, engine::CancellationToken ct);
    engine::CancellationToken NewTurn();

    ApiClient* api = nullptr;
    ISttEngine* stt = nullptr;
    ITtsEngine* tts = nullptr;
    IAvatar* avatar = nullptr;
    std::optional<VoiceProfile> voice;
    std::unique_ptr<engine::CancellationSource> turnCts;
    std::vector<Turn> history;
    int speaker = -1;
    bool male = false;
};

}  // namespace tutor
