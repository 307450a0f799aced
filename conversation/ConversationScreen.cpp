// ConversationScreen: the layout (stage overlay, list, dock, toast), the state table, the dock's buttons
// and the per-frame animation. The transcript's rows are in Transcript.cpp.
#include "conversation/ConversationScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiSystem.h"
#include "ui/Icons.h"
#include "ui/PersianLabel.h"
#include "ui/Sprites.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

// How the status chip, the hints and the microphone look in one state.
struct StateLook {
    // Key of the status chip's text, looked up with Strings::T; title and body are keys of the
    // same kind for the hint above the buttons.
    const char* status;
    // Colour name passed to Theme::C, like fill and iconColor below.
    const char* dot;
    const char* title;
    const char* body;
    // Shows the row of level bars, which Tick animates in Listening, the one state whose row sets
    // it.
    bool bars;
    const char* fill;
    bool border;
    const char* icon;
    float iconSize;
    const char* iconColor;
    // Replaces the alpha of the fill colour: 0.6 dims the microphone while Thinking, when a tap
    // does nothing.
    float fillAlpha;
    bool rings;
    bool dots;
};

// The table is indexed by the enum's numeric value, so its rows must stay in the order in which
// ConvState declares its states. A new state needs a row at the matching place, or every row after
// it describes the wrong state. The table is static, so the returned reference stays valid after
// the call.
const StateLook& LookOf(ConvState s) {
    static const StateLook looks[] = {
        // Idle
        {"conv.status_ready", "text2", "conv.talk", "conv.talk_hint", false, "primary", false, "ic_mic", 40,
         "onPrimary", 1, false, false},
        // Listening
        {"conv.status_listening", "primary", "conv.listening", "conv.listening_hint", true, "primary", false,
         "ic_stop_fill", 36, "onPrimary", 1, true, false},
        // Thinking
        {"conv.status_thinking", "accent", "conv.thinking", "conv.thinking_hint", false, "surface2", false,
         "ic_mic", 40, "onPrimary", 0.6f, false, true},
        // Speaking
        {"conv.status_speaking", "primary", "conv.speaking", "conv.speaking_hint", false, "surface2", true,
         "ic_mic", 40, "primary", 1, false, false},
        // Interrupted
        {"conv.status_waiting", "text2", "conv.your_turn", "conv.your_turn_hint", false, "primary", false,
         "ic_mic", 40, "onPrimary", 1, false, false},
        // NoHear
        {"conv.status_ready", "warning", "conv.talk", "conv.no_speech_hint", false, "primary", false,
         "ic_mic", 40, "onPrimary", 1, false, false},
        // Typing
        {"conv.status_ready", "text2", "conv.talk", "conv.talk_hint", false, "primary", false, "ic_mic", 40,
         "onPrimary", 1, false, false},
    };
    const auto i = static_cast<std::size_t>(s);
    // A value beyond the table falls back to row 0, the Idle look, instead of reading past the
    // end.
    return looks[i < std::size(looks) ? i : 0];
}

// Works on its own copy, so the colour held by the theme keeps its alpha.
engine::Color WithAlpha(engine::Color c, float a) {
    c.a = a;
    return c;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Returns null both when there is no child named "Label" and when that child carries no
// PersianLabel.
PersianLabel* LabelOf(RectTransform* node) {
    RectTransform* label = node->Find("Label");
    return label != nullptr ? label->GetComponent<PersianLabel>() : nullptr;
}

}  // namespace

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

// ==== creation ======================================================================================

ConversationScreen::ConversationScreen(ConversationController& controller, RectTransform* parent, int top,
                                       int bottom)
    : app(controller), topInset(top), bottomInset(bottom) {
    // Links the app's lifetime to the screen's own source. Tasks started here then have one token
    // to check, whether the app is ending or just this screen.
    lifeLink = app.Lifetime().Register([this] { life.Cancel(); });
    // Build must come before SetState, which writes straight into the labels, images and rows that
    // Build creates.
    Build(parent);
    SetState(ConvState::Idle);
}

ConversationScreen::~ConversationScreen() {
    // Cancelled first: tasks still waiting hold copies of this token, and on resuming it is how
    // they learn not to touch the screen's members.
    life.Cancel();
    toastTimer.Cancel();
    // The nodes' callbacks point at this object: they must not outlive it.
    if (engine::WeakRef<RectTransform> alive = rootRef; alive) alive->Destroy();
}

// Share of the height, measured from the top, that belongs to the stage. Anchors count from the
// bottom, so callers use 1 minus this value as the border between stage and transcript.
float ConversationScreen::StageFraction() {
    return Theme::Size().stageRatio;
}

// Reports calls made on the screen to an optional listener; with no OnTold set, the line is
// dropped.
void ConversationScreen::Told(std::string line) {
    if (OnTold) OnTold(line);
}

// Hands a task to the app to run, so callers such as button callbacks need not hold or await it.
void ConversationScreen::Keep(engine::Task<void> task) {
    app.Spawn(std::move(task), "conversation");
}

void ConversationScreen::Build(RectTransform* parent) {
    root = UiKit::Obj("Conversation", parent);
    rootRef = root;
    UiKit::Stretch(root);
    // The dock is 164 units of content plus bottom padding of at least 24. An inset of 0 to 24
    // gives 188, and an inset of 34 gives 198. BuildDock applies the same threshold to its
    // padding, so the two must change together.
    dockHeight = bottomInset < 25 ? 188.0f : static_cast<float>(bottomInset + 164);
    const float ys = 1 - StageFraction();

    list = UiKit::Obj("List", root);
    list->SetAnchors({0, 0}, {1, ys});
    // Lifts the list's lower edge above the dock, while the -2 on the next line leaves room for
    // the divider under the stage.
    list->SetOffsetMin({0, dockHeight});
    list->SetOffsetMax({0, -2});
    listContent = UiKit::ScrollList(list, &scroll, 12, UiKit::Pad(16));
    UiKit::Stretch(&scroll->rectTransform());
    // Tick keeps this element's minimum height equal to the viewport's height.
    contentElement = listContent->AddComponent<engine::LayoutElement>();
    // Preferred height 0 with flexible height 1: the spacer takes up the height the rows leave
    // free and so pushes a short transcript down. It must remain child 0, because
    // ClearConversation destroys every child except that one.
    spacer = UiKit::Obj("Spacer", listContent);
    UiKit::Size(spacer, 0, 1);

    engine::Image* divider = UiKit::Img(root, nullptr, "line", "StageDivider");
    RectTransform* d = &divider->rectTransform();
    d->SetAnchors({0, ys}, {1, ys});
    d->SetPivot({0.5f, 1});
    d->SetSizeDelta({0, 2});
    d->SetAnchoredPosition({0, 0});

    BuildStageOverlay();
    BuildDock();
    BuildToast();
}

