/*
 * Builds the landing page as a widget tree under one scroll list. The constructor makes only the
 * frame, and Refresh then empties the list and builds greeting, figures, cards and topics afresh
 * in display order, so no row is updated in place. The private builders append to content, which
 * the constructor must have set. Learner data is read only while Refresh runs, but the tap
 * callbacks live on with the widgets and capture this object, so it must outlive them and stay at
 * its address.
 */
#include "screens/HomeScreen.h"

#include <string>

#include "app/TutorApp.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiSystem.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

// "Hello!" Like the two literals below, it is used directly instead of being fetched through
// Strings::T.
constexpr const char* kHello = "سلام!";
constexpr const char* kLevelUnknown = "نامشخص";
// "No words to review today", shown when the word list has words but none of them is due.
constexpr const char* kNothingDue = "امروز واژه‌ای برای مرور نیست";
// A topic that does not say how long it takes is offered as a short one.
constexpr int DefaultTopicMinutes = 6;

// A spacer of the given preferred height.
void Spacer(RectTransform* parent, std::string name, float height) {
    UiKit::Size(UiKit::Obj(std::move(name), parent), height);
}

// A label that keeps to one line.
PersianLabel* OneLine(RectTransform* parent, std::string_view text, TextStyle style, std::string_view color,
                      int weight = 0, TextAnchor anchor = TextAnchor::UpperLeft, int size = 0) {
    // Label takes the text before NoWrap is set, so the same value is assigned again afterwards
    // with the flag in place.
    PersianLabel* label = UiKit::Label(parent, text, style, color, weight, anchor, size);
    label->NoWrap = true;
    label->SetValue(label->Value());
    return label;
}

// A tag: a small filled box holding one line of text.
RectTransform* Tag(RectTransform* parent, std::string name, std::string_view text, UiKit::Token fill,
                   UiKit::Token border, float radius, float height, int padH, std::string_view fg,
                   int size = 0) {
    // Height is fixed and padding is horizontal only, so the tag grows sideways with its text.
    // Passing std::nullopt as fill leaves only the border, which AddTopic uses for levels that are
    // not the learner's.
    RectTransform* tag = UiKit::Box(parent, fill, radius, border, std::move(name), false);
    UiKit::Size(tag, height);
    UiKit::HStack(tag, 0, true, TextAnchor::MiddleCenter, UiKit::Pad(padH, 0));
    OneLine(tag, text, TextStyle::Caption, fg, 700, TextAnchor::MiddleCenter, size);
    return tag;
}

// A column of texts that takes the row's remaining width.
RectTransform* TextColumn(RectTransform* parent, float spacing) {
    // Neighbours such as tiles, icons and badges keep their own width, so the column also pushes
    // whatever is added after it to the far end of the row.
    RectTransform* column = UiKit::Obj("Texts", parent);
    UiKit::VStack(column, spacing);
    UiKit::Size(column, -1, -1, -1, 1);
    return column;
}

// The card rule of the level-check and vocabulary cards: a tappable "surface" row.
RectTransform* Card(RectTransform* parent, UiKit::Action onTap) {
    // The caller fills the returned row in reading order: a tile first, then a TextColumn, then an
    // optional badge or chevron. The tap action belongs to the whole card, not to one of its
    // children.
    RectTransform* card =
        UiKit::Box(parent, "surface", static_cast<float>(Theme::Radius().lg), std::nullopt, "Card");
    UiKit::HStack(card, 12, true, TextAnchor::MiddleCenter, UiKit::Pad(16));
    UiKit::TapArea(card, std::move(onTap));
    return card;
}

}  // namespace

// std::less<> lets find take a string_view directly, without building a std::string for each
// lookup.
const std::map<std::string, std::string, std::less<>> HomeScreen::TopicIcons = {
    {"introductions", "ic_profile"}, {"cafe", "ic_coffee"},     {"shopping", "ic_shop"},
    {"directions", "ic_map_pin"},    {"airport", "ic_plane"},   {"doctor", "ic_stethoscope"},
    {"job_interview", "ic_profile"}, {"debate", "ic_sparkles"},
};

