// velunora-tool ui-gallery --theme dark|light|kids [--screenshot FILE]: every builder of the UI kit on one
// screen in one theme — labels in every style and weight, buttons, icon buttons, chips, badges, tiles,
// circles, icons, boxes, dividers, inputs, a flow layout of English words and a scroll list. With
// --screenshot it renders headless, saves the PNG and exits.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/host/HostApp.h"
#include "engine/host/HostOptions.h"
#include "engine/host/SdlHost.h"
#include "engine/io/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiSystem.h"
#include "tools/velunora-tool/Command.h"
#include "ui/FlowLayout.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace {

using engine::RectTransform;
using engine::TextAnchor;
using tutor::TextStyle;
using tutor::Theme;
using tutor::UiKit;

// Builds one tall screen with a sample of the UI kit's parts and shows it in a chosen theme, in a
// window or as a saved picture. Run checks the options and starts the host; GalleryApp loads the
// theme and then calls BuildGallery, whose section functions each append their nodes to the same
// vertical stack, so the order of calls is the order on screen. The theme must be loaded before
// any section is built, because colours and radii are read from it while building. Nothing on the
// screen is connected to an action.
const char* ThemeNameFa(const std::string& theme) {
    if (theme == "light") return "روشن";
    if (theme == "kids") return "کودک";
    // Everything but light and kids ends up here. Run lets only three names through, so in
    // practice this is dark.
    return "تیره";
}

// A right-to-left row that takes its children's heights.
RectTransform* Row(RectTransform* parent, float spacing, const char* name = "Row") {
    RectTransform* row = UiKit::Obj(name, parent);
    UiKit::HStack(row, spacing, true, TextAnchor::MiddleRight);
    return row;
}

void Section(RectTransform* parent, const char* title) {
    UiKit::Label(parent, title, TextStyle::Caption, "text2", 700);
}

void Header(RectTransform* screen, const std::string& theme) {
    RectTransform* row = Row(screen, 12, "Header");
    // The logo is optional: if the sprite cannot be loaded, the header consists of the two text
    // lines alone.
    if (engine::SpritePtr logo = engine::Resources::TryLoadSprite("Brand/velunora-logo")) {
        engine::Image* image = UiKit::Img(row, logo, "text", "Logo");
        image->color = engine::Color::White();  // the logo keeps its own colours
        image->preserveAspect = true;
        // Height and width are both 44, and -1 leaves a value unset. Together with preserveAspect
        // the logo fits in that square undistorted.
        UiKit::Size(image, 44, -1, 44);
    }
    RectTransform* texts = UiKit::Obj("Texts", row);
    UiKit::VStack(texts, 0);
    // The flexible width gives the text column all the room beside the logo, so the labels have a
    // real width to wrap in.
    UiKit::Size(texts, -1, -1, -1, 1);
    UiKit::Label(texts, "گالری رابط کاربری ولونورا", TextStyle::Heading);
    // Shows the theme's Persian name and the raw option value side by side, so a saved picture
    // tells which --theme produced it.
    UiKit::Label(texts, std::string("پوسته‌ی ") + ThemeNameFa(theme) + " · " + theme,
                 TextStyle::Caption, "text2");
}

void Labels(RectTransform* screen) {
    Section(screen, "متن‌ها");
    UiKit::Label(screen, "سلام! بیا انگلیسی حرف بزنیم", TextStyle::Title);
    UiKit::Label(screen, "واژه‌های امروز", TextStyle::Heading);
    // Mixes Persian with Latin digits and English words on purpose of layout: the sentence is long
    // enough to wrap, so both the word order and the line breaks can be seen.
    UiKit::Label(
        screen,
        "امروز 12 واژه‌ی تازه یاد گرفتی؛ مثلاً coffee و airport. فردا دوباره مرورشان "
        "می‌کنیم.",
        TextStyle::Body);
    UiKit::Label(screen, "آخرین تمرین: دیروز، ۲۵ دقیقه با Vela", TextStyle::Caption, "text2");
    RectTransform* weights = Row(screen, 10, "Weights");
    // One label for each weight, with the number as its own caption. NoWrap keeps each on a single
    // line, since five labels share the row and none has a set width.
    for (int w : {400, 500, 600, 700, 800}) {
        UiKit::Label(weights, "وزن " + tutor::Strings::Fa(w), TextStyle::Body, "accentFg", w)->NoWrap = true;
    }
}