// Replaces the whole node tree, for example for new insets, and redraws it from what the screen
// remembers: rows, state, minutes, caption switch, typed text and subtitle. Anything that lives
// only in a node has to be read out before the old root is destroyed.
void ConversationScreen::Rebuild(RectTransform* parent, int top, int bottom) {
    // Read before the close below, which resets both of these members. Only the credits sheet is
    // reopened; any other sheet is closed and its running download cancelled.
    const bool reopenCredits = sheetRoot != nullptr && creditsSheet;
    HidePopover();
    CloseCharacterSheet();
    const std::string typed = input->text();
    const std::string subtitle = subtitleEn->Value();
    if (RectTransform* old = rootRef.Get()) old->Destroy();
    // The bubble went with the old tree. Left non-null, the pointer would make ShowThinking return
    // early and the new tree would have no bubble.
    thinkingBubble = nullptr;
    thinkingDots = {};
    topInset = top;
    bottomInset = bottom;

    Build(parent);
    // rows is the transcript's model in display order. An entry is a user bubble, a vela bubble
    // or, when both pointers are null, a plain note.
    for (const Row& row : rows) {
        if (row.user != nullptr) {
            row.user->Draw(NewRow(false));
        } else if (row.vela != nullptr) {
            row.vela->Draw(NewRow(true));
        } else {
            DrawNote(row.note);
        }
    }
    subtitleEn->SetValue(subtitle);
    input->SetText(typed);
    ShowCc();
    ShowCredits();
    // Redraws the current state without going through SetState, so no state change is reported and
    // the toast's timer is neither cancelled nor restarted.
    ShowState();
    // Calls the drawing half directly, which skips the report that ShowCreditsSheet makes to
    // OnTold.
    if (reopenCredits) DrawCreditsSheet();
    ScrollToEnd();
}

void ConversationScreen::BuildStageOverlay() {
    // Only the part of the top inset beyond 24 moves the overlay down: an inset of 44 gives t = 20
    // and puts the back button at 52, while an inset of 24 or less gives 0 and puts it at 32.
    const float t = static_cast<float>(std::max(0, topInset - 24));
    // Leaving runs under the app's token, not the screen's, so the destruction of this screen does
    // not cancel it halfway.
    engine::Button* back = UiKit::IconButton(
        root, "ic_back", [this] { app.Spawn(app.LeaveChat(app.Lifetime()), "leave chat"); }, 48, "surface",
        "text", std::nullopt, 24);
    RectTransform* b = &back->rectTransform();
    b->name = "Back";
    UiKit::Pin(b, 1, 1, 48, 48, -16, -(t + 32));
    b->GetComponent<engine::LayoutElement>()->SetIgnoreLayout(true);

    const float chip = static_cast<float>(Theme::Size().chip);
    const float y0 = t + 40;
    statusChip = OverlayChip("", std::nullopt, "text", 1, -72, y0);
    statusChip->name = "Status";
    // The chip has a "Dot" child because OverlayChip was given no icon. Passing an icon here would
    // change that, and this lookup depends on the child.
    statusDot = statusChip->Find("Dot")->GetComponent<engine::Image>();
    statusLabel = LabelOf(statusChip);

    creditsChip = OverlayChip("", "ic_coins", "accentFg", 0, 16, y0);
    creditsChip->name = "Credits";
    creditsLabel = LabelOf(creditsChip);
    UiKit::TapArea(creditsChip, [this] { ShowCreditsSheet(false); });

    // The three chips on the left are stacked with gaps of 8: their tops are at y0, y0 + chip + 8
    // and y0 + 2 * chip + 16.
    characterChip = OverlayChip(Strings::Tutor, "ic_profile", "primary", 0, 16, y0 + chip + 8);
    characterChip->name = "Character";
    characterLabel = LabelOf(characterChip);
    UiKit::TapArea(characterChip, [this] { ShowCharacterSheet(); });

    voiceChip = OverlayChip("", "ic_volume", "primary", 0, 16, y0 + 2 * chip + 16);
    voiceChip->name = "VoiceChip";
    voiceLabel = LabelOf(voiceChip);
    UiKit::TapArea(voiceChip, [this] { ShowVoiceSheet(); });
    RefreshVoiceChip();

    const float ys = 1 - StageFraction();
    subtitleBar =
        UiKit::Box(root, "surface", static_cast<float>(Theme::Radius().md), std::nullopt, "Subtitles", false);
    subtitleBar->SetAnchors({0, ys}, {1, ys});
    // With the pivot at the bottom, the bar keeps its lower edge 14 above the stage's border and
    // grows upwards as the subtitle wraps onto more lines.
    subtitleBar->SetPivot({0.5f, 0});
    subtitleBar->SetSizeDelta({-32, 0});
    subtitleBar->SetAnchoredPosition({0, 14});
    UiKit::VStack(subtitleBar, 2, UiKit::Pad(12, 8));
    subtitleBar->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);
    subtitleEn = UiKit::Label(subtitleBar, "", TextStyle::Body, "text", 600);
    subtitleBar->SetActive(false);
}

// ax serves as both anchor and pivot: 0 hangs the chip from the left edge, with x positive, and 1
// from the right edge, with x negative. y is the distance down from the top, hence the sign change
// when it is applied. Without an icon the chip gets a coloured dot instead.
RectTransform* ConversationScreen::OverlayChip(std::string_view text, std::optional<std::string_view> icon,
                                               std::string_view iconColor, float ax, float x, float y) {
    RectTransform* chip =
        UiKit::Chip(root, text, "surface", "text", icon, icon ? UiKit::Token(iconColor) : std::nullopt,
                    icon ? std::nullopt : UiKit::Token("text2"));
    chip->AddComponent<engine::ContentSizeFitter>()->SetHorizontalFit(engine::FitMode::PreferredSize);
    chip->GetComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    const float h = static_cast<float>(Theme::Size().chip);
    chip->SetAnchors({ax, 1}, {ax, 1});
    chip->SetPivot({ax, 1});
    // Fixes the height only; the width belongs to the fitter, which follows the text.
    chip->SetSizeDelta({chip->sizeDelta().x, h});
    chip->SetAnchoredPosition({x, -y});
    return chip;
}

