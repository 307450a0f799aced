// ConversationScreen: the character sheet — the catalogue by category with each character's state,
// unlocking with credits after a confirmation, the download with its bar and the loading lane while the
// character is put on stage. Every step re-checks that its sheet is still the open one before touching it.
#include <algorithm>
#include <cmath>

#include "backend/Errors.h"
#include "conversation/ConversationScreen.h"
#include "engine/core/Log.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

// The id is compared with a character's category and the title is what the tab shows. A character
// whose category is not listed here has no tab leading to it.
const std::array<ConversationScreen::CharTab, 3> ConversationScreen::CharTabs = {{
    {"cartoon", "کارتونی"},
    {"realistic", "واقع‌گرایانه"},
    {"robot", "رباتی"},
}};

namespace {

PersianLabel* NoWrapLabel(RectTransform* parent, std::string_view text, TextStyle style,
                          std::string_view color, int weight, TextAnchor anchor = TextAnchor::UpperLeft) {
    PersianLabel* label = UiKit::Label(parent, text, style, color, weight, anchor);
    label->NoWrap = true;
    return label;
}

// The first letter of a name (a whole UTF-8 sequence).
std::string Initial(const std::string& name) {
    // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four. The Persian letter "س" is D8 B3, so two bytes are kept, where a
    // Latin "S" keeps one. The min keeps the count within a name that is cut short.
    if (name.empty()) return "";
    const auto lead = static_cast<unsigned char>(name[0]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return name.substr(0, std::min(n, name.size()));
}

}  // namespace

// Opens on the tab of the character in use, or on "cartoon" when the catalogue does not hold it.
// The list is drawn at once from the catalogue already at hand and drawn again when the reload has
// finished, so the learner does not wait for the network.
void ConversationScreen::ShowCharacterSheet() {
    Told("ShowCharacterSheet");
    charTab = "cartoon";
    for (const TutorCharacter& c : app.Characters())
        if (c.id == app.CurrentCharacter()) charTab = c.category;
    OpenSheetPanel();
    BuildCharacterList(std::nullopt);
    Keep(RefreshCharacterList());
}

engine::Task<void> ConversationScreen::RefreshCharacterList() {
    // Both are taken before the wait, so that afterwards SheetShows can compare the sheet this
    // reload was started for with the one now open.
    const engine::CancellationToken alive = life.Token();
    const engine::WeakRef<RectTransform> body = charBody;
    co_await app.RefreshCharacters(app.Lifetime());
    // A confirmation or a download shown meanwhile stays.
    if (SheetShows(alive, body) && charBody->Find("CharList") != nullptr) BuildCharacterList(std::nullopt);
}

// Rebuilds the whole list view from the current tab and catalogue; a change of tab, a reload and a
// failed step all come through here. The note is shown for this one build only: the next tap on a
// tab passes none, and it disappears.
void ConversationScreen::BuildCharacterList(std::optional<std::string> note) {
    if (charBody == nullptr) return;
    UiKit::Clear(charBody);
    UiKit::Label(charBody, "انتخاب کاراکتر", TextStyle::Heading, "text", 0, TextAnchor::UpperRight);
    if (note) UiKit::Label(charBody, *note, TextStyle::Caption, "warningFg", 600, TextAnchor::UpperRight);

    RectTransform* tabs = UiKit::Obj("Tabs", charBody);
    UiKit::HStack(tabs, 8, true, TextAnchor::MiddleCenter);
    UiKit::Size(tabs, 40);
    for (const CharTab& tab : CharTabs) {
        const bool selected = tab.id == charTab;
        RectTransform* box = UiKit::Box(tabs, selected ? "primary" : "surface2", 20,
                                        selected ? UiKit::Token(std::nullopt) : UiKit::Token("line"), "Tab");
        UiKit::Size(box, 40, -1, -1, 1);
        PersianLabel* title = NoWrapLabel(box, tab.title, TextStyle::Caption, selected ? "onPrimary" : "text",
                                          700, TextAnchor::MiddleCenter);
        UiKit::Stretch(&title->rectTransform());
        UiKit::TapArea(box, [this, id = std::string(tab.id)] {
            charTab = id;
            BuildCharacterList(std::nullopt);
        });
    }

    // These pointers lead into the app's catalogue, which a reload may change. They are used only
    // within this call, which never suspends; whatever lives longer, such as a card's tap handler,
    // takes its own copy.
    std::vector<const TutorCharacter*> shown;
    for (const TutorCharacter& c : app.Characters())
        if (c.category == charTab) shown.push_back(&c);

    // RefreshCharacterList looks for this name to tell the list from the confirmation and loading
    // views, which clear the body and so remove it.
    RectTransform* holder = UiKit::Obj("CharList", charBody);
    // At least one row is reserved, so the messages for an empty list have room. Each row counts
    // 84, which is the card's 76 and 8 more. Three characters give 3 * 84 + 12 = 264; five would
    // give 432 and are held at 420, leaving the rest to scrolling.
    const int rows = std::max<int>(1, static_cast<int>(shown.size()));
    UiKit::Size(holder, static_cast<float>(std::min(420, rows * 84 + 12)));
    engine::ScrollRect* view = nullptr;
    RectTransform* list = UiKit::ScrollList(holder, &view, 8, UiKit::Pad(0, 4));
    UiKit::Stretch(&view->rectTransform());

    // An empty catalogue means that nothing could be loaded, so the text points to the connection.
    // A filled catalogue with nothing in this category gets the "coming soon" text instead.
    if (app.Characters().empty()) {
        UiKit::Label(list, "فهرست کاراکتر‌ها در دسترس نیست. اتصال اینترنت را بررسی کن.", TextStyle::Body,
                     "text2", 0, TextAnchor::UpperLeft);
    } else if (shown.empty()) {
        UiKit::Label(
            list,
            charTab == "robot"
                ? "کاراکتر‌های رباتی به‌زودی اضافه می‌شوند."
                : "کاراکتر‌های واقع‌گرایانه به‌زودی اضافه می‌شوند.",
            TextStyle::Body, "text2", 0, TextAnchor::UpperCenter);
    }
    for (const TutorCharacter* c : shown)
        CharacterCard(list, *c);
}

void ConversationScreen::CharacterCard(RectTransform* parent, const TutorCharacter& c) {
    const bool current = c.id == app.CurrentCharacter();
    const bool installed = app.CharacterInstalled(c);
    RectTransform* card = UiKit::Box(parent, "surface2", static_cast<float>(Theme::Radius().md),
                                     current ? "primary" : "line", "Card", true);
    UiKit::Size(card, 76);
    UiKit::HStack(card, 12, true, TextAnchor::MiddleCenter, UiKit::Pad(12, 0));

    RectTransform* circle = UiKit::Circle(card, current ? "primary" : "accentSoft", 48);
    PersianLabel* initial = UiKit::Label(circle, Initial(c.name), TextStyle::Heading,
                                         current ? "onPrimary" : "accentFg", 800, TextAnchor::MiddleCenter);
    initial->rectTransform().name = "Initial";
    UiKit::Pin(&initial->rectTransform(), 0.5f, 0.5f, 48, 48);
    // The card is complete with its initial letter before the picture arrives. The list may be
    // rebuilt during that wait, which is why ShowThumb takes weak references to the circle and the
    // letter.
    Keep(ShowThumb(circle, &initial->rectTransform(), c));

    RectTransform* texts = UiKit::Obj("Texts", card);
    UiKit::VStack(texts, 2);
    UiKit::Size(texts, -1, -1, -1, 1);
    UiKit::Label(texts, c.name, TextStyle::Body, "text", 700)->rectTransform().name = "Name";
    UiKit::Label(texts, c.tagline, TextStyle::Caption, "text2")->rectTransform().name = "Tagline";

    // The first match decides what the card shows: in use, then locked with its price, then
    // installed, then the download size. A locked character therefore shows its price even when
    // its files are already installed.
    if (current) {
        UiKit::Icon(card, "ic_check", 22, "primary")->rectTransform().name = "Check";
    } else if (!c.unlocked) {
        RectTransform* price = UiKit::Obj("Price", card);
        UiKit::HStack(price, 4, true, TextAnchor::MiddleCenter);
        UiKit::Icon(price, "ic_coins", 16, "accentFg");
        NoWrapLabel(price, Strings::Fa(c.price_minutes) + " دقیقه", TextStyle::Caption, "accentFg", 700)
            ->rectTransform()
            .name = "State";
    } else if (installed) {
        NoWrapLabel(card, "رایگان", TextStyle::Caption, "text2", 600)->rectTransform().name = "State";
    } else {
        // Whole mebibytes, rounded down but never below 1: 500,000 bytes show as 1, and 5,767,168
        // bytes (5.5 MiB) as 5.
        const std::int64_t mb = std::max<std::int64_t>(1, c.bytes / 1048576);
        NoWrapLabel(card, "دانلود · " + Strings::Fa(mb) + " مگ", TextStyle::Caption, "primary", 700)
            ->rectTransform()
            .name = "State";
    }
    UiKit::TapArea(card, [this, c] { OnCharacterTapped(c); });
}

// The character is taken by value because the task outlives the call that starts it, and
// CharacterThumb gets a reference to this copy.
engine::Task<void> ConversationScreen::ShowThumb(engine::WeakRef<RectTransform> circle,
                                                 engine::WeakRef<RectTransform> initial, TutorCharacter c) {
    engine::SpritePtr sprite;
    try {
        sprite = co_await app.CharacterThumb(c);
    } catch (const std::exception&) {
        // The initial letter stays; the manager has logged why.
        co_return;
    }
    if (!sprite || !circle) co_return;
    circle->AddComponent<engine::RectMask>();
    engine::Image* thumb = UiKit::Img(circle.Get(), sprite, "text", "Thumb");
    // White replaces the "text" colour given to Img, so the picture is not tinted.
    thumb->color = engine::Color{1, 1, 1, 1};
    thumb->preserveAspect = false;
    thumb->raycastTarget = false;
    // The thumbnail leaves the parent's layout, so that the Stretch below decides its rectangle.
    UiKit::Size(&thumb->rectTransform())->GetComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    UiKit::Stretch(&thumb->rectTransform());
    if (initial) initial->SetActive(false);
}

// Acts on the copy made when the card was drawn. An unlocked character goes to InstallAndUse
// whether or not it is installed, since that step skips a download that is not needed.
void ConversationScreen::OnCharacterTapped(const TutorCharacter& c) {
    if (c.id == app.CurrentCharacter()) {
        CloseCharacterSheet();
    } else if (c.unlocked) {
        Keep(InstallAndUse(c));
    } else {
        ShowUnlockConfirm(c);
    }
}

void ConversationScreen::ShowUnlockConfirm(const TutorCharacter& c) {
    if (charBody == nullptr) return;
    const int m = app.Minutes();
    const int p = c.price_minutes;
    UiKit::Clear(charBody);
    UiKit::Label(charBody, "باز کردن " + c.name, TextStyle::Heading, "text", 0, TextAnchor::UpperCenter);
    UiKit::Label(charBody, c.tagline, TextStyle::Body, "text2", 0, TextAnchor::UpperCenter);
    // A balance equal to the price is enough: with a price of 30, 30 minutes bring the offer and
    // 29 the shortfall text with the shop button.
    if (m < p) {
        UiKit::Label(charBody,
                     "برای باز کردن این کاراکتر " + Strings::Fa(p) + " دقیقه اعتبار لازم است و تو " +
                         Strings::Fa(m) + " دقیقه داری.",
                     TextStyle::Body, "warningFg", 0, TextAnchor::UpperCenter)
            ->rectTransform()
            .name = "Shortfall";
        UiKit::PrimaryButton(charBody, Strings::T("credits.buy"),
                             [this] {
                                 CloseCharacterSheet();
                                 app.OpenShop();
                             })
            ->rectTransform()
            .name = "Buy";
    } else {
        UiKit::Label(
            charBody,
            "با " + Strings::Fa(p) + " دقیقه از اعتبارت (" + Strings::Fa(m) +
                " دقیقه داری) این کاراکتر برای همیشه باز می‌شود.",
            TextStyle::Body, "text", 0, TextAnchor::UpperCenter)
            ->rectTransform()
            .name = "Offer";
        UiKit::PrimaryButton(charBody, "باز کن و دانلود", [this, c] { Keep(UnlockAndInstall(c)); })
            ->rectTransform()
            .name = "Unlock";
    }
    UiKit::OutlineButton(charBody, "برگشت", [this] { BuildCharacterList(std::nullopt); })
        ->rectTransform()
        .name = "Back";
}

// The character is held by value in the coroutine, which meets UnlockCharacter's condition that it
// outlive the task. The unlock runs on the app's lifetime rather than the sheet's, so closing the
// sheet does not cancel a purchase under way.
engine::Task<void> ConversationScreen::UnlockAndInstall(TutorCharacter c) {
    const engine::CancellationToken alive = life.Token();
    const engine::WeakRef<RectTransform> body = charBody;
    // The handlers only record the message. The sheet is then checked once for success and failure
    // alike before anything is drawn.
    std::optional<std::string> note;
    try {
        co_await app.UnlockCharacter(c, app.Lifetime());
    } catch (const engine::OperationCanceled&) {
        throw;
    } catch (const InsufficientCreditsException&) {
        // This can happen although the confirmation compared the minutes, because the balance may
        // have changed since it was drawn.
        note = "اعتبار کافی نیست";
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("unlock: ") + e.what());
        note = "باز کردن انجام نشد؛ دوباره امتحان کن";
    }
    // With the sheet closed the unlock stands, but no download is started.
    if (!SheetShows(alive, body)) co_return;
    if (note) {
        BuildCharacterList(note);
        co_return;
    }
    co_await InstallAndUse(c);
}