void Buttons(RectTransform* screen) {
    Section(screen, "دکمه‌ها");
    // The null callbacks here and below mean that the buttons are there to be looked at; pressing
    // them runs nothing.
    UiKit::PrimaryButton(screen, "شروع گفتگو", nullptr);
    RectTransform* pair = Row(screen, 10, "Pair");
    auto* later = UiKit::OutlineButton(pair, "بعداً", nullptr);
    // Both buttons of the pair get a flexible width of 1, so they split the row evenly whatever
    // the length of their captions.
    UiKit::Size(&later->rectTransform(), -1, -1, -1, 1);
    auto* back = UiKit::PrimaryButton(pair, "بازگشت", nullptr, "surface2", "text", false);
    UiKit::Size(&back->rectTransform(), -1, -1, -1, 1);
    RectTransform* icons = Row(screen, 10, "IconButtons");
    UiKit::IconButton(icons, "ic_mic", nullptr, 48, "primary", "onPrimary");
    UiKit::IconButton(icons, "ic_keyboard", nullptr);
    UiKit::IconButton(icons, "ic_volume", nullptr, 48, "surface", "text2", "line");
    UiKit::IconButton(icons, "ic_send", nullptr, 48, "primarySoft", "primary");
    // Passing no fill colour leaves only the border and the icon, in contrast to the filled
    // buttons before it.
    UiKit::IconButton(icons, "ic_close", nullptr, 40, std::nullopt, "text2", "lineStrong", 20);
}

void ChipsAndBadges(RectTransform* screen) {
    Section(screen, "برچسب‌ها و نشان‌ها");
    RectTransform* row = Row(screen, 8, "Chips");
    UiKit::Chip(row, "آماده", "surface", "text", std::nullopt, std::nullopt, "primary");
    UiKit::Chip(row, "۲۵ دقیقه", "warningSoft", "warningFg", "ic_coins");
    UiKit::Chip(row, "آهسته‌تر", std::nullopt, "text2", "ic_replay_slow", std::nullopt, std::nullopt,
                "line", 36);
    RectTransform* badges = Row(screen, 8, "Badges");
    UiKit::Badge(badges, "۱۲");
    UiKit::Badge(badges, "۳");
    UiKit::Badge(badges, "جدید", "primary", "onPrimary", 24);
    UiKit::Badge(badges, "پیشنهاد ما", "accentSoft", "accentFg", 24);
}

void Graphics(RectTransform* screen) {
    Section(screen, "کاشی‌ها، دایره‌ها و نماد‌ها");
    RectTransform* tiles = Row(screen, 10, "Tiles");
    UiKit::Size(tiles, 48);  // the vertical divider stretches to the row, and the row stays this tall
    UiKit::Tile(tiles, "ic_words", "primarySoft", "text");
    UiKit::Tile(tiles, "ic_sparkles", "accentSoft", "accentFg");
    UiKit::Tile(tiles, "ic_coffee", "surface2", "text", 44, 22);
    UiKit::Divider(tiles, true);
    RectTransform* ring = UiKit::Circle(tiles, "primary", 48, "onPrimary");
    // Places the icon at the middle of the ring, given as fractions of its size. An icon of 24 in
    // a circle of 48 leaves 12 on each side.
    UiKit::Pin(&UiKit::Icon(ring, "ic_mic", 24, "onPrimary")->rectTransform(), 0.5f, 0.5f, 24, 24);
    // The same builder without content makes plain dots, here at 20 and 10 units.
    UiKit::Circle(tiles, "accent", 20);
    UiKit::Circle(tiles, "warning", 10);

    RectTransform* icons = Row(screen, 12, "Icons");
    // Each icon is paired with a theme colour name, so the row shows the text, accent, primary and
    // warning colours on thin shapes as well.
    const std::pair<const char*, const char*> shown[] = {
        {"ic_home", "text"},        {"ic_profile", "text"},      {"ic_shop", "text"},
        {"ic_star_fill", "accent"}, {"ic_flame", "accentFg"},    {"ic_map_pin", "text2"},
        {"ic_plane", "text2"},      {"ic_stethoscope", "text2"}, {"ic_check", "primary"},
        {"ic_info", "warningFg"},   {"ic_cc", "text2"},          {"ic_chevron_forward", "text2"},
    };
    for (auto [icon, color] : shown)
        UiKit::Icon(icons, icon, 20, color);
}

