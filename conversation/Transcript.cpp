// ConversationScreen: the transcript — learner bubbles (live while recognised, corrections below them),
// the tutor's bubble of each turn made of tappable words, replay chips, the cut tag, the word diff of a
// correction, and the look-up card of a tapped word.
#include <algorithm>
#include <cctype>

#include "backend/ApiClient.h"
#include "conversation/ConversationScreen.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/FlowLayout.h"
#include "ui/Fonts.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

// SetText adds this only to what a live bubble shows; the stored text, which DrawCorrection
// compares with the corrected sentence, stays without it.
constexpr std::string_view kCursor = "\u258D";
// Used in three places: the last piece of a bubble that was cut, the meaning in a new card before
// the look-up answers, and the test in AddWord that tells whether an answer has come.
constexpr std::string_view kEllipsis = "\u2026";
// Shown in place of the meaning when the look-up fails.
const char* kNoMeaning = "ترجمه در دسترس نیست";
const char* kWordAdded = "✓ به مرور اضافه شد";

float Radius() {
    return static_cast<float>(Theme::Radius().lg);
}

float BubbleMax() {
    return static_cast<float>(Theme::Size().bubbleMaxWidth);
}

// Pieces between single spaces, empty ones dropped: the words a bubble shows.
std::vector<std::string> DisplayWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // "a  b" gives "a" and "b": the second space yields an empty piece, which is skipped. After
    // the last word find returns npos, and min turns it into the text's size, so the text needs no
    // trailing space. Tabs and line breaks do not split here.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The diff's words: lower case, split at every run of white space (a leading or trailing run gives an
// empty piece), then everything but a–z, 0–9 and the apostrophe deleted from each piece.
std::vector<std::string> DiffWords(std::string_view text) {
    // Starts with one empty piece so that back() is valid from the first character on; an empty
    // text therefore gives one empty piece.
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size();) {
        if (IsSpace(text[i])) {
            while (i < text.size() && IsSpace(text[i]))
                ++i;
            // A whole run of white space opens just one new piece, so double spaces do not shift
            // the numbers of the words after them.
            pieces.emplace_back();
            continue;
        }
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // A piece made only of punctuation ends up empty but keeps its place, because the index of
        // a piece is what Diff returns. "Hello, World!" becomes "hello" and "world", so case and
        // punctuation alone never count as a change.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') pieces.back() += c;
        ++i;
    }
    return pieces;
}

// The tapped piece as a word to look up: only Latin letters, apostrophes and hyphens.
std::string LookupWord(std::string_view raw) {
    std::string word;
    for (char c : raw)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '\'' || c == '-') word += c;
    return word;
}

}  // namespace

// ==== word view ======================================================================================

ConversationScreen::WordView::WordView(RectTransform* flow, const std::string& word, bool changed,
                                       std::function<void()> onTap)
    : marked(changed) {
    node = UiKit::Obj("Word", flow);
    bg = node->AddComponent<engine::Image>();
    // A word changed by a correction carries the highlight from the start; other words get it only
    // while selected.
    bg->color = changed ? Theme::C("primarySoft") : engine::Color::Clear();

    const TokenType& body = Theme::Type(TextStyle::Body);
    RectTransform* textNode = UiKit::Obj("Text", node);
    UiKit::Stretch(textNode);
    auto* text = textNode->AddComponent<engine::Text>();
    text->SetFont(Fonts::Weight(changed ? 700 : 400));
    text->SetFontSize(static_cast<float>(body.size));
    text->color = Theme::C("text");
    text->SetText(word);
    text->alignment = TextAnchor::MiddleLeft;
    text->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
    text->raycastTarget = false;
    text->SetLineSpacing(static_cast<float>(body.lineHeight) / 20.0f);

    // Measured only after the font, size and text are set, since the width depends on all three.
    // The same width is used for the node, the underline and, through Width(), the tutor bubble's
    // running total.
    width = text->preferredWidth() + 2;
    UiKit::Size(node, static_cast<float>(body.lineHeight), -1, width);

    underline = UiKit::Img(node, nullptr, "primary", "Underline");
    UiKit::Pin(&underline->rectTransform(), 0, 0, width, 2, 0, 1);
    underline->SetEnabled(changed);

    // The handler holds this view's address, which stays the same while the bubble's list grows
    // because the views are kept by unique_ptr. onTap has to run first: OnWordTap closes the old
    // card and clears the selection, which would undo a highlight set before it.
    UiKit::TapArea(node, [this, onTap = std::move(onTap)] {
        onTap();
        SetSelected(true);
    });
}

