// TutorApp: the word list ("Words") and the card screen ("Review") — a review of the due words graded
// one by one, or browsing the whole list card by card. The server schedules the reviews; the app only
// sends each grade.
#include "app/TutorApp.h"
#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/RectTransform.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/SwipeArea.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

// How many due cards one review takes.
constexpr int ReviewSize = 10;

constexpr const char* kNone = "—";
// Prefix handed to ReportFailure where a failure goes to a label on the screen; Answer reports its
// failures without a label or prefix.
constexpr const char* kError = "خطا: ";
constexpr const char* kNoWordsYet =
    "هنوز واژه‌ای نداری. وقتی با مربی صحبت می‌کنی، روی هر واژه بزن و آن را به فهرست اضافه کن.";
constexpr const char* kNothingDue = "فعلاً واژه‌ای برای مرور نیست";

// One answer choice of the review. The quality goes unchanged through AnswerButton and Answer to
// ReviewVocab, so it is a value the server must understand; fill and fg are theme colour names.
struct Grade {
    const char* label;
    int quality;
    const char* fill;
    const char* fg;
};
// In this order, the first at the right.
constexpr Grade kGrades[] = {
    {"فراموش کردم", 1, "surface2", "text"},
    {"سخت بود", 3, "accentSoft", "accentFg"},
    {"خوب بود", 4, "primarySoft", "text"},
    {"آسان بود", 5, "primary", "onPrimary"},
};

struct StatusTag {
    const char* text;
    const char* fill;
    const char* fg;
};

// Picks the tag of a word row. Being due is tested first and hides the status, so a word that is
// both new and due gets the review tag. Any status other than "new" or "known" falls through to
// the "learning" tag.
StatusTag TagFor(const VocabWord& w) {
    if (w.due) return {"برای مرور", "accent", "onAccent"};
    if (w.status == "new") return {"جدید", "surface2", "text2"};
    if (w.status == "known") return {"یاد گرفته‌ای", "primarySoft", "primary"};
    return {"در حال یادگیری", "surface2", "text2"};
}

// Returns a reference either to the argument or to a static dash. The static keeps the fallback
// alive after the return, but the argument itself must outlive the use of the result.
const std::string& OrDash(const std::string& text) {
    static const std::string dash = kNone;
    return text.empty() ? dash : text;
}

// A row of equal buttons, right to left, expanding over the width.
RectTransform* ButtonRow(RectTransform* parent, std::string name) {
    RectTransform* row = UiKit::Obj(std::move(name), parent);
    UiKit::HStack(row, 8, true, TextAnchor::MiddleCenter, std::nullopt, true);
    UiKit::Size(row, 52);
    return row;
}

// A filled button of the row: a box with one centred label that runs onClick.
void RowButton(RectTransform* row, std::string name, std::string_view label, TextStyle style,
               std::string_view fill, std::string_view fg, UiKit::Action onClick) {
    RectTransform* box =
        UiKit::Box(row, fill, static_cast<float>(Theme::Radius().md), std::nullopt, std::move(name));
    UiKit::Size(box, 52, -1, -1, 1);
    UiKit::HStack(box, 0, true, TextAnchor::MiddleCenter, UiKit::Pad(4, 0));
    UiKit::Label(box, label, style, fg, 700, TextAnchor::MiddleCenter);
    UiKit::TapArea(box, std::move(onClick));
}

}  // namespace

// ==== the word list ==================================================================================

void TutorApp::BuildWords() {
    shell.words = NewScreen("Words", true);
    UiKit::Label(shell.words, "واژه‌های من", TextStyle::Title, "text");
    // One label for the loading text, a load failure and the word counts; LoadWords overwrites it
    // at each stage.
    vocab.wordsInfo = UiKit::Label(shell.words, "", TextStyle::Caption, "text2", 600);
    vocab.wordsInfo->rectTransform().name = "Info";
    vocab.wordsStart = UiKit::Obj("Start", shell.words);
    UiKit::VStack(vocab.wordsStart, 8);
    // The height follows the content, because LoadWords puts a button here only when words are
    // due.
    vocab.wordsStart->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::FitMode::PreferredSize);
    vocab.wordsList = UiKit::ScrollList(shell.words, nullptr, 8);
}