void ConversationScreen::BuildDock() {
    // Same threshold as dockHeight in Build, so the space left above the padding is 164 for any
    // inset.
    const int bottomPad = bottomInset < 25 ? 24 : bottomInset;
    dock = UiKit::Box(root, "surface", 0, std::nullopt, "Dock", true);
    dock->SetAnchors({0, 0}, {1, 0});
    dock->SetPivot({0.5f, 0});
    dock->SetSizeDelta({0, dockHeight});
    dock->SetAnchoredPosition({0, 0});
    RectTransform* line = &UiKit::Img(dock, nullptr, "line", "TopLine")->rectTransform();
    line->SetAnchors({0, 1}, {1, 1});
    line->SetPivot({0.5f, 1});
    line->SetSizeDelta({0, 2});
    line->SetAnchoredPosition({0, 0});

    // The voice row and the typing row share the same area of the dock. ShowState activates
    // exactly one of them.
    voiceRow = UiKit::Obj("Voice", dock);
    UiKit::Stretch(voiceRow, 0, 0, 0, 2);
    UiKit::VStack(voiceRow, 8, UiKit::Pad(24, 8, 24, bottomPad), TextAnchor::UpperCenter);

    RectTransform* hint = UiKit::Obj("Hint", voiceRow);
    UiKit::Size(hint, -1, -1, -1, -1, 48);
    UiKit::VStack(hint, 0, std::nullopt, TextAnchor::MiddleCenter);
    barsRow = UiKit::Obj("Bars", hint);
    UiKit::HStack(barsRow, 2, true, TextAnchor::MiddleCenter);
    UiKit::Size(barsRow, 16);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        bars[i] = UiKit::Img(barsRow, Sprites::Fill(1.5f), "primary", "Bar");
        UiKit::Size(bars[i], 4, -1, 3);
        // UiKit::Size must run first, since this picks up the layout element it leaves on the bar.
        // Keeping the pointer lets Tick change the heights without a lookup per frame.
        barSizes[i] = bars[i]->rectTransform().GetComponent<engine::LayoutElement>();
    }
    hintTitle = UiKit::Label(hint, "", TextStyle::Button, "text", 0, TextAnchor::MiddleCenter);
    hintBody = UiKit::Label(hint, "", TextStyle::Caption, "text2", 0, TextAnchor::MiddleCenter);

    RectTransform* buttons = UiKit::Obj("Buttons", voiceRow);
    UiKit::HStack(buttons, 0, true, TextAnchor::MiddleCenter);
    UiKit::Size(buttons, 96);
    ccButton = UiKit::IconButton(
        buttons, "ic_cc", [this] { ToggleCc(); }, 48, "primarySoft", "text", "primary");
    ccButton->rectTransform().name = "Cc";
    // S1 and S2 have equal flexible width and the outer buttons are both 48 wide, which keeps the
    // microphone in the centre.
    UiKit::Size(UiKit::Obj("S1", buttons), -1, -1, 0, 1);
    BuildMic(buttons);
    UiKit::Size(UiKit::Obj("S2", buttons), -1, -1, 0, 1);
    UiKit::IconButton(
        buttons, "ic_keyboard", [this] { SetState(ConvState::Typing); }, 48, "surface2", "text2")
        ->rectTransform()
        .name = "Keyboard";

    typingRow = UiKit::Obj("Typing", dock);
    UiKit::Stretch(typingRow, 0, 0, 0, 2);
    UiKit::VStack(typingRow, 0, UiKit::Pad(16, 16, 16, bottomPad));
    RectTransform* row = UiKit::Obj("Row", typingRow);
    UiKit::HStack(row, 8, true, TextAnchor::MiddleCenter);
    UiKit::Size(row, 48);
    // Goes back to the voice row without starting a turn; listening begins only with a tap on the
    // large microphone.
    UiKit::IconButton(
        row, "ic_mic", [this] { SetState(ConvState::Idle); }, 48, "surface2", "primary")
        ->rectTransform()
        .name = "Mic";
    input = UiKit::Input(row, "", engine::ContentType::Standard, "primary");
    UiKit::Size(input, -1, -1, -1, 1);
    engine::Button* send = UiKit::PrimaryButton(
        row, Strings::T("common.send"), [this] { SendTyped(); }, "primary", "onPrimary", false);
    RectTransform* s = &send->rectTransform();
    s->name = "Send";
    UiKit::Size(s, 48, -1, 96);
    // The icon sits at the left edge: the text keeps clear of it.
    UiKit::Stretch(s->Find("Label"), 34, 0, 10, 0);
    engine::Image* sendIcon = UiKit::Icon(s, "ic_send", 20, "onPrimary");
    UiKit::Pin(&sendIcon->rectTransform(), 0, 0.5f, 20, 20, 12, 0);
    sendIcon->rectTransform().GetComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    typingRow->SetActive(false);
}

// Builds the rings, the tappable disc, and the icon and dots inside it. The rings start at the
// disc's size of 96 and are scaled by Tick.
void ConversationScreen::BuildMic(RectTransform* parent) {
    RectTransform* mic = UiKit::Obj("Mic", parent);
    UiKit::Size(mic, 96, -1, 96);
    auto circle = [&](RectTransform* under, const char* name, bool raycast) {
        engine::Image* image = UiKit::Img(under, Sprites::Circle(), "primary", name, raycast);
        image->SetType(engine::ImageType::Simple);
        UiKit::Pin(&image->rectTransform(), 0.5f, 0.5f, 96, 96);
        return image;
    };
    ring2 = circle(mic, "Ring2", false);
    ring1 = circle(mic, "Ring1", false);
    // The only circle that receives raycasts: the rings grow past the button while the learner
    // speaks, but do not enlarge the area that reacts to a tap.
    micFill = circle(mic, "Fill", true);
    RectTransform* fill = &micFill->rectTransform();
    micBorder = UiKit::Img(fill, Sprites::CircleOutline(2), "primary", "Border");
    micBorder->SetType(engine::ImageType::Simple);
    UiKit::Stretch(&micBorder->rectTransform());
    micIcon = UiKit::Icon(fill, "ic_mic", 40, "onPrimary");
    UiKit::Pin(&micIcon->rectTransform(), 0.5f, 0.5f, 40, 40);
    micDots = UiKit::Obj("Dots", fill);
    // Three dots of 10 with two gaps of 10 make the width of 50.
    UiKit::Pin(micDots, 0.5f, 0.5f, 50, 10);
    UiKit::HStack(micDots, 10, false, TextAnchor::MiddleCenter);
    for (engine::Image*& dot : dots) {
        dot = UiKit::Circle(micDots, "text2", 10)->GetComponent<engine::Image>();
        // The dots lie over the disc, and with raycasts off a tap on one of them is left to the
        // disc.
        dot->raycastTarget = false;
    }
    UiKit::TapArea(fill, [this] { OnMicTap(); });
}