// Deselecting a word that a correction marked leaves it highlighted, so ClearSelection can be run
// over all words without losing the marks of the diff.
void ConversationScreen::WordView::SetSelected(bool on) {
    const bool look = on || marked;
    bg->color = look ? Theme::C("primarySoft") : engine::Color::Clear();
    underline->SetEnabled(look);
}

// ==== learner bubble =================================================================================

ConversationScreen::UserBubble::UserBubble(ConversationScreen& screen, RectTransform* r,
                                           const std::string& initial, bool isLive)
    : owner(screen), text(initial), live(isLive) {
    Draw(r);
}

// Builds the bubble under the given row from the stored text, live flag and corrections alone, so
// it can be drawn again in another row. SetText must come before the corrections, because each
// correction card reads the width that SetText gives the box.
void ConversationScreen::UserBubble::Draw(RectTransform* r) {
    row = r;
    // The views of an earlier drawing belong to the old row; DrawCorrection fills the list again.
    words.clear();
    wrap = UiKit::Obj("Wrap", row);
    UiKit::VStack(wrap, 4, std::nullopt, TextAnchor::UpperLeft, false);
    box = UiKit::Box(wrap, "primary", 4, Radius(), Radius(), Radius(), std::nullopt, "Bubble", false);
    UiKit::VStack(box, 0, UiKit::Pad(12, 8));
    label = UiKit::Label(box, "", TextStyle::Body, "onPrimary");
    SetText(text, live);
    for (const Correction& c : corrections)
        DrawCorrection(c);
}

// Replaces the line and its live state. Correction cards that are already drawn are not compared
// again with the new text; only a new Draw does that.
void ConversationScreen::UserBubble::SetText(const std::string& newText, bool isLive) {
    text = newText;
    live = isLive;
    // The bubble is as wide as the whole line: measured unwrapped (a new label wraps Persian at whatever
    // width its rectangle has before the first layout), then shown wrapped at the bubble's width.
    const std::string shown = live ? text + std::string(kCursor) : text;
    label->NoWrap = true;
    label->SetValue(shown);
    const float preferred = label->T()->preferredWidth();
    label->NoWrap = false;
    label->SetValue(shown);
    UiKit::Size(box, -1, -1, std::max(48.0f, std::min(preferred + 24 + 4, BubbleMax())), 0);
    // Text still being recognised is paler and turns opaque once it is final.
    label->T()->color.a = live ? 0.65f : 1.0f;
}

void ConversationScreen::UserBubble::AddCorrection(const std::string& corrected, const std::string& tip) {
    // Stored before it is drawn, so that a later Draw can build the card again.
    corrections.push_back({corrected, tip});
    DrawCorrection(corrections.back());
}