// Fills the word screen from one request. Cancellation passes through to the caller, while any
// other standard exception ends up in the info line and leaves wordItems as it was.
engine::Task<void> TutorApp::LoadWords(engine::CancellationToken ct) {
    // The old rows go before the request starts: their tap handlers hold positions in wordItems,
    // which is replaced further down.
    UiKit::Clear(vocab.wordsList);
    UiKit::Clear(vocab.wordsStart);
    vocab.wordsInfo->SetValue("در حال بارگذاری…");
    VocabList list;
    try {
        list = co_await engines.api->GetVocabList(ct);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        ReportFailure(e, {.Flow = "vocab", .Line = vocab.wordsInfo, .Prefix = kError});
        co_return;
    }
    vocab.wordItems = std::move(list.words);
    // With no words at all the info line is blanked, which also removes the loading text; the hint
    // in the list area then speaks for the empty state.
    vocab.wordsInfo->SetValue(list.total != 0 ? Strings::Fa(list.total) + " واژه · " +
                                                    Strings::Fa(list.due_count) + " واژه برای مرور امروز"
                                              : std::string());
    if (list.due_count > 0) {
        UiKit::PrimaryButton(vocab.wordsStart,
                             "مرور واژه‌های امروز (" + Strings::Fa(list.due_count) + ")",
                             [this] { OpenReview(); });
    }
    if (list.total != 0) {
        // The position is passed along with the word because BrowseWords later needs it to open
        // the right card.
        for (int i = 0; i < static_cast<int>(vocab.wordItems.size()); ++i)
            WordRow(vocab.wordsList, vocab.wordItems[std::size_t(i)], i);
    } else {
        UiKit::Label(vocab.wordsList, kNoWordsYet, TextStyle::Body, "text2", 0, TextAnchor::UpperCenter);
    }
}

// The index must be the position of w in vocab.wordItems, since BrowseWords copies that list in
// the same order and starts at this index.
void TutorApp::WordRow(RectTransform* parent, const VocabWord& w, int index) {
    RectTransform* row =
        UiKit::Box(parent, "surface", static_cast<float>(Theme::Radius().md), "line", "WordRow");
    UiKit::Size(row, 64);
    UiKit::HStack(row, 12, true, TextAnchor::MiddleCenter, UiKit::Pad(14, 0));

    RectTransform* texts = UiKit::Obj("Texts", row);
    UiKit::VStack(texts, 2);
    UiKit::Size(texts, -1, -1, -1, 1);
    UiKit::Label(texts, w.word, TextStyle::Body, "text", 700);
    UiKit::Label(texts, OrDash(w.meaning_fa), TextStyle::Caption, "text2");

    const StatusTag look = TagFor(w);
    RectTransform* tag = UiKit::Box(row, look.fill, 12, std::nullopt, "Tag", false);
    UiKit::Size(tag, 24);
    UiKit::HStack(tag, 0, true, TextAnchor::MiddleCenter, UiKit::Pad(10, 0));
    PersianLabel* text =
        UiKit::Label(tag, look.text, TextStyle::Caption, look.fg, 700, TextAnchor::MiddleCenter);
    text->NoWrap = true;
    // The label received its text before NoWrap was set, so the same text is set again with the
    // flag in force. Keep this order.
    text->SetValue(text->Value());

    // Captures the index, not the word: w refers to an element of wordItems, which the next load
    // replaces.
    UiKit::TapArea(row, [this, index] { BrowseWords(index); });
}

// ==== the card screen ================================================================================

void TutorApp::BuildReview() {
    shell.review = NewScreen("Review", true);
    // Swipes count only while browsing. In a graded review they do nothing, so a card cannot be
    // passed without choosing an answer.
    shell.review->AddComponent<SwipeArea>()->OnSwipe = [this](int dir) {
        if (vocab.rvBrowse) StepBrowse(dir);
    };
    vocab.rvProgress =
        UiKit::Label(shell.review, "", TextStyle::Caption, "text2", 600, TextAnchor::UpperCenter);
    vocab.rvProgress->rectTransform().name = "Progress";

    RectTransform* card =
        UiKit::Box(shell.review, "surface", static_cast<float>(Theme::Radius().lg), "line", "Card", false);
    UiKit::Size(card, -1, 1);
    UiKit::VStack(card, 12, UiKit::Pad(20), TextAnchor::MiddleCenter);
    vocab.rvWord = UiKit::Label(card, "", TextStyle::Title, "text", 800, TextAnchor::MiddleCenter, 36);
    vocab.rvWord->rectTransform().name = "Word";
    vocab.rvPronounce = UiKit::Obj("PronounceRow", card);
    UiKit::HStack(vocab.rvPronounce, 0, true, TextAnchor::MiddleCenter);
    UiKit::Size(vocab.rvPronounce, 48);
    UiKit::IconButton(
        vocab.rvPronounce, "ic_volume", [this] { OnPronounce(); }, 48, "primarySoft", "text", std::nullopt,
        24);
    vocab.rvMeaning = UiKit::Label(card, "", TextStyle::Heading, "primary", 700, TextAnchor::MiddleCenter);
    vocab.rvMeaning->rectTransform().name = "Meaning";
    vocab.rvExample = UiKit::Label(card, "", TextStyle::Body, "text2", 0, TextAnchor::MiddleCenter);
    vocab.rvExample->rectTransform().name = "Example";

    // Emptied and refilled for each card state: navigation while browsing, and in a review first
    // the reveal button, then the grades.
    vocab.rvButtons = UiKit::Obj("Buttons", shell.review);
    UiKit::VStack(vocab.rvButtons, 8);
    vocab.rvButtons->AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::FitMode::PreferredSize);
}

