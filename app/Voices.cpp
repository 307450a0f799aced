// TutorApp: the English voice of the tutor, as the profile cycles it and shows it.
//
// TODO: the speakers per character (choice, reset, preview) and the quality voice's installation join
// this file with the voice sheet.
#include <algorithm>
#include <array>

#include "app/TutorApp.h"
#include "engine/io/SettingsStore.h"
#include "ui/PersianLabel.h"

namespace tutor {

namespace {

// The order in which the profile cycles the English voice.
const std::array<std::string, 3> kVoiceCycle = {"kitten", "piper", "kokoro"};
constexpr std::string_view VoiceKey = "tts_voice";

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
    Settings().SetText(VoiceKey, tts->EnglishVoice);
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

}  // namespace tutor