void ConversationScreen::UserBubble::DrawCorrection(const Correction& correction) {
    const std::string& corrected = correction.sentence;
    // Diff numbers the pieces of DiffWords, while the loop below numbers those of DisplayWords.
    // The two counts agree as long as the corrected sentence does not begin with white space and
    // has only spaces between its words.
    const std::set<int> changed = Diff(text, corrected);

    RectTransform* c = UiKit::Box(wrap, "surface2", static_cast<float>(Theme::Radius().md), std::nullopt,
                                  "Correction", false);
    UiKit::VStack(c, 4, UiKit::Pad(12, 8), TextAnchor::UpperLeft, true);
    const float bubbleWidth = box->GetComponent<engine::LayoutElement>()->preferredWidth();
    // The card is at least 220 wide and otherwise follows the bubble: a bubble of 128 gets a card
    // of 220, a bubble of 300 one of 300.
    UiKit::Size(c, -1, -1, std::max(220.0f, bubbleWidth), 0);

    RectTransform* head = UiKit::Obj("Head", c);
    UiKit::HStack(head, 6, true, TextAnchor::MiddleRight);
    UiKit::Icon(head, "ic_check", 16, "primary");
    UiKit::Label(head, Strings::T("conv.better"), TextStyle::Caption, "primary", 600);

    RectTransform* flow = UiKit::Obj("Flow", c);
    flow->AddComponent<FlowLayout>()->SetHSpacing(2);
    const std::vector<std::string> pieces = DisplayWords(corrected);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The tap handler refers to the screen rather than to this bubble, and it copies the piece
        // and the sentence, so a later tap does not depend on the correction reference passed in.
        // The look-up gets the corrected sentence as context, not the learner's own words.
        ConversationScreen& screen = owner;
        words.push_back(std::make_unique<WordView>(
            flow, pieces[i], changed.contains(static_cast<int>(i)),
            [&screen, piece = pieces[i], corrected] { screen.OnWordTap(piece, corrected); }));
    }
    if (!correction.tip.empty()) UiKit::Label(c, correction.tip, TextStyle::Caption, "text2");
}

void ConversationScreen::UserBubble::ClearSelection() {
    for (const auto& w : words)
        w->SetSelected(false);
}

// Removes only the row from the screen. The caller still has to drop the bubble from rows and
// userBubbles, as RemoveLiveUser does.
void ConversationScreen::UserBubble::Destroy() {
    row->Destroy();
}

// ==== tutor bubble ===================================================================================

ConversationScreen::VelaBubble::VelaBubble(ConversationScreen& screen, RectTransform* r) : owner(screen) {
    Draw(r);
}

// Rebuilds everything from sentences, cut, replay and speaking, which outlive a drawing. The box,
// border and flow must exist before the words and the speaking colour are applied to them.
void ConversationScreen::VelaBubble::Draw(RectTransform* r) {
    row = r;
    words.clear();
    // AppendWords adds every word's width again, so a total left from an earlier drawing would
    // make the box too wide.
    totalWidth = 0;
    chips = nullptr;
    chipsParent = UiKit::Obj("Wrap", row);
    UiKit::VStack(chipsParent, 6, std::nullopt, TextAnchor::UpperRight, false);
    box = UiKit::Box(chipsParent, "surface", Radius(), 4, Radius(), Radius(), "surface", "Bubble", true);
    border = box->Find("Border")->GetComponent<engine::Image>();
    UiKit::VStack(box, 0, UiKit::Pad(12, 8));
    flow = UiKit::Obj("Flow", box);
    auto* layout = flow->AddComponent<FlowLayout>();
    layout->SetHSpacing(2);
    layout->SetVSpacing(0);
    // AppendWords and not Append, which would push each sentence a second time onto the very list
    // being walked.
    for (const std::string& sentence : sentences)
        AppendWords(sentence);
    if (cut) DrawCutTag();
    if (replay) DrawReplay();
    SetSpeaking(speaking);
}

// Joins the sentences with one space: "Hi." and "How are you?" give "Hi. How are you?". After
// MarkCut the ellipsis is part of the result.
std::string ConversationScreen::VelaBubble::FullText() const {
    std::string text;
    for (const std::string& s : sentences) {
        if (!text.empty()) text += ' ';
        text += s;
    }
    return text;
}

void ConversationScreen::VelaBubble::Append(const std::string& sentence) {
    sentences.push_back(sentence);
    AppendWords(sentence);
}

