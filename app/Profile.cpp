// TutorApp: the profile — the learner's level and summary, the colour theme for adult learners, the
// English voice, the entry to the speech packs, and signing out. Refilled from the app's state on every
// visit; it asks the server nothing of its own.
#include "app/TutorApp.h"
#include "engine/io/SettingsStore.h"
#include "engine/ui/RectTransform.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

// Written by the theme buttons below. GoHomeAsync reads it back when a learner who is not a child
// has to leave the kids theme.
constexpr std::string_view AdultThemeKey = "theme_adult";
constexpr const char* kLevelNotSet = "هنوز تعیین نشده";

}  // namespace

void TutorApp::BuildProfile() {
    shell.profile = NewScreen("Profile", true);
    UiKit::Label(shell.profile, Strings::T("nav.profile"), TextStyle::Title, "text");
    profile.body = UiKit::Obj("Body", shell.profile);
    UiKit::VStack(profile.body, 12);
    UiKit::Size(profile.body, -1, 1);
    // RebuildUi has cleared the old widgets by the time this runs again, so the pointer is reset
    // here and stays null until LoadProfile makes the new label.
    profile.voiceLabel = nullptr;
}

void TutorApp::LoadProfile() {
    // Each visit fills the same body again; without this the sections would pile up.
    UiKit::Clear(profile.body);
    const LearnerState& st = session.state;

    RectTransform* info =
        UiKit::Box(profile.body, "surface", static_cast<float>(Theme::Radius().lg), "line", "Info", false);
    UiKit::VStack(info, 4, UiKit::Pad(16));
    const std::string level = st.cefr_level.empty() ? "A1" : st.cefr_level;
    // The level counts only once the placement is done: before that the line says it is not set,
    // even if cefr_level holds a value. With the placement done and an empty cefr_level it shows
    // A1 and that level's name.
    const std::string shown =
        st.placement_done ? level + " (" + Strings::LevelName(level) + ")" : kLevelNotSet;
    UiKit::Label(info, Strings::T("common.level") + ": " + shown, TextStyle::Body, "text", 700)
        ->rectTransform()
        .name = "Level";
    if (!st.summary.empty()) UiKit::Label(info, st.summary, TextStyle::Caption, "text2");

    // The kids theme follows from the age group in the learner state, so a child gets no choice
    // between dark and light.
    if (!Theme::Kids()) {
        UiKit::Label(profile.body, "ظاهر برنامه", TextStyle::Caption, "text2", 600);
        RectTransform* themes = UiKit::Obj("Theme", profile.body);
        UiKit::HStack(themes, 8, true, TextAnchor::MiddleCenter, std::nullopt, true);
        UiKit::Size(themes, 52);
        ThemeButton(themes, "تیره", "dark");
        ThemeButton(themes, "روشن", "light");
    }

    UiKit::Label(profile.body, "صدای گفتگو", TextStyle::Caption, "text2", 600);
    RectTransform* voice =
        UiKit::Box(profile.body, "surface", static_cast<float>(Theme::Radius().lg), "line", "Voice");
    UiKit::HStack(voice, 8, true, TextAnchor::MiddleCenter, UiKit::Pad(16));
    UiKit::Size(voice, -1, -1, -1, -1, 64);  // at least 64; taller when the line wraps
    // Created empty; RefreshVoiceLabel below writes the text, and needs this pointer set first.
    profile.voiceLabel = UiKit::Label(voice, "", TextStyle::Body, "text", 600, TextAnchor::MiddleLeft);
    UiKit::Size(&profile.voiceLabel->rectTransform(), -1, -1, -1, 1);
    UiKit::TapArea(voice, [this] { CycleVoice(); });
    RefreshVoiceLabel();

    UiKit::PrimaryButton(
        profile.body, "بسته‌های گفتار (دانلود و مدیریت)",
        [this] { Spawn(ShowDownload(false, Lifetime()), "speech packs"); }, "surface", "text", true, "line");

    UiKit::Size(UiKit::Obj("Space", profile.body), -1, 1);
    UiKit::OutlineButton(profile.body, "خروج از حساب", [this] { SignOut(); });
}

void TutorApp::ThemeButton(RectTransform* row, std::string_view label, std::string_view theme) {
    const bool selected = Theme::Name() == theme;
    RectTransform* option =
        UiKit::Box(row, selected ? "primarySoft" : "surface2", static_cast<float>(Theme::Radius().md),
                   selected ? UiKit::Token("primary") : std::nullopt, "ThemeOpt");
    UiKit::Size(option, 52, -1, -1, 1);
    UiKit::HStack(option, 0, true, TextAnchor::MiddleCenter);
    UiKit::Label(option, label, TextStyle::Button, selected ? "text" : "text2", 700,
                 TextAnchor::MiddleCenter);
    // The handler keeps its own copy of the theme name, because the view passed in need not
    // outlive this call. The choice is saved before the rebuild. OpenProfile must come last:
    // RebuildUi leaves the profile body empty and the navigation bar hidden, and this fills the
    // one and shows the other.
    UiKit::TapArea(option, [this, name = std::string(theme)] {
        Settings().SetText(AdultThemeKey, name);
        Settings().Save();
        Theme::Set(name);
        RebuildUi();
        OpenProfile();
    });
}

// Takes the same steps as EndExpiredSession, but without a reason on the status line.
void TutorApp::SignOut() {
    engines.api->Logout();
    ShowLoginStep(false);
    ShowScreen(shell.login, std::nullopt);
}

}  // namespace tutor