// The returned view points into the static map or at a literal, so it does not depend on topicId
// staying alive. For example "airport" gives "ic_plane", while an id without an entry gives the
// same icon as "debate".
std::string_view HomeScreen::TopicIcon(std::string_view topicId) {
    const auto it = TopicIcons.find(topicId);
    return it != TopicIcons.end() ? std::string_view(it->second) : std::string_view("ic_sparkles");
}

HomeScreen::HomeScreen(TutorApp& a, RectTransform* parent) : app(a) {
    root = UiKit::Box(parent, "bg", 0, std::nullopt, "Home");
    UiKit::Stretch(root);
    // The list fills the whole screen; its own spacers keep the content clear of the bars.
    UiKit::VStack(root, 0, UiKit::Pad(0), TextAnchor::UpperLeft, true);
    // ScrollList returns the container for the rows and hands back the scroll component through
    // its second argument. Refresh needs both, so this must run before the first Refresh.
    content = UiKit::ScrollList(root, &scroll, 0);
}

// The caller may drop st and topics once this returns: values are turned into labels during the
// call, and the topic ids needed by later taps are copied. No pointer to an old row is kept in a
// member, so clearing the list leaves none dangling here.
void HomeScreen::Refresh(const LearnerState* st, int minutes, int dueWords, int totalWords,
                         const std::vector<ScenarioInfo>& topics, int topInset, int bottomInset) {
    UiKit::Clear(content);
    Spacer(content, "TopInset", static_cast<float>(topInset));
    AddGreeting();
    UiKit::Divider(content);
    AddStats(st, minutes);
    UiKit::Divider(content);
    AddCards(st, dueWords, totalWords, topics);
    // The extra 16 keeps the last topic off the navigation bar: a bottomInset of 80 gives a spacer
    // of 96.
    Spacer(content, "BottomInset", static_cast<float>(bottomInset + 16));
    // The scroll position is a fraction of the content's height, so the new rows must be laid out
    // before it is set; otherwise it would be applied to outdated sizes. A value of 1 is the top.
    root->system().ForceLayout(*root);
    scroll->SetVerticalNormalizedPosition(1);
}

void HomeScreen::AddGreeting() {
    RectTransform* row = UiKit::Obj("Greeting", content);
    UiKit::HStack(row, 12, true, TextAnchor::MiddleCenter, UiKit::Pad(16, 8, 16, 16));
    RectTransform* avatar = UiKit::Circle(row, "primary", 48);
    UiKit::Icon(avatar, "ic_profile", 24, "onPrimary");
    RectTransform* texts = TextColumn(row, 2);
    UiKit::Label(texts, kHello, TextStyle::Heading, "text");
    UiKit::Label(texts, Strings::T("home.nudge"), TextStyle::Caption, "text2");
}