void ConversationScreen::VelaBubble::AppendWords(const std::string& sentence) {
    for (const std::string& piece : DisplayWords(sentence)) {
        // FullText is called when the word is tapped, not here, so a word of the first sentence is
        // looked up with all the sentences that have arrived by then.
        words.push_back(std::make_unique<WordView>(flow, piece, false,
                                                   [this, piece] { owner.OnWordTap(piece, FullText()); }));
        // The extra 2 is the flow's gap between words. Words 40 and 30 wide bring the total to 42
        // + 32 = 74 and the box to 74 + 28 = 102; once BubbleMax is reached the box stops growing
        // and the words wrap.
        totalWidth += words.back()->Width() + 2;
    }
    UiKit::Size(box, -1, -1, std::min(totalWidth + 24 + 4, BubbleMax()), 0);
}

void ConversationScreen::VelaBubble::SetSpeaking(bool on) {
    // Remembered so that Draw can give a new border the same colour.
    speaking = on;
    border->color = Theme::C(on ? "primary" : "surface");
}

void ConversationScreen::VelaBubble::ShowReplay() {
    // Finishing the same bubble twice must not add a second pair of chips. Draw calls DrawReplay
    // directly because the flag is already set by then.
    if (replay) return;
    replay = true;
    DrawReplay();
}

void ConversationScreen::VelaBubble::DrawReplay() {
    chips = UiKit::Obj("Chips", chipsParent);
    UiKit::HStack(chips, 8, true, TextAnchor::MiddleCenter);
    ReplayChip("ic_volume", Strings::T("conv.replay"), 1.0f);
    ReplayChip("ic_replay_slow", Strings::T("conv.slow"), 0.75f);
}

void ConversationScreen::VelaBubble::ReplayChip(std::string_view icon, std::string_view text, float speed) {
    RectTransform* chip = UiKit::Box(chips, std::nullopt, 18, "line", "Chip", true);
    UiKit::Size(chip, 36);
    UiKit::HStack(chip, 8, true, TextAnchor::MiddleCenter, UiKit::Pad(12, 0));
    UiKit::Icon(chip, icon, 14, "text2");
    PersianLabel* label =
        UiKit::Label(chip, text, TextStyle::Caption, "text2", 600, TextAnchor::MiddleCenter);
    // NoWrap takes effect with the next SetValue, so the same text is set once more; otherwise it
    // could stay wrapped at the width the label had before its first layout.
    label->NoWrap = true;
    label->SetValue(text);
    // The text is copied into a string because the view passed in may not last until the tap.
    // FullText is read at the tap, so the chip speaks the whole bubble as it stands then.
    UiKit::TapArea(chip, [this, chip, text = std::string(text), speed] {
        owner.Keep(owner.Replay(chip, text, FullText(), speed, owner.life.Token()));
    });
}

void ConversationScreen::VelaBubble::MarkCut() {
    // The ellipsis is stored as a sentence of its own, so a redraw brings it back with the other
    // words.
    Append(std::string(kEllipsis));
    cut = true;
    DrawCutTag();
}

void ConversationScreen::VelaBubble::DrawCutTag() {
    RectTransform* tag = UiKit::Box(chipsParent, "surface2", 12, std::nullopt, "CutTag", false);
    UiKit::Size(tag, 24, -1, -1, 0);
    UiKit::HStack(tag, 0, true, TextAnchor::MiddleCenter, UiKit::Pad(10, 0));
    PersianLabel* label = UiKit::Label(tag, Strings::T("conv.cut"), TextStyle::Caption, "text2", 600,
                                       TextAnchor::MiddleCenter, 12);
    label->NoWrap = true;
    label->SetValue(label->Value());
}

void ConversationScreen::VelaBubble::ClearSelection() {
    for (const auto& w : words)
        w->SetSelected(false);
}

