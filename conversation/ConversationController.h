// What the conversation screen asks of the app controller: the turn buttons, leaving, the level meter,
// the voice number for the voice chip, speaking outside a turn, the backend client for look-ups, and
// the launcher that owns the screen's timers and requests.
// The screen sits below the controller in the layers, so it holds this face of it rather than the app.
//
// Main thread only. Nothing here fails: each operation reports its own failures the way the app does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backend/Records.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"
#include "engine/io/Sprite.h"

namespace tutor {

class ApiClient;
class PersianLabel;

class ConversationController {
  public:
    virtual ~ConversationController() = default;

    // Keeps a sequence started from a callback until it ends; an escaping failure is logged with the
    // flow's name, a cancellation never.
    virtual void Spawn(engine::Task<void> task, std::string flow) = 0;
    // Cancelled when the controller goes away.
    virtual engine::CancellationToken Lifetime() const = 0;

    // The back button: ends the conversation and goes home.
    virtual engine::Task<void> LeaveChat(engine::CancellationToken ct) = 0;
    // The microphone button, by state (see ConversationScreen::OnMicTap).
    virtual void StartVoiceTurn() = 0;
    virtual void StopListening() = 0;
    virtual void InterruptSpeech() = 0;
    // The send button, with the trimmed, non-empty text.
    virtual void SendTyped(const std::string& text) = 0;
    // The recogniser's input level, 0..1.
    virtual float MicLevel() const = 0;
    // Index of the voice in use (0-based; the learner sees it from 1).
    virtual int CurrentVoice() const = 0;
    // Speaks text with the current voice; completes when it has been heard (or failed, logged).
    virtual engine::Task<void> SpeakAsync(std::string text, float speed, engine::CancellationToken ct) = 0;
    virtual void SpeakWord(const std::string& word) = 0;
    // The client for word look-ups and the word list; null before the client exists.
    virtual ApiClient* Backend() = 0;
    // The shop screen (the credits sheet's buy button).
    virtual void OpenShop() = 0;
    // Fills the credits sheet's package name and price from the backend's packages, later; labels that
    // are gone by then are left alone.
    virtual void FillCreditsPackage(PersianLabel* name, PersianLabel* price) = 0;

    // The voice sheet: whether a speaker choice is heard and the quality voice is there, whether the
    // character's own speaker is in use, and choosing, resetting and previewing (0-based speakers).
    virtual bool VoicePickerWorks() const = 0;
    virtual bool QualityVoiceInstalled() const = 0;
    virtual bool UsesDefaultVoice() = 0;
    virtual void SetVoice(int speaker) = 0;
    virtual void ResetVoice() = 0;
    virtual engine::Task<void> PreviewVoice(int speaker, engine::CancellationToken ct) = 0;

    // The character sheet: the catalogue and the character on stage, the minutes the balance buys, and
    // the work behind a card (the thumbnail, unlocking with credits, the download, putting it on stage).
    virtual const std::vector<TutorCharacter>& Characters() const = 0;
    virtual const std::string& CurrentCharacter() const = 0;
    virtual int Minutes() const = 0;
    // Reloads the catalogue; a failure is logged and the old list kept.
    virtual engine::Task<void> RefreshCharacters(engine::CancellationToken ct) = 0;
    virtual bool CharacterInstalled(const TutorCharacter& c) = 0;
    // The thumbnail, or none.
    virtual engine::Task<engine::SpritePtr> CharacterThumb(const TutorCharacter& c) = 0;
    // Spends credits on c (c must outlive the task); InsufficientCreditsException when the balance falls
    // short.
    virtual engine::Task<void> UnlockCharacter(TutorCharacter& c, engine::CancellationToken ct) = 0;
    virtual engine::Task<void> DownloadCharacter(const TutorCharacter& c, std::function<void(float)> progress,
                                                 engine::CancellationToken ct) = 0;
    // True once the character stands on the stage.
    virtual engine::Task<bool> UseCharacter(const TutorCharacter& c, engine::CancellationToken ct) = 0;

    // The downloads the sheets run, progress 0..1 on the main thread; failures and cancellation pass to
    // the caller. The recogniser's missing packs; the quality voice pack, then taken into use.
    virtual engine::Task<void> InstallStt(std::function<void(float)> progress,
                                          engine::CancellationToken ct) = 0;
    virtual engine::Task<void> InstallQualityVoice(std::function<void(float)> progress,
                                                   engine::CancellationToken ct) = 0;
};

}  // namespace tutor