// Lays out three cells of equal flexible width with dividers between them. The middle one depends
// on the theme, so minutes goes unused in the kids theme.
void HomeScreen::AddStats(const LearnerState* st, int minutes) {
    RectTransform* strip = UiKit::Obj("Stats", content);
    UiKit::HStack(strip, 0, true, TextAnchor::MiddleCenter, std::nullopt, true);
    // Adds a column with its caption and returns the empty row beneath it, which the caller fills
    // with an icon, tag or label.
    auto cell = [&](std::string_view caption) {
        RectTransform* column = UiKit::Obj("Cell", strip);
        UiKit::VStack(column, 4, UiKit::Pad(16, 10));
        UiKit::Size(column, -1, -1, -1, 1);
        UiKit::Label(column, caption, TextStyle::Caption, "text2");
        RectTransform* value = UiKit::Obj("Value", column);
        UiKit::HStack(value, 6, true, TextAnchor::MiddleCenter);
        return value;
    };

    RectTransform* level = cell(Strings::T("common.level"));
    // The "A1" fallback is visible only for a learner whose placement is done but whose level is
    // empty; the branch below hides it otherwise.
    const std::string code = st != nullptr && !st->cefr_level.empty() ? st->cefr_level : "A1";
    // A level already stored in st is not shown here until placement is done, so "B1" with
    // placement_done false still reads as unknown.
    if (st == nullptr || !st->placement_done) {
        UiKit::Label(level, kLevelUnknown, TextStyle::Body, "text2", 700);
    } else {
        Tag(level, "LevelTag", code, "primary", std::nullopt, static_cast<float>(Theme::Radius().sm), 24, 6,
            "onPrimary");
        UiKit::Label(level, Strings::LevelName(code), TextStyle::Body, "text", 700);
    }
    UiKit::Divider(strip, true);

    if (Theme::Kids()) {
        RectTransform* stars = cell(Strings::T("home.stars"));
        UiKit::Icon(stars, "ic_star_fill", 20, "accent");
        UiKit::Label(stars, Strings::Fa(0), TextStyle::Body, "text", 700);
    } else {
        RectTransform* credit = cell(Strings::T("common.credit"));
        UiKit::Icon(credit, "ic_coins", 18, "accentFg");
        UiKit::Label(credit, Strings::T("home.credit_value", {{"n", minutes}}), TextStyle::Body, "text", 700);
    }
    UiKit::Divider(strip, true);

    RectTransform* streak = cell(Strings::T("home.streak"));
    UiKit::Icon(streak, "ic_flame", 18, "accentFg");
    UiKit::Label(streak, Strings::T("home.streak_value", {{"n", st != nullptr ? st->streak_days : 0}}),
                 TextStyle::Body, "text", 700);
}