// Opens the card screen on the whole list. The words are copied into rvCards, the same deck a
// review uses, so the pronounce button works alike in both modes and reloading the word list
// leaves the open deck alone.
void TutorApp::BrowseWords(int index) {
    vocab.rvBrowse = true;
    vocab.rvCards.clear();
    for (const VocabWord& w : vocab.wordItems)
        vocab.rvCards.push_back(
            VocabCard{.id = w.id, .word = w.word, .meaning_fa = w.meaning_fa, .example = w.example});
    vocab.rvIndex = index;
    vocab.rvDone = 0;
    ShowScreen(shell.review, Tab::Words);
    ShowBrowseCard();
}

// Redraws the screen for rvIndex in browse mode. Unlike ShowCard, it shows the meaning and example
// at once.
void TutorApp::ShowBrowseCard() {
    UiKit::Clear(vocab.rvButtons);
    vocab.rvPronounce->SetActive(true);
    const int count = static_cast<int>(vocab.rvCards.size());
    if (vocab.rvIndex < 0 || vocab.rvIndex >= count) return;
    const VocabCard& card = vocab.rvCards[std::size_t(vocab.rvIndex)];
    // The index counts from zero and the text from one: rvIndex 2 in a deck of 7 reads as card 3
    // of 7.
    vocab.rvProgress->SetValue("واژه " + Strings::Fa(vocab.rvIndex + 1) + " از " + Strings::Fa(count));
    vocab.rvWord->SetValue(card.word);
    vocab.rvMeaning->SetValue(OrDash(card.meaning_fa));
    vocab.rvExample->SetValue(card.example);

    RectTransform* nav = ButtonRow(vocab.rvButtons, "Nav");
    // The first card has no "previous" button, and the last gets "finish" in place of "next". A
    // deck of one card therefore shows only "finish" in this row.
    if (vocab.rvIndex > 0) NavButton(nav, "قبلی", "surface2", "text", [this] { StepBrowse(-1); });
    if (vocab.rvIndex < count - 1) {
        NavButton(nav, "بعدی", "primary", "onPrimary", [this] { StepBrowse(1); });
    } else {
        NavButton(nav, "پایان", "primary", "onPrimary", [this] {
            // Browse mode ends before leaving, so a late swipe no longer steps through the deck.
            vocab.rvBrowse = false;
            OpenWords();
        });
    }
    engine::Button* back = UiKit::OutlineButton(vocab.rvButtons, "بازگشت به فهرست", [this] {
        vocab.rvBrowse = false;
        OpenWords();
    });
    UiKit::Size(&back->rectTransform(), 48);
}

void TutorApp::NavButton(RectTransform* row, std::string_view label, std::string_view fill,
                         std::string_view fg, UiKit::Action onClick) {
    RowButton(row, "NavBtn", label, TextStyle::Body, fill, fg, std::move(onClick));
}

// Shared by the buttons and the swipe. A step past either end is ignored rather than wrapped: with
// 5 cards and rvIndex 4, a step of 1 gives target 5 and nothing changes.
void TutorApp::StepBrowse(int dir) {
    const int target = vocab.rvIndex + dir;
    if (vocab.rvCards.empty() || target < 0 || target >= static_cast<int>(vocab.rvCards.size())) return;
    vocab.rvIndex = target;
    ShowBrowseCard();
}

// Resets the review state, fetches up to ReviewSize due cards and shows the first. A failed
// request leaves the deck empty, so ShowCard draws its empty state.
engine::Task<void> TutorApp::StartReview(engine::CancellationToken ct) {
    vocab.rvBrowse = false;
    vocab.rvIndex = 0;
    vocab.rvDone = 0;
    // A cancelled Answer leaves this flag set, so a new review has to clear it or every grade
    // would be ignored.
    vocab.answering = false;
    // Emptied before the wait, so that taps arriving meanwhile fail the bounds checks in
    // RevealCard, Answer and OnPronounce instead of acting on old cards.
    vocab.rvCards.clear();
    std::exception_ptr failure;
    try {
        VocabDue due = co_await engines.api->GetDueVocab(ReviewSize, ct);
        vocab.rvCards = std::move(due.cards);
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception&) {
        // Kept for later, because ShowCard blanks rvProgress and would wipe out a message written
        // here.
        failure = std::current_exception();
    }
    ShowCard();
    // The empty state, with the reason under it.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            ReportFailure(e, {.Flow = "review", .Line = vocab.rvProgress, .Prefix = kError});
        }
    }
}