void Boxes(RectTransform* screen) {
    Section(screen, "کادر‌ها");
    RectTransform* row = Row(screen, 10, "Boxes");
    // The radius comes from the loaded theme and not from a constant, so the corners follow the
    // theme. The cast is there because the builder takes a float.
    RectTransform* card = UiKit::Box(row, "surface", static_cast<float>(Theme::Radius().md), "line", "Card");
    // The stack makes the box fit its label plus the padding; a box alone has no content to take a
    // size from.
    UiKit::HStack(card, 0, true, TextAnchor::MiddleCenter, UiKit::Pad(12, 10));
    UiKit::Label(card, "کارت با حاشیه", TextStyle::Body)->NoWrap = true;
    // Uses the form with four separate radii, alternating 4 and 18, to show that corners need not
    // match.
    RectTransform* leaf = UiKit::Box(row, "primarySoft", 4, 18, 4, 18, std::nullopt, "Leaf");
    UiKit::HStack(leaf, 0, true, TextAnchor::MiddleCenter, UiKit::Pad(12, 10));
    UiKit::Label(leaf, "گوشه‌های نابرابر", TextStyle::Body, "primary", 600)->NoWrap = true;
    RectTransform* warn =
        UiKit::Box(screen, "warningSoft", static_cast<float>(Theme::Radius().md), std::nullopt, "Warn");
    UiKit::HStack(warn, 8, true, TextAnchor::MiddleRight, UiKit::Pad(12, 10));
    UiKit::Icon(warn, "ic_info", 18, "warningFg");
    // A label in a row takes the room left; otherwise it would keep the width of its first wrap.
    UiKit::Size(
        UiKit::Label(warn, "اعتبارت تمام شد؛ برای ادامه یک بسته بخر.", TextStyle::Caption, "warningFg", 600),
        -1, -1, -1, 1);
    UiKit::Divider(screen);
}

void Inputs(RectTransform* screen) {
    Section(screen, "ورودی‌ها");
    RectTransform* row = Row(screen, 10, "Inputs");
    // This field stays empty so that its placeholder shows; the next one gets text, so both looks
    // of an input are on screen at once.
    auto* phone = UiKit::Input(row, "شماره‌ی موبایل", engine::ContentType::Phone);
    // Both inputs take a flexible width of 1 and so share the row equally.
    UiKit::Size(&phone->rectTransform(), -1, -1, -1, 1);
    auto* typed = UiKit::Input(row, "پیامت را بنویس", engine::ContentType::Standard, "primary");
    typed->SetText("Hello Vela!");
    UiKit::Size(&typed->rectTransform(), -1, -1, -1, 1);
}

void Flow(RectTransform* screen) {
    Section(screen, "چیدمان روان (واژه‌های انگلیسی)");
    RectTransform* box =
        UiKit::Box(screen, "surface", static_cast<float>(Theme::Radius().lg), std::nullopt, "Bubble");
    // Places the words one after another and starts a new line when the next does not fit, which a
    // plain horizontal stack would not do.
    auto* flow = box->AddComponent<tutor::FlowLayout>();
    flow->SetPadding(UiKit::Pad(10));
    flow->SetHSpacing(6);
    flow->SetVSpacing(6);
    const char* words[] = {"Could", "I",  "have", "a",    "cup",  "of",  "coffee,", "please?", "I'd",
                           "like",  "it", "with", "warm", "milk", "and", "no",      "sugar."};
    for (const char* word : words) {
        // The comma belongs to the word in the list and must be part of the comparison. The
        // conversion to std::string makes it compare the text; two char pointers would compare
        // addresses.
        const bool picked = std::string(word) == "coffee,";
        RectTransform* chip = UiKit::Box(box, picked ? "primarySoft" : "surface2", 8, std::nullopt, "Word");
        // The false makes this stack run left to right, as the word is English; the rows elsewhere
        // pass true for right to left.
        UiKit::HStack(chip, 0, false, TextAnchor::MiddleCenter, UiKit::Pad(8, 3));
        UiKit::Label(chip, word, TextStyle::Body, picked ? "primary" : "text", picked ? 700 : 0)->NoWrap =
            true;
    }
}

void List(RectTransform* screen) {
    Section(screen, "فهرست پیمایشی");
    RectTransform* frame =
        UiKit::Box(screen, "surface", static_cast<float>(Theme::Radius().lg), std::nullopt, "List");
    // The second value is the flexible height. No other section asks for one, so the list takes
    // the height left below them and scrolls whatever does not fit.
    UiKit::Size(frame, -1, 1);
    UiKit::VStack(frame, 0, UiKit::Pad(2));
    engine::ScrollRect* scroll = nullptr;
    // Rows must be added to the returned content node. Added to the frame, they would sit beside
    // the scroll area and not move with it.
    RectTransform* content = UiKit::ScrollList(frame, &scroll, 0, UiKit::Pad(14, 4));
    const std::pair<const char*, const char*> words[] = {
        {"قهوه", "coffee"},      {"بلیت", "ticket"},      {"فرودگاه", "airport"}, {"پزشک", "doctor"},
        {"کتابخانه", "library"}, {"صبحانه", "breakfast"}, {"ایستگاه", "station"}, {"همسایه", "neighbour"},
    };
    for (std::size_t i = 0; i < std::size(words); ++i) {
        // Skipping the first row puts dividers between rows only: eight words get seven dividers.
        if (i > 0) UiKit::Divider(content);
        RectTransform* row = Row(content, 10, "Word");
        // A fixed height makes every row equal, whatever the text or icon in it needs.
        UiKit::Size(row, 40);
        auto* meaning =
            UiKit::Label(row, words[i].first, TextStyle::Body, "text", 600, TextAnchor::MiddleLeft);
        // The meaning takes the free width, which pushes the English word and the chevron to the
        // other end and lines them up from row to row.
        UiKit::Size(meaning, -1, -1, -1, 1);
        UiKit::Label(row, words[i].second, TextStyle::Caption, "text2", 0, TextAnchor::MiddleLeft)->NoWrap =
            true;
        UiKit::Icon(row, "ic_chevron_forward", 18, "text2");
    }
}