void ConversationScreen::BuildToast() {
    toast =
        UiKit::Box(root, "warningSoft", static_cast<float>(Theme::Radius().md), std::nullopt, "Toast", false);
    toast->SetAnchors({0, 0}, {1, 0});
    toast->SetPivot({0.5f, 0});
    toast->SetSizeDelta({-32, 0});
    // Sits 8 above the dock, so at 196 for a dock of 188, and grows upwards from there.
    toast->SetAnchoredPosition({0, dockHeight + 8});
    UiKit::HStack(toast, 8, true, TextAnchor::MiddleRight, UiKit::Pad(12, 10));
    toast->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);
    UiKit::Icon(toast, "ic_info", 18, "warningFg");
    PersianLabel* text =
        UiKit::Label(toast, Strings::T("conv.no_speech"), TextStyle::Caption, "warningFg", 600);
    UiKit::Size(text, -1, -1, -1, 1);
    toast->SetActive(false);
}

// ==== state ==========================================================================================

void ConversationScreen::SetState(ConvState s) {
    // Stored before the redraw, because ShowState and its helpers read the member and take no
    // argument.
    state = s;
    Told(std::string("SetState ") + ToString(s));
    ShowState();
    // Every state change ends the previous countdown, so an old one cannot cut short the toast of
    // a newer NoHear.
    toastTimer.Cancel();
    if (s == ConvState::NoHear) {
        // The source was cancelled just above, so the new countdown needs a fresh one; a token
        // from the old source would already be cancelled.
        toastTimer = engine::CancellationSource();
        Keep(ToastTimer(toastTimer.Token()));
    }
}

// Brings every state-dependent node in line with the state member. It may be called repeatedly for
// the same state, as Rebuild does on a new tree.
void ConversationScreen::ShowState() {
    const ConvState s = state;
    voiceRow->SetActive(s != ConvState::Typing);
    typingRow->SetActive(s == ConvState::Typing);

    const StateLook& look = LookOf(s);
    statusLabel->SetValue(Strings::T(look.status));
    statusDot->color = Theme::C(look.dot);
    hintTitle->SetValue(Strings::T(look.title));
    hintBody->SetValue(Strings::T(look.body));
    barsRow->SetActive(look.bars);
    micFill->color = WithAlpha(Theme::C(look.fill), look.fillAlpha);
    micBorder->rectTransform().SetActive(look.border);
    micIcon->SetSprite(Icons::Get(look.icon), std::string("Icons/") + look.icon);
    // Pinned again on each change because the size varies with the icon: 36 for the stop icon, 40
    // for the microphone.
    UiKit::Pin(&micIcon->rectTransform(), 0.5f, 0.5f, look.iconSize, look.iconSize);
    micIcon->color = Theme::C(look.iconColor);
    ring1->rectTransform().SetActive(look.rings);
    ring2->rectTransform().SetActive(look.rings);
    // The icon and the dots occupy the same spot in the disc, so exactly one of them is active.
    micIcon->rectTransform().SetActive(!look.dots);
    micDots->SetActive(look.dots);

    if (s == ConvState::Speaking) {
        ShowSubtitleIfSpeaking();
    } else {
        subtitleBar->SetActive(false);
    }
    if (s == ConvState::Thinking) {
        ShowThinking();
    } else {
        HideThinking();
    }
    toast->SetActive(s == ConvState::NoHear);
}

engine::Task<void> ConversationScreen::ToastTimer(engine::CancellationToken ct) {
    // Copied into a local before the wait: on resuming, the screen may be gone and its members
    // must not be read until this token has been checked.
    const engine::CancellationToken screenAlive = life.Token();
    co_await engine::Delay(3.0, ct);
    if (screenAlive.IsCancellationRequested()) co_return;
    toast->SetActive(false);
    // Returns to Idle only if nothing else has happened during the wait; a turn started meanwhile
    // keeps its state.
    if (state == ConvState::NoHear) SetState(ConvState::Idle);
}

// Shows the bar only when all three conditions hold: the tutor is speaking, captions are on and
// there is text. An empty subtitle would otherwise leave a bare box on the stage.
void ConversationScreen::ShowSubtitleIfSpeaking() {
    subtitleBar->SetActive(state == ConvState::Speaking && ccOn && !subtitleEn->Value().empty());
}

void ConversationScreen::SetCredits(int shown) {
    Told("SetCredits " + std::to_string(shown));
    // Remembered so that Rebuild can fill in the new chip without asking the app again.
    minutes = shown;
    ShowCredits();
}

void ConversationScreen::ShowCredits() {
    creditsLabel->SetValue(Strings::T("home.credit_value", {{"n", minutes}}));
    // Zero and negative balances both count as used up and switch the chip's background and text
    // to the warning colours.
    const bool out = minutes <= 0;
    creditsChip->GetComponent<engine::Image>()->color = Theme::C(out ? "warningSoft" : "surface");
    UiKit::SetColor(creditsLabel, out ? "warningFg" : "text");
}

void ConversationScreen::RefreshTutorName() {
    Told("RefreshTutorName");
    // The name is read from the shared Strings::Tutor, so that has to be updated before this call.
    characterLabel->SetValue(Strings::Tutor);
    RefreshVoiceChip();
}

void ConversationScreen::RefreshVoiceChip() {
    // Voices are numbered from 0 in the app and from 1 on screen: voice 0 is shown as 1.
    voiceLabel->SetValue("صدا " + Strings::Fa(app.CurrentVoice() + 1));
}

// ==== the dock's buttons =============================================================================

void ConversationScreen::OnMicTap() {
    // A tap only passes a request to the controller, chosen by the current state. The screen does
    // not change its own state here, so the button keeps its look until SetState is called.
    switch (state) {
        case ConvState::Idle:
        case ConvState::Interrupted:
        case ConvState::NoHear:
            app.StartVoiceTurn();
            break;
        case ConvState::Listening:
            app.StopListening();
            break;
        case ConvState::Speaking:
            app.InterruptSpeech();
            break;
        // While Thinking there is nothing to start or stop from here, and in Typing the large
        // microphone is hidden.
        case ConvState::Thinking:
        case ConvState::Typing:
            break;
    }
}

