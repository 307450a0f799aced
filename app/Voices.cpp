// TutorApp: the tutor's voice — the English voice as the profile cycles it and shows it, and the speaker
// chosen per character (stored under "voice_" + id): choosing, going back to the character's own,
// previewing without choosing, and whether a choice is heard at all (only the quality voice takes a
// speaker), and installing the quality voice pack.
#include <algorithm>
#include <array>

#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/io/SettingsStore.h"
#include "speech/ModelManager.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"

namespace tutor {

namespace {

// The order in which the profile cycles the English voice.
const std::array<std::string, 3> kVoiceCycle = {"kitten", "piper", "kokoro"};
constexpr std::string_view EnglishVoiceKey = "tts_voice";
constexpr const char* kQualityVoice = "kitten";

}  // namespace

void TutorApp::CycleVoice() {
    SherpaTts* tts = engines.sherpa;
    if (tts == nullptr) return;
    const auto at = std::find(kVoiceCycle.begin(), kVoiceCycle.end(), tts->EnglishVoice);
    const std::size_t next =
        at == kVoiceCycle.end() ? 0 : (std::size_t(at - kVoiceCycle.begin()) + 1) % kVoiceCycle.size();
    // The learner's choice ends the automatic speed check.
    tts->AutoVoice = false;
    tts->EnglishVoice = kVoiceCycle[next];
    Settings().SetText(EnglishVoiceKey, tts->EnglishVoice);
    Settings().Save();
    RefreshVoiceLabel();
}

void TutorApp::RefreshVoiceLabel() {
    if (profile.voiceLabel == nullptr || engines.sherpa == nullptr) return;
    std::string line = "صدای انگلیسی: " + engines.sherpa->EnglishVoice;
    if (!engines.sherpa->IsAvailable(engines.sherpa->EnglishVoice))
        line += " (نصب نشده؛ از Piper استفاده می‌شود)";
    profile.voiceLabel->SetValue(line);
}

// ==== the speaker per character =====================================================================

std::string TutorApp::VoiceKey() const {
    return "voice_" + stage.currentCharacter;
}

bool TutorApp::UsesDefaultVoice() {
    return !Settings().Has(VoiceKey());
}

bool TutorApp::QualityVoiceInstalled() const {
    return engines.sherpa != nullptr && engines.sherpa->IsAvailable(kQualityVoice);
}

bool TutorApp::VoicePickerWorks() const {
    return QualityVoiceInstalled() && engines.sherpa->EnglishVoice == kQualityVoice;
}

void TutorApp::SetVoice(int speaker) {
    stage.currentVoice = speaker;
    Settings().SetInt(VoiceKey(), speaker);
    Settings().Save();
    orchestrator.SetVoiceSpeaker(speaker);
    if (conversationScreen) conversationScreen->RefreshVoiceChip();
}

void TutorApp::ResetVoice() {
    Settings().Delete(VoiceKey());
    Settings().Save();
    stage.currentVoice = stage.defaultVoice;
    orchestrator.SetVoiceSpeaker(stage.currentVoice);
    if (conversationScreen) conversationScreen->RefreshVoiceChip();
}

engine::Task<void> TutorApp::PreviewVoice(int speaker, engine::CancellationToken ct) {
    orchestrator.SetVoiceSpeaker(speaker);
    co_await SpeakAsync("Hi, I am " + Strings::Tutor + ". Let's practise English together.", 1.0f, ct);
    if (ct.IsCancellationRequested()) co_return;
    // The preview leaves the choice as it was.
    orchestrator.SetVoiceSpeaker(stage.currentVoice);
}

// ==== the quality voice pack =========================================================================

engine::Task<void> TutorApp::InstallQualityVoice(std::function<void(float)> progress,
                                                 engine::CancellationToken ct) {
    ModelManager& models = PackManager();
    const std::vector<ModelPack> manifest = co_await models.FetchManifest();
    const auto pack = std::find_if(manifest.begin(), manifest.end(),
                                   [](const ModelPack& p) { return p.id == "tts-kitten"; });
    if (pack == manifest.end()) throw std::runtime_error("voice pack is not published");
    ModelManager::Progress report = [&progress](std::int64_t got, std::int64_t total) {
        if (progress) progress(total > 0 ? static_cast<float>(got) / static_cast<float>(total) : 0);
    };
    co_await models.Install(*pack, report, ct);
    OnVoicePackInstalled();
}

void TutorApp::OnVoicePackInstalled() {
    if (engines.sherpa == nullptr) return;
    // The speed check decides anew whether this phone keeps the quality voice.
    engines.sherpa->EnglishVoice = kQualityVoice;
    engines.sherpa->AutoVoice = true;
    Settings().Delete(EnglishVoiceKey);
    Settings().Save();
}

}  // namespace tutor