// The order of the blocks here is their order on screen. Two cards are conditional, and the stack
// closes up when one is left out because no placeholder is added.
void HomeScreen::AddCards(const LearnerState* st, int dueWords, int totalWords,
                          const std::vector<ScenarioInfo>& topics) {
    RectTransform* cards = UiKit::Obj("Cards", content);
    UiKit::VStack(cards, 12, UiKit::Pad(16));

    // Free talk.
    RectTransform* free =
        UiKit::Box(cards, "primary", static_cast<float>(Theme::Radius().lg), std::nullopt, "FreeTalk");
    UiKit::VStack(free, 12, UiKit::Pad(16));
    RectTransform* head = UiKit::Obj("Head", free);
    UiKit::HStack(head, 12, true, TextAnchor::UpperCenter);
    RectTransform* texts = TextColumn(head, 4);
    UiKit::Label(texts, Strings::T("home.free_talk"), TextStyle::Title, "onPrimary", 800);
    UiKit::Label(texts, Strings::T("home.free_talk_body"), TextStyle::Body, "onPrimary");
    RectTransform* mic = UiKit::Circle(head, "primary", 48, "onPrimary");
    UiKit::Icon(mic, "ic_mic", 24, "onPrimary");
    // The button swaps the two theme colours because the card behind it is already filled with
    // "primary". StartChat gets an empty topic id here and for the level check; only the flag
    // tells the two apart.
    UiKit::PrimaryButton(
        free, Strings::T("conv.talk"), [this] { app.StartChat("", false); }, "onPrimary", "primary");

    // The level check, until placement is done.
    if (st != nullptr && !st->placement_done) {
        // A null st gives no card, although AddStats shows the level as unknown: the check is
        // offered only when the state is there and says placement is still open.
        RectTransform* card = Card(cards, [this] { app.StartChat("", true); });
        UiKit::Tile(card, "ic_sparkles", "accentSoft", "accentFg", 48, 24);
        RectTransform* column = TextColumn(card, 4);
        RectTransform* first = UiKit::Obj("Title", column);
        UiKit::HStack(first, 8, true, TextAnchor::MiddleLeft);
        OneLine(first, Strings::T("home.level_check"), TextStyle::Heading, "text");
        Tag(first, "Tag", Strings::T("home.recommended"), "accent", std::nullopt, 11, 22, 8, "onAccent", 12);
        UiKit::Label(column, Strings::T("home.level_check_body"), TextStyle::Caption, "text2");
        UiKit::Icon(card, "ic_chevron_forward", 20, "text2");
    }

    // The word list, once it has words.
    if (totalWords > 0) {
        // Having words decides whether the card exists, and having due words decides its text and
        // badge. With 40 words and 0 due it shows kNothingDue and no badge; with 7 due it shows
        // the due text and a badge of 7.
        RectTransform* card = Card(cards, [this] { app.OpenWords(); });
        UiKit::Tile(card, "ic_words", "primarySoft", "text", 48, 24);
        RectTransform* column = TextColumn(card, 4);
        UiKit::Label(column, Strings::T("home.vocab"), TextStyle::Body, "text", 700);
        UiKit::Label(column, dueWords > 0 ? Strings::T("home.vocab_due", {{"n", dueWords}}) : kNothingDue,
                     TextStyle::Caption, "text2");
        if (dueWords > 0) UiKit::Badge(card, Strings::Fa(dueWords), "accent", "onAccent", 32);
    }

    // The topics.
    UiKit::Label(cards, Strings::T("home.topics_title"), TextStyle::Heading, "text");
    // A child of zero height still takes the stack's spacing on both sides, so title and divider
    // end up 24 apart instead of 12.
    Spacer(cards, "SecPad", 0);
    UiKit::Divider(cards);
    RectTransform* list = UiKit::Obj("Topics", cards);
    UiKit::VStack(list, 0);
    // This is a view into st, used only during the loop below. Unlike AddStats it applies no "A1"
    // fallback and ignores placement_done, so an empty level highlights no topic.
    const std::string_view learnerLevel =
        st != nullptr ? std::string_view(st->cefr_level) : std::string_view();
    for (const ScenarioInfo& topic : topics) {
        AddTopic(list, topic, learnerLevel);
        UiKit::Divider(list);
    }
}

void HomeScreen::AddTopic(RectTransform* parent, const ScenarioInfo& topic, std::string_view learnerLevel) {
    RectTransform* row = UiKit::Obj("Topic", parent);
    UiKit::HStack(row, 12, true, TextAnchor::MiddleCenter);
    UiKit::Size(row, -1, -1, -1, -1, 72);
    // The tap comes after Refresh has returned, when the caller's topic may be gone, so the id is
    // copied into the callback.
    UiKit::TapArea(row, [this, id = topic.id] { app.StartChat(id, false); });
    UiKit::Tile(row, TopicIcon(topic.id), "surface2", "text", 44, 22);
    RectTransform* texts = TextColumn(row, 2);
    UiKit::Label(texts, topic.title_fa, TextStyle::Body, "text", 600);
    // Zero and negative durations count as not given: 0 becomes 6, while 10 stays 10.
    const int minutes = topic.minutes < 1 ? DefaultTopicMinutes : topic.minutes;
    UiKit::Label(texts, Strings::T("topic.meta", {{"n", minutes}}), TextStyle::Caption, "text2");
    // Levels are compared as exact strings, so only the very same level is highlighted, not easier
    // ones. The empty check stops a topic without a level from matching a learner without one.
    const bool atLevel = !learnerLevel.empty() && topic.min_level == learnerLevel;
    Tag(row, "Level", topic.min_level, atLevel ? UiKit::Token("primarySoft") : std::nullopt,
        atLevel ? UiKit::Token("primarySoft") : UiKit::Token("lineStrong"),
        static_cast<float>(Theme::Radius().sm), 28, 10, "text");
}

}  // namespace tutor
