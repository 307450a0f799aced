// ConversationScreen: the screen on which the learner talks with the tutor. Over the stage band at the
// top it draws a small overlay (back button, status, credit, character and voice chips, English
// subtitles); below the band sits the transcript (learner and tutor bubbles, corrections, notes, the
// thinking indicator) and at the bottom the dock: the voice row (microphone with level rings and bars,
// hints, captions toggle, keyboard button) or the typing row (input and send).
//
// A plain object owned by the controller, built under its parent at creation and drawn again by Rebuild
// (new insets, another theme) with the conversation it holds. It reports no errors of its own: a failed
// look-up shows in the card, a failed add is logged. Main thread only.
//
//   ┌──────────────── stage band (stageRatio of the height) ┐  back, chips, subtitles
//   ├──── StageDivider ─────────────────────────────────────┤
//   │ List: Spacer (flexible), rows …                        │
//   ├──── Dock (dockHeight) ─────────────────────────────────┤  Voice row | Typing row
//   └────────────────────────────────────────────────────────┘
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "conversation/ConvState.h"
#include "conversation/ConversationController.h"
#include "engine/core/Cancellation.h"
#include "engine/ui/WeakRef.h"

namespace engine {
class Button;
class Image;
class InputField;
class LayoutElement;
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace tutor {

class PersianLabel;

class ConversationScreen {
  public:
    // One tappable English word of a tutor bubble or a correction.
    class WordView {
      public:
        WordView(engine::RectTransform* flow, const std::string& word, bool changed,
                 std::function<void()> onTap);
        // Highlighted while selected or marked; a marked word keeps its look when deselected.
        void SetSelected(bool on);
        // Preferred width of the word + 2, canvas units.
        float Width() const { return width; }
        bool Marked() const { return marked; }
        engine::RectTransform* Node() const { return node; }

      private:
        engine::RectTransform* node;
        engine::Image* bg;
        engine::Image* underline;
        bool marked;
        float width = 0;
    };

    // The tutor's bubble of one turn, growing sentence by sentence.
    class VelaBubble {
      public:
        VelaBubble(ConversationScreen& owner, engine::RectTransform* row);
        // Builds the bubble as it stands under a new row (the old one is gone or going).
        void Draw(engine::RectTransform* row);
        void Append(const std::string& sentence);
        // The speaking highlight (border in primary).
        void SetSpeaking(bool on);
        // The replay chips, once per bubble.
        void ShowReplay();
        // The reply was cut short: "…" as its last word and the cut tag below.
        void MarkCut();
        void ClearSelection();
        // The sentences joined by single spaces.
        std::string FullText() const;
        engine::RectTransform* Row() const { return row; }
        engine::RectTransform* Box() const { return box; }
        const std::vector<std::unique_ptr<WordView>>& Words() const { return words; }

      private:
        void AppendWords(const std::string& sentence);
        void DrawReplay();
        void ReplayChip(std::string_view icon, std::string_view label, float speed);
        void DrawCutTag();

        ConversationScreen& owner;
        engine::RectTransform* row;
        engine::RectTransform* chipsParent;
        engine::RectTransform* box;
        engine::RectTransform* flow;
        engine::Image* border;
        engine::RectTransform* chips = nullptr;
        std::vector<std::string> sentences;
        std::vector<std::unique_ptr<WordView>> words;
        float totalWidth = 0;
        bool speaking = false, replay = false, cut = false;
    };

    // One learner utterance, with its correction boxes below it.
    class UserBubble {
      public:
        UserBubble(ConversationScreen& owner, engine::RectTransform* row, const std::string& text, bool live);
        // Builds the bubble and its corrections under a new row (the old one is gone or going).
        void Draw(engine::RectTransform* row);
        // The text; a live one carries a cursor and shows faded.
        void SetText(const std::string& text, bool live);
        void AddCorrection(const std::string& corrected, const std::string& tip);
        void ClearSelection();
        // Destroys the whole row.
        void Destroy();
        bool Live() const { return live; }
        engine::RectTransform* Row() const { return row; }
        engine::RectTransform* Box() const { return box; }
        PersianLabel* Label() const { return label; }

      private:
        struct Correction {
            std::string sentence, tip;
        };
        void DrawCorrection(const Correction& c);

        ConversationScreen& owner;
        engine::RectTransform* row = nullptr;
        engine::RectTransform* wrap = nullptr;
        engine::RectTransform* box = nullptr;
        PersianLabel* label = nullptr;
        std::vector<std::unique_ptr<WordView>> words;
        std::string text;
        std::vector<Correction> corrections;
        bool live = false;
    };

    ConversationScreen(ConversationController& app, engine::RectTransform* parent, int topInset,
                       int bottomInset);
    ~ConversationScreen();
    ConversationScreen(const ConversationScreen&) = delete;
    ConversationScreen& operator=(const ConversationScreen&) = delete;

    // The screen's root ("Conversation"), stretched over the parent.
    engine::RectTransform* Root() const { return root; }
    ConvState State() const { return state; }
    // Share of the screen height, from the top, that belongs to the stage.
    static float StageFraction();
    float DockHeight() const { return dockHeight; }

    // Draws the whole screen again under parent for new insets and the current theme: the same transcript,
    // dock state, captions choice, typed text and chips, so a turn in flight goes on in its own bubble.
    // The look-up card closes, and so does a sheet, as when the learner closes it (its download
    // cancelled); the credits sheet, a notice with nothing running, opens again.
    void Rebuild(engine::RectTransform* parent, int topInset, int bottomInset);

    // ---- screen ----
    void SetState(ConvState s);
    // Credit chip: the minutes left, warning colours at 0 or below.
    void SetCredits(int minutes);
    // A system note row.
    void AddNote(const std::string& text);
    // Character chip = the tutor's name, then the voice chip.
    void RefreshTutorName();
    void RefreshVoiceChip();
    // Every row but the spacer destroyed; the transcript state forgotten.
    void ClearConversation();
    // Scrolls to the newest row after the next layout pass.
    void ScrollToEnd();
    // Every frame: blinking, thinking dots, level rings and bars; changes existing objects only.
    void Tick(float dt);

    // ---- transcript ----
    UserBubble* AddUser(const std::string& text, bool live);
    void SetUserText(const std::string& text);
    void AddVelaSentence(const std::string& sentence);
    void FinishVela();
    void MarkInterrupted();
    void RemoveLiveUser();
    void AddCorrection(const std::string& sentence, const std::string& tip);
    void OnWordTap(const std::string& rawWord, const std::string& sentence);
    void HidePopover();
    // Indexes of the words of corrected that are not part of a longest common word subsequence with
    // original (case and punctuation ignored).
    static std::set<int> Diff(std::string_view original, std::string_view corrected);

    // ---- sheets (at most one open) ----
    // The credits sheet, unless a sheet is open already; the same content whatever the reason.
    void ShowCreditsSheet(bool outOfCredits);
    // Destroys the open sheet, if any.
    void CloseSheet();
    // Replaces any open sheet with an empty general sheet; returns its content column ("Body").
    engine::RectTransform* OpenSheetPanel();
    // Cancels a download the sheet runs, then CloseSheet.
    void CloseCharacterSheet();
    bool SheetOpen() const { return sheetRoot != nullptr; }
    // The voice sheet: the character's own voice and the quality voice's eight speakers, the one in use
    // marked; a tap chooses and previews.
    void ShowVoiceSheet();
    // The speech-model sheet: asks for the recogniser's one-time download and runs it; onReady runs once
    // it is installed, never when the sheet was closed meanwhile.
    void ShowSttSheet(std::function<void()> onReady);
    // The character sheet: the catalogue by category, each character's state; a tap closes (the current
    // one), asks to unlock (a locked one) or downloads and puts it on stage.
    void ShowCharacterSheet();

    // Called with one line per operation the screen is told ("SetState Thinking", "AddVelaSentence
    // Hello!"): the turn tool prints them, tests read the order of a turn.
    std::function<void(const std::string&)> OnTold;

  private:
    void Build(engine::RectTransform* parent);
    void BuildStageOverlay();
    engine::RectTransform* OverlayChip(std::string_view text, std::optional<std::string_view> icon,
                                       std::string_view iconColor, float ax, float x, float y);
    void BuildDock();
    void BuildMic(engine::RectTransform* parent);
    void BuildToast();
    // How the screen shows its state, captions choice and minutes (no timers started).
    void ShowState();
    void ShowCc();
    void ShowCredits();
    void DrawNote(const std::string& text);
    void DrawCreditsSheet();
    void OnMicTap();
    void SendTyped();
    void ToggleCc();
    void ShowThinking();
    void HideThinking();
    // A transcript row: a start row (right to left, tutor side) or an end row (left to right, learner).
    engine::RectTransform* NewRow(bool start);
    void ShowSubtitleIfSpeaking();
    void Told(std::string line);
    UserBubble* NewUserBubble(const std::string& text, bool live);
    // Hands a task of this screen to the controller's launcher.
    void Keep(engine::Task<void> task);

    // The scrim and the rising panel of a sheet; returns the panel. credits: the credits sheet's spacing
    // and padding and a scrim that closes without cancelling anything.
    engine::RectTransform* SheetFrame(bool credits);
    void BuildVoiceList();
    void VoiceCard(engine::RectTransform* parent, int speaker, const std::string& title,
                   const std::string& sub, bool selected);
    void OnVoiceTapped(int speaker);
    void InstallVoiceUi();

    // A download's view in the sheet body: title, percentage, a bar filling from the left and a cancel
    // button, with a new downloadCts. Its progress callback (0..1) does nothing once the bar is gone.
    struct DownloadView {
        std::function<void(float)> progress;
        engine::CancellationToken ct;
    };
    DownloadView ShowDownloadProgress(const std::string& title);
    engine::Task<void> RunSttDownload(std::function<void()> onReady);
    engine::Task<void> InstallVoice();
    // Whether body is still the open sheet's body (the screen alive checked first through alive).
    bool SheetShows(const engine::CancellationToken& alive,
                    const engine::WeakRef<engine::RectTransform>& body) const;

    // The character sheet (CharacterSheet.cpp).
    struct CharTab {
        const char* id;
        const char* title;
    };
    static const std::array<CharTab, 3> CharTabs;
    engine::Task<void> RefreshCharacterList();
    void BuildCharacterList(std::optional<std::string> note);
    void CharacterCard(engine::RectTransform* parent, const TutorCharacter& c);
    engine::Task<void> ShowThumb(engine::WeakRef<engine::RectTransform> circle,
                                 engine::WeakRef<engine::RectTransform> initial, TutorCharacter c);
    void OnCharacterTapped(const TutorCharacter& c);
    void ShowUnlockConfirm(const TutorCharacter& c);
    engine::Task<void> UnlockAndInstall(TutorCharacter c);
    engine::Task<void> InstallAndUse(TutorCharacter c);
    engine::Task<void> ToastTimer(engine::CancellationToken ct);
    engine::Task<void> ScrollAfterLayout(engine::CancellationToken ct);
    engine::Task<void> Replay(engine::WeakRef<engine::RectTransform> chip, std::string text,
                              std::string fullText, float speed, engine::CancellationToken ct);
    engine::Task<void> LookUp(std::string word, std::string sentence,
                              engine::WeakRef<engine::RectTransform> card, PersianLabel* meaning,
                              engine::CancellationToken ct);
    engine::Task<void> AddWord(std::string word, std::string sentence,
                               engine::WeakRef<engine::RectTransform> card, PersianLabel* meaning,
                               PersianLabel* addLabel, engine::CancellationToken ct);

    ConversationController& app;
    int topInset, bottomInset;
    float dockHeight = 0;
    ConvState state = ConvState::Idle;
    int minutes = 0;

    engine::RectTransform* root = nullptr;
    engine::WeakRef<engine::RectTransform> rootRef;
    engine::RectTransform *list = nullptr, *listContent = nullptr, *spacer = nullptr;
    engine::LayoutElement* contentElement = nullptr;
    engine::ScrollRect* scroll = nullptr;
    engine::RectTransform *characterChip = nullptr, *voiceChip = nullptr, *statusChip = nullptr,
                          *creditsChip = nullptr;
    PersianLabel *voiceLabel = nullptr, *characterLabel = nullptr, *statusLabel = nullptr,
                 *creditsLabel = nullptr, *subtitleEn = nullptr;
    engine::RectTransform *toast = nullptr, *subtitleBar = nullptr;
    engine::WeakRef<engine::RectTransform> popover;
    engine::Image* statusDot = nullptr;
    engine::RectTransform *dock = nullptr, *voiceRow = nullptr, *typingRow = nullptr, *barsRow = nullptr;
    PersianLabel *hintTitle = nullptr, *hintBody = nullptr;
    engine::Image *micFill = nullptr, *micIcon = nullptr, *ring1 = nullptr, *ring2 = nullptr,
                  *micBorder = nullptr;
    engine::RectTransform* micDots = nullptr;
    std::array<engine::Image*, 3> dots{};
    std::array<engine::Image*, 7> bars{};
    std::array<engine::LayoutElement*, 7> barSizes{};
    engine::Button* ccButton = nullptr;
    engine::InputField* input = nullptr;
    bool ccOn = true;
    float rms = 0;
    float blinkT = 0;

    VelaBubble* currentVela = nullptr;
    UserBubble* lastUser = nullptr;
    engine::RectTransform* thinkingBubble = nullptr;
    std::array<engine::Image*, 3> thinkingDots{};
    // Every bubble of the transcript: their word views call back into them until the rows go.
    std::vector<std::unique_ptr<VelaBubble>> velaBubbles;
    std::vector<std::unique_ptr<UserBubble>> userBubbles;
    // The transcript's rows in order, without the thinking dots: a note's text or the bubble it shows.
    struct Row {
        std::string note;
        UserBubble* user = nullptr;
        VelaBubble* vela = nullptr;
    };
    std::vector<Row> rows;

    // Ends the timers and requests of this instance when it goes or when the controller does; they touch
    // the screen only while it is not cancelled.
    engine::CancellationSource life;
    engine::CancellationRegistration lifeLink;
    engine::CancellationSource toastTimer;
    bool scrollPending = false;

    engine::RectTransform* sheetRoot = nullptr;
    bool creditsSheet = false;  // the open sheet is the credits sheet
    engine::RectTransform* charBody = nullptr;
    // Cancelled by closing the sheet and with the screen.
    std::shared_ptr<engine::CancellationSource> downloadCts;
    engine::CancellationRegistration downloadLink;
    // The category the character sheet shows.
    std::string charTab = "cartoon";
};

const char* ToString(ConvState state);

}  // namespace tutor
