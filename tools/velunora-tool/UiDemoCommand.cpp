// velunora-tool ui-demo: a demonstration screen on the desktop host (cards, buttons, an input field, a
// scrolling list, Persian and English text), in a window or headless, optionally saved as a PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/host/HostApp.h"
#include "engine/host/HostOptions.h"
#include "engine/host/SdlHost.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "tools/velunora-tool/Command.h"
#include "ui/FontAdvances.h"
#include "ui/Fonts.h"
#include "ui/Persian.h"
#include "ui/Sprites.h"
#include "ui/Theme.h"

namespace {

using namespace engine;
using tutor::Fonts;
using tutor::Persian;
using tutor::Sprites;
using tutor::Theme;

// The words of the scrolling list: English and the Persian meaning.
const std::vector<std::pair<const char*, const char*>> Words = {
    {"coffee", "قهوه"},      {"ticket", "بلیت"},     {"doctor", "پزشک"},
    {"airport", "فرودگاه"},  {"receipt", "رسید"},    {"umbrella", "چتر"},
    {"library", "کتابخانه"}, {"weather", "هوا"},     {"breakfast", "صبحانه"},
    {"neighbour", "همسایه"}, {"journey", "سفر"},     {"appointment", "قرار ملاقات"},
    {"kitchen", "آشپزخانه"}, {"station", "ایستگاه"}, {"pharmacy", "داروخانه"},
};

// Anchors the node to its parent's corners with no margins, so it follows the parent's size. It
// resets both offsets, so a caller that wants an inset must set it after this call.
void Stretch(RectTransform& node) {
    node.SetAnchors({0, 0}, {1, 1});
    node.SetOffsetMin({0, 0});
    node.SetOffsetMax({0, 0});
}

// Gives the node a rounded background in a theme colour. The colour is looked up at the time of
// the call, so the theme has to be loaded before anything is built.
Image* Box(RectTransform& node, const char* token, float radius) {
    auto* image = node.AddComponent<Image>();
    // The key is made from the same radius as the sprite, once for each corner. If the two were
    // changed separately, the key would no longer describe the shape.
    image->SetSprite(Sprites::Fill(radius), Sprites::Key("f", radius, radius, radius, radius, 0));
    // Slicing keeps the corners at their radius while the middle stretches, so one small sprite
    // serves boxes of different sizes.
    image->SetType(ImageType::Sliced);
    image->color = Theme::C(token);
    return image;
}

// A label; Persian is shaped, put in visual order and broken into lines here, as the app's labels do.
Text* Label(RectTransform& parent, std::string name, const std::string& text, int weight, float size,
            const char* token, float width = 0) {
    RectTransform* node = parent.AddChild(std::move(name));
    auto* label = node->AddComponent<Text>();
    FontPtr font = Fonts::Weight(weight);
    label->SetFont(font);
    label->SetFontSize(size);
    label->color = Theme::C(token);
    if (Persian::ContainsRtl(text)) {
        label->alignment = TextAnchor::UpperRight;
        // Line breaks for Persian are already in the string. Wrapping it again after it was put in
        // visual order would break lines at the wrong end of the sentence.
        label->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
        // A width of 0 means that the caller knows none, and the text stays on one line; so it
        // does without a font, since there is nothing to measure with. Otherwise lines are broken
        // at 96 percent of the width: 328 units give 314.88, which leaves a small margin.
        label->SetText(width > 0 && font
                           ? Persian::Layout(text, tutor::FontAdvances(*font, size), width * 0.96f)
                           : Persian::ToVisual(text));
    } else {
        label->SetText(text);
    }
    return label;
}

// Builds the background, the size hints and a centred caption on one node. No click handler is
// attached; the button is returned for a caller that wants to add one.
Button* ButtonNode(RectTransform& parent, std::string name, const std::string& caption, const char* fill,
                   const char* ink) {
    RectTransform* node = parent.AddChild(std::move(name));
    Box(*node, fill, 12);
    auto* layout = node->AddComponent<LayoutElement>();
    layout->SetPreferredHeight(44);
    // Equal flexible widths make the buttons of a row share its spare width evenly.
    layout->SetFlexibleWidth(1);
    auto* button = node->AddComponent<Button>();
    Text* text = Label(*node, "Label", caption, 700, 16, ink);
    // Set after Label returns, because Label aligns Persian captions to the upper right. The
    // centring works on the whole button since the caption is then stretched over it.
    text->alignment = TextAnchor::MiddleCenter;
    Stretch(text->rectTransform());
    return button;
}

// Builds the screen from top to bottom, as the vertical stack places children in the order they
// are added. The theme must be loaded first, and the layout is forced at the end so that the list
// can be scrolled.
void BuildScreen(UiSystem& ui) {
    Canvas* canvas = ui.CreateCanvas("Canvas");
    RectTransform* screen = canvas->rectTransform().AddChild("Demo");
    Stretch(*screen);
    screen->AddComponent<Image>()->color = Theme::C("bg");
    auto* stack = screen->AddComponent<VerticalLayoutGroup>();
    stack->SetPadding({16, 16, 24, 16});
    stack->SetSpacing(12);
    // Children keep their preferred heights instead of being spread over the screen, which leaves
    // the spare height to the word list.
    stack->SetChildForceExpandHeight(false);
    // The width available for text: 360 units less the padding of 16 on either side, so 328.
    // Inside the card another 32 goes, which leaves 296. Change it together with the paddings, or
    // Persian lines will break at the wrong width.
    const float inner = 360 - 32;

    Label(*screen, "Title", "Velunora", 800, 26, "text");
    Label(*screen, "Greeting", "سلام! امروز چه چیزی تمرین کنیم؟", 500, 17, "text2", inner);

    // A card with a heading, a Persian body and two buttons side by side.
    RectTransform* card = screen->AddChild("Card");
    Box(*card, "surface", 20);
    auto* cardStack = card->AddComponent<VerticalLayoutGroup>();
    cardStack->SetPadding({16, 16, 16, 16});
    cardStack->SetSpacing(8);
    cardStack->SetChildForceExpandHeight(false);
    Label(*card, "Heading", "Free conversation", 700, 18, "text");
    Label(*card, "Body",
          "با ولا درباره‌ی هر موضوعی که دوست داری به انگلیسی حرف بزن؛ اشتباه‌هایت را "
          "آرام "
          "اصلاح "
          "می‌کند.",
          400, 15, "text2", inner - 32);
    RectTransform* row = card->AddChild("Buttons");
    auto* rowLayout = row->AddComponent<HorizontalLayoutGroup>();
    rowLayout->SetSpacing(8);
    rowLayout->SetChildForceExpandHeight(false);
    ButtonNode(*row, "Start", "شروع گفتگو", "primary", "onPrimary");
    ButtonNode(*row, "Later", "Later", "surface2", "text");

    // A single-line input with text already typed.
    RectTransform* inputNode = screen->AddChild("Input");
    Box(*inputNode, "surface2", 12);
    inputNode->AddComponent<LayoutElement>()->SetPreferredHeight(48);
    auto* input = inputNode->AddComponent<InputField>();
    Text* placeholder = Label(*inputNode, "Placeholder", "Type a message…", 400, 15, "text2");
    Text* typed = Label(*inputNode, "Text", "", 400, 15, "text");
    // Both labels cover the same area, so typed text appears exactly where the placeholder was.
    for (Text* t : {placeholder, typed}) {
        Stretch(t->rectTransform());
        // The insets follow Stretch, which would otherwise reset them. The right one is negative
        // because the offset is measured from the right anchor, so -14 moves that edge inwards.
        t->rectTransform().SetOffsetMin({14, 0});
        t->rectTransform().SetOffsetMax({-14, 0});
        t->alignment = TextAnchor::MiddleLeft;
    }
    input->SetTextComponent(typed);
    input->SetPlaceholder(placeholder);
    // Comes after the two labels are connected, so the input already has a text component to show
    // this in.
    input->SetText("Hello Vela, I'd like a coffee, please.");

    // A list of words taller than its viewport, masked and scrolled part of the way down.
    Label(*screen, "ListTitle", "واژه‌های امروز", 700, 18, "text", inner);
    RectTransform* list = screen->AddChild("Words");
    Box(*list, "surface", 20);
    // This is the only child of the screen stack given flexible height, so it takes what the
    // title, card and input leave over.
    list->AddComponent<LayoutElement>()->SetFlexibleHeight(1);
    // Clips the words to the list's rectangle; without it the rows beyond the edge would be drawn
    // over the rest of the screen.
    list->AddComponent<RectMask>();
    auto* scroll = list->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    RectTransform* content = list->AddChild("Content");
    // Anchors the content to the top edge at full width. With the pivot at the top as well, a
    // growing height extends downwards and the first word stays at the top.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetOffsetMin({0, 0});
    content->SetOffsetMax({0, 0});
    auto* contentStack = content->AddComponent<VerticalLayoutGroup>();
    contentStack->SetPadding({10, 10, 10, 10});
    contentStack->SetSpacing(6);
    contentStack->SetChildForceExpandHeight(false);
    // Both vertical anchors are at the top and the offsets are zero, so the content has no height
    // of its own. The fitter gives it the height of its rows, which is what makes it scrollable.
    content->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    scroll->SetContent(content);
    for (std::size_t i = 0; i < Words.size(); ++i) {
        RectTransform* item = content->AddChild("Word" + std::to_string(i));
        Box(*item, i % 2 == 0 ? "surface2" : "primarySoft", 12);
        auto* itemRow = item->AddComponent<HorizontalLayoutGroup>();
        itemRow->SetPadding({12, 12, 8, 8});
        itemRow->SetChildForceExpandHeight(false);
        Label(*item, "English", Words[i].first, 600, 16, "text")->alignment = TextAnchor::MiddleLeft;
        Text* meaning = Label(*item, "Persian", Words[i].second, 400, 16, "accentFg");
        meaning->alignment = TextAnchor::MiddleRight;
        // The meaning takes the width left beside the English word, so its right alignment puts it
        // at the row's far edge.
        meaning->rectTransform().AddComponent<LayoutElement>()->SetFlexibleWidth(1);
    }
    // Sizes must be settled first: the scroll position is a fraction of the range between content
    // and viewport, and that range is not known before a layout.
    ui.ForceLayout();
    scroll->SetVerticalNormalizedPosition(0.6f);
}

class DemoApp : public HostApp {
  public:
    // Keeps a reference to the host, so the host must outlive the app; Run declares them in that
    // order.
    DemoApp(SdlHost& host, std::string screenshot, int frames)
        : host(host), screenshot(std::move(screenshot)), frames(frames) {}