void ConversationScreen::SendTyped() {
    const std::string& typed = input->text();
    const std::size_t first = typed.find_first_not_of(" \t\r\n\v\f");
    // Blank input sends nothing and leaves the field as it is.
    if (first == std::string::npos) return;
    const std::size_t last = typed.find_last_not_of(" \t\r\n\v\f");
    // Copies the trimmed text before the field is cleared, since typed is a reference into the
    // field. For "  hi \n", first is 2 and last is 3, so two characters are taken: "hi".
    const std::string text = typed.substr(first, last - first + 1);
    input->SetText("");
    app.SendTyped(text);
}

void ConversationScreen::ToggleCc() {
    ccOn = !ccOn;
    ShowCc();
}

void ConversationScreen::ShowCc() {
    RectTransform* b = &ccButton->rectTransform();
    b->GetComponent<engine::Image>()->color = Theme::C(ccOn ? "primarySoft" : "surface2");
    // When captions are off, border and background have the same colour, so the outline disappears
    // without being deactivated.
    b->Find("Border")->GetComponent<engine::Image>()->color = Theme::C(ccOn ? "primary" : "surface2");
    b->Find("Icon")->GetComponent<engine::Image>()->color = Theme::C(ccOn ? "text" : "text2");
    // Switching captions off during speech hides the bar at once, without waiting for the next
    // state change.
    if (!ccOn) subtitleBar->SetActive(false);
}

// ==== transcript rows owned by the screen ============================================================

RectTransform* ConversationScreen::NewRow(bool start) {
    // The start side is the right, as in right-to-left text. Vela bubbles, notes and the thinking
    // dots go there; user bubbles go to the left.
    RectTransform* row = UiKit::Obj(start ? "RowStart" : "RowEnd", listContent);
    UiKit::HStack(row, 0, start, start ? TextAnchor::UpperRight : TextAnchor::UpperLeft);
    return row;
}

void ConversationScreen::AddNote(const std::string& text) {
    Told("AddNote " + text);
    // Recorded as well as drawn: DrawNote creates nodes only, and Rebuild redraws the note from
    // this entry.
    rows.push_back({.note = text});
    DrawNote(text);
    ScrollToEnd();
}

void ConversationScreen::DrawNote(const std::string& text) {
    RectTransform* row = NewRow(true);
    RectTransform* box =
        UiKit::Box(row, "surface2", static_cast<float>(Theme::Radius().lg), std::nullopt, "Note", false);
    UiKit::Size(box, -1, -1, -1, 1);
    UiKit::VStack(box, 0, UiKit::Pad(12, 8));
    UiKit::Label(box, text, TextStyle::Caption, "text2");
}

void ConversationScreen::ShowThinking() {
    // Keeps a second ShowState in the same state from adding another bubble. The bubble is not
    // part of rows; after a Rebuild it returns through ShowState.
    if (thinkingBubble != nullptr) return;
    thinkingBubble = NewRow(true);
    RectTransform* box = UiKit::Box(thinkingBubble, "surface", 22, std::nullopt, "Dots", false);
    UiKit::Size(box, 44);
    UiKit::HStack(box, 8, false, TextAnchor::MiddleCenter, UiKit::Pad(16, 0));
    for (engine::Image*& dot : thinkingDots)
        dot = UiKit::Circle(box, "text2", 8)->GetComponent<engine::Image>();
    ScrollToEnd();
}

void ConversationScreen::HideThinking() {
    if (thinkingBubble == nullptr) return;
    thinkingBubble->Destroy();
    thinkingBubble = nullptr;
    // Tick skips null entries, so clearing these keeps it from writing to destroyed images.
    thinkingDots = {};
}

void ConversationScreen::ClearConversation() {
    Told("ClearConversation");
    // Stops at 1 to keep the spacer, child 0. Counting down keeps the remaining indices valid even
    // as children disappear.
    for (int i = listContent->childCount() - 1; i >= 1; --i)
        listContent->GetChild(i)->Destroy();
    // From here on, everything that refers to the destroyed rows is dropped, so that later calls
    // and Rebuild start from an empty transcript.
    currentVela = nullptr;
    lastUser = nullptr;
    thinkingBubble = nullptr;
    thinkingDots = {};
    velaBubbles.clear();
    userBubbles.clear();
    rows.clear();
    subtitleEn->SetValue("");
    HidePopover();
}

void ConversationScreen::ScrollToEnd() {
    // Several rows added within one frame share a single pending scroll.
    if (scrollPending) return;
    scrollPending = true;
    Keep(ScrollAfterLayout(life.Token()));
}

engine::Task<void> ConversationScreen::ScrollAfterLayout(engine::CancellationToken ct) {
    // Waits a frame so that everything added in this one is included. root and scroll are read
    // only afterwards, so after a Rebuild they are the new nodes.
    co_await engine::NextFrame();
    if (ct.IsCancellationRequested()) co_return;
    // Cleared before the scroll is done, so a row added from now on schedules its own.
    scrollPending = false;
    // The content's height must already include the new rows when the position is set; 0 is the
    // bottom end.
    root->system().ForceLayout();
    scroll->SetVerticalNormalizedPosition(0);
}

// ==== every frame =====================================================================================