// Adds the sections to a single stretched stack. The list comes last because it fills the
// remaining height; a new section belongs before it if it is to appear above the list.
void BuildGallery(engine::UiSystem& ui, const std::string& theme) {
    RectTransform* canvas = &ui.CreateCanvas("Canvas")->rectTransform();
    RectTransform* screen = UiKit::Obj("Gallery", canvas);
    UiKit::Stretch(screen);
    UiKit::VStack(screen, 8, UiKit::Pad(16, 14));
    Header(screen, theme);
    Labels(screen);
    Buttons(screen);
    ChipsAndBadges(screen);
    Graphics(screen);
    Boxes(screen);
    Inputs(screen);
    Flow(screen);
    List(screen);
}

// Holds the host by reference, so the host must be created first and destroyed last, as Run does.
// The host loop calls Start to build the screen and Update for the frames after it.
class GalleryApp : public engine::HostApp {
  public:
    GalleryApp(engine::SdlHost& host, std::string theme, std::string screenshot)
        : host(host), theme(std::move(theme)), screenshot(std::move(screenshot)) {}

    void Start() override {
        // Has to precede the other two lines: the background colour and all the builders look
        // their colours up in the loaded theme.
        Theme::Load(theme);
        host.SetBackgroundColor(Theme::C("bg"));
        BuildGallery(host.Ui(), theme);
    }
    // A few frames let labels that were laid out at their first width settle at their final one.
    void Update() override {
        // Without a path the gallery simply stays open. With one, the counter reaches 1 to 4 on
        // the first four updates, which return here, and the fifth saves the picture and quits.
        if (screenshot.empty() || ++frame < 5) return;
        host.Screenshot(screenshot);
        std::printf("%s\n", screenshot.c_str());
        host.Quit(0);
    }

  private:
    engine::SdlHost& host;
    std::string theme;
    std::string screenshot;
    int frame = 0;
};

int Run(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    engine::HostOptions options;
    try {
        options = engine::HostOptions::Parse(args, &rest);
    } catch (const std::invalid_argument& e) {
        throw tool::UsageError(e.what());
    }
    // Looks through the full argument list and not through rest, because --size is an option that
    // HostOptions reads itself.
    bool sized = false;
    for (const std::string& a : args)
        sized |= a == "--size";
    // The large default applies only when no size was asked for; an explicit --size is kept even
    // if some sections then do not fit.
    if (!sized) {
        // Twice the reference width, and tall enough for every section: a canvas of 360 × 1200 units.
        options.width = 720;
        options.height = 2400;
    }
    std::string theme = "dark", screenshot;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A --theme or --screenshot at the very end has no value to take, so it drops to the last
        // branch and is reported as unknown.
        if (rest[i] == "--theme" && i + 1 < rest.size()) {
            theme = rest[++i];
        } else if (rest[i] == "--screenshot" && i + 1 < rest.size()) {
            screenshot = rest[++i];
        } else {
            throw tool::UsageError("unknown argument " + rest[i]);
        }
    }
    // Checked before the host is created, so a mistyped theme gives a usage error without a window
    // opening first. A new theme needs its name here and in ThemeNameFa.
    if (theme != "dark" && theme != "light" && theme != "kids") {
        throw tool::UsageError("--theme is dark, light or kids, not \"" + theme + "\"");
    }
    // Asking for a picture implies offscreen rendering, even if --offscreen was not given.
    if (!screenshot.empty()) options.offscreen = true;
    engine::SdlHost host(options);
    GalleryApp app(host, theme, screenshot);
    return host.Run(app);
}

const tool::Registration registration{
    "ui-gallery", "[--theme dark|light|kids] [--screenshot FILE] [--size WxH]",
    "every UI kit builder on one screen in a theme (--screenshot renders headless, saves the PNG and exits)",
    Run};

}  // namespace