// Reached from a tap on an unlocked card or straight after an unlock. The views follow each other
// in the same body: download progress if needed, then the loading lane, then either the closed
// sheet or the list with a note.
engine::Task<void> ConversationScreen::InstallAndUse(TutorCharacter c) {
    const engine::CancellationToken alive = life.Token();
    engine::WeakRef<RectTransform> body = charBody;
    if (!SheetShows(alive, body)) co_return;
    if (!app.CharacterInstalled(c)) {
        DownloadView view = ShowDownloadProgress("در حال دانلود " + c.name);
        try {
            // Unlike the unlock, the download runs on the token of its own progress view.
            // Cancelling it ends the sequence without a message, while a failure returns to the
            // list with a note if the sheet is still open.
            co_await app.DownloadCharacter(c, view.progress, view.ct);
        } catch (const engine::OperationCanceled&) {
            co_return;
        } catch (const std::exception& e) {
            engine::Log::Warning(std::string("character download: ") + e.what());
            if (SheetShows(alive, body)) BuildCharacterList("دانلود کامل نشد؛ دوباره امتحان کن");
            co_return;
        }
        // Closed meanwhile: the file stays installed, nothing is loaded.
        if (!SheetShows(alive, body)) co_return;
        downloadCts.reset();
    }

    UiKit::Clear(charBody);
    UiKit::Label(charBody, "در حال بارگذاری " + c.name + "…", TextStyle::Heading, "text", 0,
                 TextAnchor::UpperCenter);
    UiKit::Label(charBody, "چند لحظه صبر کن", TextStyle::Body, "text2", 0, TextAnchor::UpperCenter);
    RectTransform* lane = UiKit::Box(charBody, "lineStrong", 4, std::nullopt, "Lane", false);
    UiKit::Size(lane, 8);
    RectTransform* runner = UiKit::Box(lane, "primary", 4, std::nullopt, "Runner", false);
    runner->SetAnchors({0, 0}, {0.3f, 1});
    runner->SetOffsetMin({0, 0});
    runner->SetOffsetMax({0, 0});
    // The loop below goes on after the sheet is closed, so it must be able to notice that the
    // runner is gone.
    const engine::WeakRef<RectTransform> runnerRef = runner;

    // The loading view gets drawn before the import takes the frame.
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    // A load already running is not cancelled by closing the sheet; its result is then ignored.
    engine::Task<bool> load = app.UseCharacter(c, app.Lifetime());
    // The load is polled rather than awaited so that the runner can move once per frame. When the
    // sheet is gone the loop keeps waiting without drawing, because the load refers to the
    // character held in this coroutine.
    while (!load.IsDone()) {
        if (!alive.IsCancellationRequested() && runnerRef) {
            // The runner goes back and forth: r climbs from 0 to 1.4 and starts over, about every
            // 1.56 seconds, and x rises from 0 to 0.7 and falls back. At r = 0.35 and at r = 1.05
            // x is 0.35. The runner is 0.3 wide, so its right edge reaches 1 at most and stays in
            // the lane.
            const double r = std::fmod(0.9 * engine::Time::Realtime(), 1.4);
            const auto x = static_cast<float>(0.7 - std::abs(r - 0.7));
            runnerRef->SetAnchors({x, 0}, {x + 0.3f, 1});
        }
        co_await engine::NextFrame();
    }
    // The load is done by now, so this only collects its result, or passes on the exception it
    // ended with.
    const bool shown = co_await load;
    if (!SheetShows(alive, body)) co_return;
    if (shown) {
        RefreshTutorName();
        CloseCharacterSheet();
    } else {
        BuildCharacterList("این کاراکتر بارگذاری نشد");
    }
}

}  // namespace tutor