void ConversationScreen::Tick(float dt) {
    blinkT += dt;
    // Number of 0.14 steps so far, which drives both the blinking and the running dots. At blinkT
    // = 0.5 it is 3: odd, so the status dot is hidden, and 3 % 3 = 0 lights the first dot.
    const auto k = static_cast<long long>(std::floor(blinkT / 0.14f));

    const bool blinking = state == ConvState::Listening || state == ConvState::Speaking;
    // States that do not blink set the alpha to 1, so the dot cannot stay hidden when a change
    // falls in its dark phase.
    statusDot->color.a = blinking && k % 2 != 0 ? 0.0f : 1.0f;

    if (state == ConvState::Thinking) {
        for (int i = 0; i < 3; ++i) {
            const float a = k % 3 == i ? 1.0f : 0.3f;
            dots[i]->color.a = a;
            // The dots in the dock exist whenever the screen is built, those in the transcript
            // only while the bubble is shown.
            if (thinkingDots[i] != nullptr) thinkingDots[i]->color.a = a;
        }
    }

    if (state == ConvState::Listening) {
        const float level = Clamp01(app.MicLevel());
        // Exponential smoothing whose speed does not depend on the frame rate. At dt = 1/60 it
        // covers about 18% of the gap to the new level; at 1/30 about 33%, the same as two of the
        // shorter steps.
        rms += (level - rms) * Clamp01(1 - std::exp(-12 * dt));
        // At full level ring1 reaches 1.3 times the disc's size, about 125, and ring2 reaches 1.6
        // times, about 154.
        ring1->rectTransform().SetLocalScale({1 + 0.3f * rms, 1 + 0.3f * rms});
        ring1->color = WithAlpha(Theme::C("primary"), 0.22f);
        ring2->rectTransform().SetLocalScale({1 + 0.6f * rms, 1 + 0.6f * rms});
        ring2->color = WithAlpha(Theme::C("primary"), 0.1f);
        // Kept in double until after the sine: a long running time in float would lose the
        // fraction and make the bars jerk.
        const double t = engine::Time::Realtime();
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const float w = static_cast<float>(std::sin(0.9 * static_cast<double>(i) + 9 * t));
            // The sine is mapped to 0.35 to 1, so each bar keeps at least about a third of the
            // current loudness. The gain of 1.4 reaches its limit at an rms of about 0.71.
            const float h = Clamp01(1.4f * rms) * ((0.5f * w + 0.5f) * 0.65f + 0.35f);
            // Heights run from 4 to 16, the height of the row. At rms 0.5 a bar moves between
            // about 6.9 and 12.4.
            barSizes[i]->SetPreferredHeight(4 + 12 * Clamp01(h));
        }
    }

    // Holding the content at least as tall as the viewport keeps a short transcript at the bottom.
    contentElement->SetMinHeight(scroll->rectTransform().rect().height);
}

// ==== sheets =========================================================================================

RectTransform* ConversationScreen::SheetFrame(bool credits) {
    // Overwrites the pointer to any earlier sheet, so callers make sure none is open:
    // OpenSheetPanel closes it first, and ShowCreditsSheet returns if there is one.
    sheetRoot = UiKit::Obj("Sheet", root);
    UiKit::Stretch(sheetRoot);
    engine::Image* scrim = UiKit::Img(sheetRoot, nullptr, "scrim", "Scrim", true);
    UiKit::Stretch(&scrim->rectTransform());
    // A tap beside the panel dismisses the sheet. For sheets that can hold a download this has to
    // be the close that also cancels it.
    UiKit::TapArea(&scrim->rectTransform(), [this, credits] {
        if (credits) {
            CloseSheet();
        } else {
            CloseCharacterSheet();
        }
    });

    const float r = static_cast<float>(Theme::Radius().lg);
    RectTransform* panel = UiKit::Box(sheetRoot, "surface", r, r, 0, 0, std::nullopt, "Panel", true);
    panel->SetAnchors({0, 0}, {1, 0});
    panel->SetPivot({0.5f, 0});
    // The fitter sets the height from the content, and the bottom pivot makes the panel grow
    // upwards from the screen's lower edge.
    panel->SetSizeDelta({0, 0});
    panel->SetAnchoredPosition({0, 0});
    panel->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);
    // Small insets get a fixed padding, larger ones are added to: an inset of 10 gives 32 for the
    // credits sheet and 24 for the others, an inset of 34 gives 50 and 42.
    const int bottom =
        credits ? (bottomInset < 16 ? 32 : bottomInset + 16) : (bottomInset < 16 ? 24 : bottomInset + 8);
    UiKit::VStack(panel, credits ? 16.0f : 12.0f, UiKit::Pad(16, 8, 16, bottom), TextAnchor::UpperCenter,
                  true);

    RectTransform* handleRow = UiKit::Obj("HandleRow", panel);
    UiKit::Size(handleRow, 4);
    RectTransform* handle = UiKit::Box(handleRow, "lineStrong", 2, std::nullopt, "Handle", false);
    UiKit::Pin(handle, 0.5f, 0.5f, 40, 4);
    return panel;
}

// Removes the sheet's nodes but leaves a download running; CloseCharacterSheet is the variant that
// stops it. Also works when no sheet is open.
void ConversationScreen::CloseSheet() {
    if (sheetRoot != nullptr) sheetRoot->Destroy();
    sheetRoot = nullptr;
    // Tells tasks still waiting that their sheet is gone, since SheetShows compares against this
    // pointer.
    charBody = nullptr;
    creditsSheet = false;
}

void ConversationScreen::CloseCharacterSheet() {
    // Cancel before letting go: dropping the pointer alone would not tell the running download to
    // stop.
    if (downloadCts) downloadCts->Cancel();
    downloadCts.reset();
    downloadLink.Reset();
    CloseSheet();
}

// Opens an empty sheet in place of any other, cancelling that one's download, and leaves charBody
// as the place for its content.
RectTransform* ConversationScreen::OpenSheetPanel() {
    CloseCharacterSheet();
    RectTransform* panel = SheetFrame(false);
    charBody = UiKit::Obj("Body", panel);
    UiKit::VStack(charBody, 12, std::nullopt, TextAnchor::UpperCenter, true);
    return charBody;
}

bool ConversationScreen::SheetShows(const engine::CancellationToken& alive,
                                    const engine::WeakRef<RectTransform>& body) const {
    // The token comes first because charBody is a member and must not be read once the screen has
    // gone. body is tested on its own since two null pointers would compare equal. The comparison
    // then rules out a different sheet opened meanwhile.
    return !alive.IsCancellationRequested() && body && charBody == body.Get();
}