// Draws the review at rvIndex: the word alone with a reveal button, or the closing state once the
// index reaches the deck size. An empty deck goes straight to the closing state.
void TutorApp::ShowCard() {
    UiKit::Clear(vocab.rvButtons);
    const int count = static_cast<int>(vocab.rvCards.size());
    vocab.rvPronounce->SetActive(vocab.rvIndex < count);
    if (vocab.rvIndex < count) {
        vocab.rvProgress->SetValue("کارت " + Strings::Fa(vocab.rvIndex + 1) + " از " + Strings::Fa(count));
        vocab.rvWord->SetValue(vocab.rvCards[std::size_t(vocab.rvIndex)].word);
        // Blanked so the previous card's answer does not show under the new word.
        vocab.rvMeaning->SetValue("");
        vocab.rvExample->SetValue("");
        UiKit::PrimaryButton(vocab.rvButtons, "نمایش معنی", [this] { RevealCard(); });
        return;
    }
    // Only grades the server accepted count here. At least one gives the praise and the count;
    // none gives the "nothing to review" text.
    const bool any = vocab.rvDone > 0;
    vocab.rvWord->SetValue(any ? "آفرین!" : kNothingDue);
    vocab.rvMeaning->SetValue(any ? Strings::Fa(vocab.rvDone) + " واژه مرور شد." : std::string());
    vocab.rvExample->SetValue("");
    vocab.rvProgress->SetValue("");
    UiKit::PrimaryButton(vocab.rvButtons, Strings::T("common.back"), [this] { OpenWords(); });
}

// Second half of a card: fills in the meaning and example, then swaps the reveal button for the
// grades. Grading is thus offered only after the answer has been seen.
void TutorApp::RevealCard() {
    if (vocab.rvIndex >= static_cast<int>(vocab.rvCards.size())) return;
    const VocabCard& card = vocab.rvCards[std::size_t(vocab.rvIndex)];
    vocab.rvMeaning->SetValue(OrDash(card.meaning_fa));
    vocab.rvExample->SetValue(card.example);
    UiKit::Clear(vocab.rvButtons);
    RectTransform* answers = ButtonRow(vocab.rvButtons, "Answers");
    for (const Grade& g : kGrades)
        AnswerButton(answers, g.label, g.quality, g.fill, g.fg);
}

void TutorApp::AnswerButton(RectTransform* row, std::string_view label, int quality, std::string_view fill,
                            std::string_view fg) {
    // Answer is a coroutine, so the tap only starts it through Spawn; the quality is captured by
    // value for that later run.
    RowButton(row, "Answer", label, TextStyle::Caption, fill, fg,
              [this, quality] { Spawn(Answer(quality, Lifetime()), "review"); });
}

engine::Task<void> TutorApp::Answer(int quality, engine::CancellationToken ct) {
    // A second tap while the first grade is on its way would grade the next card unseen.
    if (vocab.answering || vocab.rvBrowse || vocab.rvIndex >= static_cast<int>(vocab.rvCards.size()))
        co_return;
    vocab.answering = true;
    // A copy, because opening another deck can replace rvCards while the request is pending.
    const VocabCard card = vocab.rvCards[std::size_t(vocab.rvIndex)];
    try {
        co_await engines.api->ReviewVocab(card.id, quality, ct);
        // Reached only when the request succeeded. On an ordinary failure the review still moves
        // on, so 10 cards with one failed grade end with a count of 9.
        ++vocab.rvDone;
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const std::exception& e) {
        ReportFailure(e, {.Flow = "review"});
    }
    vocab.answering = false;
    ++vocab.rvIndex;
    ShowCard();
}

// Speaks the current card in either mode, since both keep it in rvCards at rvIndex; past the end
// of the deck there is nothing to say.
void TutorApp::OnPronounce() {
    if (vocab.rvIndex >= static_cast<int>(vocab.rvCards.size())) return;
    Spawn(SpeakAsync(vocab.rvCards[std::size_t(vocab.rvIndex)].word, 1.0f, Lifetime()), "speak");
}

}  // namespace tutor