    void Start() override {
        // Must come first, since the background colour and every box and label below read the
        // theme while they are built.
        Theme::Load("dark");
        host.SetBackgroundColor(Theme::C("bg"));
        BuildScreen(host.Ui());
    }
    void Update() override {
        // Without a screenshot path the frames are not even counted and the screen stays open.
        // With the default of 3, the first two updates return here and the third saves the picture
        // and quits.
        if (screenshot.empty() || ++frame < frames) return;
        host.Screenshot(screenshot);
        std::printf("%s\n", screenshot.c_str());
        host.Quit(0);
    }

  private:
    SdlHost& host;
    std::string screenshot;
    int frames;
    int frame = 0;
};

int Run(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    HostOptions options;
    try {
        options = HostOptions::Parse(args, &rest);
    } catch (const std::invalid_argument& e) {
        throw tool::UsageError(e.what());
    }
    std::string screenshot;
    int frames = 3;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An option that comes last, with no value after it, fails this test and is reported as an
        // unknown argument.
        if (rest[i] == "--screenshot" && i + 1 < rest.size()) {
            screenshot = rest[++i];
        } else if (rest[i] == "--frames" && i + 1 < rest.size()) {
            // atoi gives 0 for text that is not a number, and the lower bound turns that and
            // negative counts into 1.
            frames = std::max(1, std::atoi(rest[++i].c_str()));
        } else {
            throw tool::UsageError("unknown argument " + rest[i]);
        }
    }
    SdlHost host(options);
    DemoApp app(host, screenshot, frames);
    return host.Run(app);
}

const tool::Registration registration{
    "ui-demo",
    "[--offscreen] [--size WxH] [--safe-area T,B] [--ui-script FILE] [--screenshot FILE [--frames N]]",
    "show the UI demonstration screen (headless with --offscreen; --screenshot saves it and exits)", Run};

}  // namespace