ConversationScreen::DownloadView ConversationScreen::ShowDownloadProgress(const std::string& title) {
    // Empties the body but keeps the node itself, so a reference to charBody taken before this
    // call still passes SheetShows afterwards.
    UiKit::Clear(charBody);
    UiKit::Label(charBody, title, TextStyle::Heading, "text", 0, TextAnchor::UpperCenter);
    PersianLabel* percent =
        UiKit::Label(charBody, Strings::Fa(0) + "٪", TextStyle::Body, "text2", 0, TextAnchor::UpperCenter);
    percent->rectTransform().name = "Percent";
    RectTransform* track = UiKit::Box(charBody, "lineStrong", 4, std::nullopt, "Track", false);
    UiKit::Size(track, 8);
    RectTransform* fill = UiKit::Box(track, "primary", 4, std::nullopt, "Fill", false);
    fill->SetAnchors({0, 0}, {0, 1});
    fill->SetOffsetMin({0, 0});
    fill->SetOffsetMax({0, 0});
    // Needs no cancel call of its own: closing the sheet cancels the download.
    UiKit::OutlineButton(charBody, "انصراف", [this] { CloseCharacterSheet(); })->rectTransform().name =
        "Cancel";
    // Shared between the member and the callback on life, so the callback can still use the source
    // after downloadCts has been reset.
    auto source = std::make_shared<engine::CancellationSource>();
    downloadCts = source;
    // The screen going takes its sheet with it: the download stops as if the sheet were closed.
    downloadLink = life.Token().Register([source] { source->Cancel(); });

    // Progress may still be reported after the sheet has closed, hence the weak references. The
    // raw percent pointer is used only once label has shown that its node is alive.
    engine::WeakRef<RectTransform> bar = fill;
    engine::WeakRef<RectTransform> label = &percent->rectTransform();
    auto progress = [bar, label, percent](float p) {
        if (!bar || !label) return;
        p = Clamp01(p);
        // The fill's right anchor is the progress itself, so the bar follows the track's width
        // whatever that is. A p of 0.256 fills 25.6% of it and is shown as 26.
        bar->SetAnchors({0, 0}, {p, 1});
        percent->SetValue(Strings::Fa(static_cast<std::int64_t>(std::nearbyint(100.0 * p))) + "٪");
    };
    return {progress, downloadCts->Token()};
}

void ConversationScreen::ShowCreditsSheet(bool outOfCredits) {
    Told(std::string("ShowCreditsSheet ") + (outOfCredits ? "true" : "false"));
    // A sheet that is already open stays, even a different one, so a download in it is not
    // disturbed. The argument affects only the reported line.
    if (sheetRoot != nullptr) return;
    DrawCreditsSheet();
}

// Draws without checking for an open sheet; both ShowCreditsSheet and Rebuild make sure there is
// none.
void ConversationScreen::DrawCreditsSheet() {
    RectTransform* panel = SheetFrame(true);
    // Lets Rebuild recognise this sheet as the one to reopen.
    creditsSheet = true;

    RectTransform* tileRow = UiKit::Obj("TileRow", panel);
    UiKit::Size(tileRow, 48);
    UiKit::HStack(tileRow, 0, true, TextAnchor::MiddleCenter);
    UiKit::Tile(tileRow, "ic_coins", "accentSoft", "accentFg", 48, 24);
    UiKit::Label(panel, Strings::T("credits.empty_title"), TextStyle::Heading, "text", 0,
                 TextAnchor::UpperCenter);
    UiKit::Label(panel, Strings::T("credits.empty_body"), TextStyle::Body, "text2", 0,
                 TextAnchor::UpperCenter);
    UiKit::Divider(panel);

    RectTransform* package = UiKit::Obj("Package", panel);
    UiKit::HStack(package, 8, true, TextAnchor::MiddleCenter);
    RectTransform* names = UiKit::Obj("Names", package);
    UiKit::VStack(names, 2);
    UiKit::Size(names, -1, -1, -1, 1);
    PersianLabel* name =
        UiKit::Label(names, Strings::T("credits.package", {{"n", 60}}), TextStyle::Body, "text", 700);
    name->rectTransform().name = "Name";
    UiKit::Label(names, Strings::T("credits.popular"), TextStyle::Caption, "primary", 600);
    // Starts empty; the app receives this label together with name at the end of the method and
    // fills in the package.
    PersianLabel* price = UiKit::Label(package, "", TextStyle::Body, "text", 700, TextAnchor::MiddleLeft);
    price->rectTransform().name = "Price";
    UiKit::Divider(panel);

    UiKit::PrimaryButton(panel, Strings::T("credits.buy"),
                         [this] {
                             CloseSheet();
                             app.OpenShop();
                         })
        ->rectTransform()
        .name = "Buy";
    UiKit::OutlineButton(panel, Strings::T("common.later"), [this] { CloseSheet(); })->rectTransform().name =
        "Later";
    app.FillCreditsPackage(name, price);
}

// onReady runs only after an install that succeeded while this sheet was still open. Closing the
// sheet in any way drops it.
void ConversationScreen::ShowSttSheet(std::function<void()> onReady) {
    Told("ShowSttSheet");
    OpenSheetPanel();
    UiKit::Label(charBody, "فعال کردن میکروفن", TextStyle::Heading, "text", 0, TextAnchor::UpperCenter);
    UiKit::Label(
        charBody,
        "برای فهمیدن صدای تو، یک بار مدل تشخیص گفتار (حدود ۹۶ مگابایت) روی گوشی نصب می‌شود و "
        "بعد از آن بدون اینترنت کار می‌کند. بعد از دانلود، اجازه‌ی استفاده از میکروفن را هم "
        "می‌پرسیم. بهتر است به وای‌فای وصل باشی.",
        TextStyle::Body, "text2", 0, TextAnchor::UpperCenter);
    UiKit::PrimaryButton(charBody, "اجازه می‌دهم، دانلود کن",
                         [this, onReady] { Keep(RunSttDownload(onReady)); })
        ->rectTransform()
        .name = "Download";
    UiKit::OutlineButton(charBody, "فعلاً نه (فقط تایپ)", [this] { CloseCharacterSheet(); })
        ->rectTransform()
        .name = "NotNow";
}