// A replay chip shows that it plays until the speech is over, then goes back to its own look.
engine::Task<void> ConversationScreen::Replay(engine::WeakRef<RectTransform> chip, std::string text,
                                              std::string fullText, float speed,
                                              engine::CancellationToken ct) {
    // Finds the chip anew through the weak reference on each call, as its row may be destroyed
    // while the speech plays. The child names "Border", "Icon" and "Label" must match what
    // ReplayChip builds.
    auto look = [&](bool playing) {
        RectTransform* c = chip.Get();
        if (c == nullptr) return;
        c->GetComponent<engine::Image>()->color = playing ? Theme::C("primarySoft") : engine::Color::Clear();
        c->Find("Border")->GetComponent<engine::Image>()->color = Theme::C(playing ? "primary" : "line");
        c->Find("Icon")->GetComponent<engine::Image>()->color = Theme::C(playing ? "text" : "text2");
        PersianLabel* label = c->Find("Label")->GetComponent<PersianLabel>();
        UiKit::SetColor(label, playing ? "text" : "text2");
        label->SetValue(playing ? Strings::T("conv.playing") : text);
    };
    look(true);
    co_await app.SpeakAsync(std::move(fullText), speed, ct);
    // After a cancellation the chip is not touched any more.
    if (ct.IsCancellationRequested()) co_return;
    look(false);
}

// ==== transcript operations ==========================================================================

ConversationScreen::UserBubble* ConversationScreen::NewUserBubble(const std::string& text, bool live) {
    HideThinking();
    // Ends the tutor's turn: with no current bubble, the next AddVelaSentence opens a new one
    // below this row.
    currentVela = nullptr;
    // userBubbles owns the bubble, while lastUser and the entry in rows only point to it; whoever
    // removes a bubble must clear all three.
    userBubbles.push_back(std::make_unique<UserBubble>(*this, NewRow(false), text, live));
    lastUser = userBubbles.back().get();
    rows.push_back({.user = lastUser});
    ScrollToEnd();
    return lastUser;
}

ConversationScreen::UserBubble* ConversationScreen::AddUser(const std::string& text, bool live) {
    Told("AddUser " + text + (live ? " (live)" : ""));
    return NewUserBubble(text, live);
}

// Gives the final wording of what the learner said. A bubble that is still live is completed in
// place; if the last one is already final, or there is none, a new bubble is added.
void ConversationScreen::SetUserText(const std::string& text) {
    Told("SetUserText " + text);
    if (lastUser != nullptr && lastUser->Live()) {
        lastUser->SetText(text, false);
        ScrollToEnd();
    } else {
        NewUserBubble(text, false);
    }
}

void ConversationScreen::AddVelaSentence(const std::string& sentence) {
    Told("AddVelaSentence " + sentence);
    HideThinking();
    // Only the first sentence of a turn opens a bubble; later ones join it until a new learner
    // bubble clears currentVela.
    if (currentVela == nullptr) {
        velaBubbles.push_back(std::make_unique<VelaBubble>(*this, NewRow(true)));
        currentVela = velaBubbles.back().get();
        rows.push_back({.vela = currentVela});
    }
    currentVela->Append(sentence);
    subtitleEn->SetValue(sentence);
    // The subtitle's text is set with each sentence, but the bar appears only in the Speaking
    // state with ccOn set. FinishVela and MarkInterrupted hide it again.
    if (state == ConvState::Speaking && ccOn) subtitleBar->SetActive(true);
    currentVela->SetSpeaking(true);
    ScrollToEnd();
}

// Closes the turn but keeps currentVela, so HidePopover can still clear the selected word in that
// bubble.
void ConversationScreen::FinishVela() {
    Told("FinishVela");
    if (currentVela != nullptr) {
        currentVela->SetSpeaking(false);
        currentVela->ShowReplay();
    }
    subtitleBar->SetActive(false);
    ScrollToEnd();
}

// Ends the turn with the ellipsis and the cut tag, where FinishVela would add the replay chips.
void ConversationScreen::MarkInterrupted() {
    Told("MarkInterrupted");
    if (currentVela != nullptr) {
        currentVela->SetSpeaking(false);
        currentVela->MarkCut();
    }
    subtitleBar->SetActive(false);
    ScrollToEnd();
}