// onReady is taken by value, so the task has its own copy when ShowDownloadProgress clears the
// button whose callback held it.
engine::Task<void> ConversationScreen::RunSttDownload(std::function<void()> onReady) {
    // Read before the first wait: after it this screen may be gone, and only the token tells.
    const engine::CancellationToken alive = life.Token();
    // Remembers which sheet the download belongs to, so the result is not drawn into another one
    // opened during the wait.
    const engine::WeakRef<RectTransform> body = charBody;
    DownloadView view = ShowDownloadProgress("در حال دانلود مدل گفتار");
    std::string failure;
    try {
        co_await app.InstallStt(view.progress, view.ct);
    } catch (const engine::OperationCanceled&) {
        // Cancelled means the sheet was closed or the screen is going, so there is no one left to
        // tell.
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (alive.IsCancellationRequested()) co_return;
    if (failure.empty()) {
        // The model is installed, but the learner has moved on: nothing is opened or started
        // unasked.
        if (!SheetShows(alive, body)) co_return;
        // Closed before onReady runs, so a sheet opened by that callback is not closed again here.
        CloseCharacterSheet();
        if (onReady) onReady();
        co_return;
    }
    engine::Log::Warning("stt download: " + failure);
    if (!SheetShows(alive, body)) co_return;
    // This download is over; a retry creates a new source through ShowDownloadProgress.
    downloadCts.reset();
    UiKit::Clear(charBody);
    UiKit::Label(charBody, "دانلود کامل نشد. اینترنت را بررسی کن و دوباره امتحان کن.", TextStyle::Body,
                 "warningFg", 600, TextAnchor::UpperCenter);
    // Runs the same task again in the same sheet body, with the same onReady.
    UiKit::PrimaryButton(charBody, "تلاش دوباره", [this, onReady] { Keep(RunSttDownload(onReady)); })
        ->rectTransform()
        .name = "Retry";
    UiKit::OutlineButton(charBody, "بستن", [this] { CloseCharacterSheet(); })->rectTransform().name = "Close";
}

void ConversationScreen::ShowVoiceSheet() {
    Told("ShowVoiceSheet");
    OpenSheetPanel();
    BuildVoiceList();
}

// Redraws the list inside the open sheet. It serves the first display, the new selection after a
// tap and the return from a download.
void ConversationScreen::BuildVoiceList() {
    if (charBody == nullptr) return;
    UiKit::Clear(charBody);
    UiKit::Label(charBody, "انتخاب صدا", TextStyle::Heading, "text", 0, TextAnchor::UpperRight);
    // Only the hint depends on this; the cards below are listed and can be tapped either way.
    if (app.VoicePickerWorks()) {
        UiKit::Label(
            charBody,
            "روی هر صدا بزن تا بشنوی و انتخابش کنی. فقط صدای انگلیسی عوض می‌شود.",
            TextStyle::Caption, "text2", 0, TextAnchor::UpperRight);
    } else {
        UiKit::Label(
            charBody,
            "برای انتخاب صدا، بسته‌ی «صدای باکیفیت» باید نصب باشد و گوشی به‌اندازه‌ی کافی سریع.",
            TextStyle::Caption, "warningFg", 0, TextAnchor::UpperRight);
    }
    RectTransform* holder = UiKit::Obj("VoiceList", charBody);
    UiKit::Size(holder, 440);
    engine::ScrollRect* view = nullptr;
    // This local rows is the content of the voice list and hides the member of the same name,
    // which holds the transcript.
    RectTransform* rows = UiKit::ScrollList(holder, &view, 8, UiKit::Pad(0, 4));
    UiKit::Stretch(&view->rectTransform());
    // Disappears once the voice is installed, because InstallVoice rebuilds the list when it ends.
    if (!app.QualityVoiceInstalled())
        UiKit::PrimaryButton(rows, "دانلود صدای باکیفیت (حدود ۶۵ مگابایت)", [this] { InstallVoiceUi(); });
    // While the default is in use, only its own card is marked, even though CurrentVoice also
    // names one of the numbered voices. That keeps the selection to one card.
    const bool byDefault = app.UsesDefaultVoice();
    VoiceCard(rows, -1, "پیش‌فرض " + Strings::Tutor, "صدایی که برای این کاراکتر انتخاب شده",
              byDefault);
    for (int speaker = 0; speaker < 8; ++speaker) {
        const bool lower = speaker == 0 || speaker == 2 || speaker == 4;
        VoiceCard(rows, speaker, "صدا " + Strings::Fa(speaker + 1), lower ? "بم‌تر" : "زیرتر",
                  !byDefault && speaker == app.CurrentVoice());
    }
}

void ConversationScreen::VoiceCard(RectTransform* parent, int speaker, const std::string& title,
                                   const std::string& sub, bool selected) {
    RectTransform* card = UiKit::Box(parent, "surface2", static_cast<float>(Theme::Radius().md),
                                     selected ? "primary" : "line", "VoiceCard", true);
    UiKit::Size(card, 64);
    UiKit::HStack(card, 12, true, TextAnchor::MiddleCenter, UiKit::Pad(12, 0));
    RectTransform* circle = UiKit::Circle(card, selected ? "primary" : "accentSoft", 40);
    UiKit::Pin(&UiKit::Icon(circle, "ic_volume", 20, selected ? "onPrimary" : "accentFg")->rectTransform(),
               0.5f, 0.5f, 20, 20);
    RectTransform* texts = UiKit::Obj("Texts", card);
    UiKit::VStack(texts, 2);
    UiKit::Size(texts, -1, -1, -1, 1);
    UiKit::Label(texts, title, TextStyle::Body, "text", 700);
    UiKit::Label(texts, sub, TextStyle::Caption, "text2");
    if (selected) UiKit::Icon(card, "ic_check", 22, "primary")->rectTransform().name = "Check";
    // The speaker is captured by value, with -1 standing for the default, so the tap does not
    // depend on the loop that created the card.
    UiKit::TapArea(card, [this, speaker] { OnVoiceTapped(speaker); });
}

void ConversationScreen::OnVoiceTapped(int speaker) {
    // The app is updated first, since both the chip and the list read the selection back from it.
    if (speaker < 0) {
        app.ResetVoice();
    } else {
        app.SetVoice(speaker);
    }
    RefreshVoiceChip();
    BuildVoiceList();
    // For the default card the speaker to preview is known only after the reset above. The preview
    // runs under the screen's token, so closing the sheet does not cancel it.
    Keep(app.PreviewVoice(speaker < 0 ? app.CurrentVoice() : speaker, life.Token()));
}

void ConversationScreen::InstallVoiceUi() {
    Keep(InstallVoice());
}

engine::Task<void> ConversationScreen::InstallVoice() {
    const engine::CancellationToken alive = life.Token();
    // Taken before the progress view is drawn, which reuses the same body, so it still identifies
    // this sheet when the download ends.
    const engine::WeakRef<RectTransform> body = charBody;
    DownloadView view = ShowDownloadProgress("در حال دانلود صدای باکیفیت");
    std::string failure;
    try {
        co_await app.InstallQualityVoice(view.progress, view.ct);
    } catch (const engine::OperationCanceled&) {
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (alive.IsCancellationRequested()) co_return;
    // Logged before the sheet is checked, so a failure is recorded even if the learner has closed
    // the sheet.
    if (!failure.empty()) engine::Log::Warning("voice pack: " + failure);
    if (!SheetShows(alive, body)) co_return;
    downloadCts.reset();
    // Runs after success and failure alike, and before the message below, because it clears the
    // body and would wipe it out.
    BuildVoiceList();
    if (!failure.empty())
        UiKit::Label(charBody, "دانلود کامل نشد؛ دوباره امتحان کن", TextStyle::Caption, "warningFg", 600,
                     TextAnchor::UpperRight)
            ->rectTransform()
            .name = "Failed";
}

}  // namespace tutor