void ConversationScreen::RemoveLiveUser() {
    Told("RemoveLiveUser");
    if (lastUser == nullptr || !lastUser->Live()) return;
    lastUser->Destroy();
    // The entry in rows goes before the bubble it points to is freed. lastUser must keep its value
    // until both lists are done: if it were null here, the test would match the tutor's rows,
    // whose user pointer is null.
    std::erase_if(rows, [&](const Row& r) { return r.user == lastUser; });
    std::erase_if(userBubbles, [&](const auto& b) { return b.get() == lastUser; });
    // It does not fall back to the bubble before, so AddCorrection does nothing until the learner
    // has a new bubble.
    lastUser = nullptr;
}

void ConversationScreen::AddCorrection(const std::string& sentence, const std::string& tip) {
    Told("AddCorrection " + sentence + " | " + tip);
    if (lastUser == nullptr) return;
    lastUser->AddCorrection(sentence, tip);
    ScrollToEnd();
}

std::set<int> ConversationScreen::Diff(std::string_view original, std::string_view corrected) {
    const std::vector<std::string> a = DiffWords(original);
    const std::vector<std::string> b = DiffWords(corrected);
    const std::size_t n = a.size(), m = b.size();
    // l[i][j] is the number of words that a from i on and b from j on have in common, in order.
    // The extra last row and column stay 0 and stand for a used-up text.
    std::vector<std::vector<int>> l(n + 1, std::vector<int>(m + 1, 0));
    // Runs from the end because each cell needs the ones below and to the right of it. Testing
    // before the decrement lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);

    std::set<int> changed;
    std::size_t i = 0, j = 0;
    // In the example, "go" meets "went" with 2 common words left either way; the tie skips "go",
    // then "to" against "went" finds 1 below 2, so index 1 is marked. Once the original is used
    // up, i < n fails and all remaining words are marked.
    while (j < m) {
        if (i < n && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (i < n && l[i + 1][j] >= l[i][j + 1]) {
            ++i;  // a word of the original was dropped
        } else {
            changed.insert(static_cast<int>(j));  // a new or changed word
            ++j;
        }
    }
    return changed;
}

// ==== the look-up card ===============================================================================

void ConversationScreen::OnWordTap(const std::string& rawWord, const std::string& sentence) {
    const std::string word = LookupWord(rawWord);
    // A piece without a letter, apostrophe or hyphen, such as "2024" or the ellipsis of a cut
    // bubble, opens no card.
    if (word.empty()) return;
    // Only one card is open at a time, and the word highlighted for the old one is cleared with
    // it.
    HidePopover();

    // With a StageFraction of 0.4, ys is 0.6: the card's top edge hangs 14 below that height of
    // root. The size of -32 leaves 16 free on each side.
    const float ys = 1 - StageFraction();
    RectTransform* card = UiKit::Box(root, "surface", Radius(), "lineStrong", "Popover", true);
    card->SetAnchors({0, ys}, {1, ys});
    card->SetPivot({0.5f, 1});
    card->SetSizeDelta({-32, 0});
    card->SetAnchoredPosition({0, -14});
    // Lets the height follow the content, as the meaning that arrives later may need more lines
    // than the placeholder.
    card->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(engine::FitMode::PreferredSize);
    UiKit::VStack(card, 8, UiKit::Pad(16, 12), TextAnchor::UpperLeft, true);

    RectTransform* row = UiKit::Obj("Row", card);
    UiKit::HStack(row, 8, true, TextAnchor::MiddleCenter);
    RectTransform* texts = UiKit::Obj("Texts", row);
    UiKit::VStack(texts, 0);
    UiKit::Size(texts, -1, -1, -1, 1);
    PersianLabel* meaning = UiKit::Label(texts, kEllipsis, TextStyle::Heading, "text");
    meaning->rectTransform().name = "Meaning";
    PersianLabel* wordLabel =
        UiKit::Label(texts, word, TextStyle::Caption, "text2", 0, TextAnchor::UpperRight);
    wordLabel->rectTransform().name = "Word";
    wordLabel->KeepAnchor = true;
    wordLabel->T()->alignment = TextAnchor::UpperRight;
    UiKit::IconButton(
        row, "ic_volume", [this, word] { app.SpeakWord(word); }, 40, "primarySoft", "text")
        ->rectTransform()
        .name = "Speak";
    UiKit::IconButton(
        row, "ic_close", [this] { HidePopover(); }, 40, "surface2", "text2")
        ->rectTransform()
        .name = "Close";
    UiKit::Divider(card);
    PersianLabel* add = UiKit::Label(card, Strings::T("conv.add_word"), TextStyle::Caption, "primary", 600);
    add->rectTransform().name = "Add";
    UiKit::TapArea(&add->rectTransform(),
                   [this, word, sentence, card = engine::WeakRef<RectTransform>(card), meaning, add] {
                       Keep(AddWord(word, sentence, card, meaning, add, life.Token()));
                   });

    // Set before LookUp starts, because LookUp shows its answer only while popover is this card.
    popover = card;
    Keep(LookUp(word, sentence, card, meaning, life.Token()));
}

// Works without an open card too, in which case it just clears the highlighted words.
void ConversationScreen::HidePopover() {
    if (RectTransform* card = popover.Get()) card->Destroy();
    popover.Reset();
    if (currentVela != nullptr) currentVela->ClearSelection();
    if (lastUser != nullptr) lastUser->ClearSelection();
}

engine::Task<void> ConversationScreen::LookUp(std::string word, std::string sentence,
                                              engine::WeakRef<RectTransform> card, PersianLabel* meaning,
                                              engine::CancellationToken ct) {
    // Only the card that is still open shows the answer; one closed or replaced meanwhile is left alone.
    auto stillOpen = [&] { return !ct.IsCancellationRequested() && card && popover == card.Get(); };
    try {
        ApiClient* api = app.Backend();
        // Thrown so that having no client ends in the handler below like a failed request: a
        // warning in the log and kNoMeaning on the card if it is still open.
        if (api == nullptr) throw engine::InvalidOperation("no backend client");
        LookupResponse answer = co_await api->Lookup(std::move(word), std::move(sentence));
        if (stillOpen()) meaning->SetValue(answer.meaning_fa);
    } catch (const engine::OperationCanceled&) {
    } catch (const std::exception& e) {
        if (ct.IsCancellationRequested()) co_return;
        engine::Log::Warning(std::string("lookup: ") + e.what());
        if (stillOpen()) meaning->SetValue(kNoMeaning);
    }
}

engine::Task<void> ConversationScreen::AddWord(std::string word, std::string sentence,
                                               engine::WeakRef<RectTransform> card, PersianLabel* meaning,
                                               PersianLabel* addLabel, engine::CancellationToken ct) {
    // Read before the request is awaited, since the card and its label may be gone afterwards.
    const std::string shown = meaning->Value();
    // If the learner adds the word before the look-up has answered, an empty meaning is sent
    // instead of the placeholder.
    std::string meaningFa = shown == kEllipsis ? std::string() : shown;
    try {
        ApiClient* api = app.Backend();
        if (api == nullptr) throw engine::InvalidOperation("no backend client");
        co_await api->AddVocab(std::move(word), std::move(meaningFa), std::move(sentence));
        if (!ct.IsCancellationRequested() && card) addLabel->SetValue(kWordAdded);
    } catch (const engine::OperationCanceled&) {
    } catch (const std::exception& e) {
        // A failure is only logged; the label keeps its text, and another tap sends the word
        // again.
        if (!ct.IsCancellationRequested()) engine::Log::Warning(std::string("add word: ") + e.what());
    }
}

}  // namespace tutor
