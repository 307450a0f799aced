/*
 * Builds a bottom bar whose upper strip holds the tabs and whose lower part stays empty as a
 * margin. The constructor creates the widgets and stores them by tab index; Select then recolours
 * them in place. A tap only reports its tab and does not move the highlight, so the owner has to
 * call Select. The callbacks capture this object, which must stay at its address while the widgets
 * live.
 */
#include "screens/NavBar.h"

#include <algorithm>
#include <string_view>

#include "engine/ui/Image.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "ui/PersianLabel.h"
#include "ui/Strings.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

using engine::RectTransform;
using engine::TextAnchor;

namespace {

struct TabLook {
    Tab tab;
    std::string_view icon;
    std::string_view label;  // string-table key
};

// The index here is also the index into icons, labels and bars, and the order in which tabs are
// added to the row.
constexpr TabLook kTabs[NavBar::TabCount] = {
    {Tab::Home, "ic_home", "nav.home"},
    {Tab::Words, "ic_words", "nav.words"},
    {Tab::Shop, "ic_shop", "nav.shop"},
    {Tab::Profile, "ic_profile", "nav.profile"},
};

}  // namespace

NavBar::NavBar(RectTransform* parent, int bottomInset, std::function<void(Tab)> callback)
    : onSelect(std::move(callback)) {
    const float bar = static_cast<float>(Theme::Size().navBar);
    // An inset of 0 still leaves 16 below the tabs; an inset of 34 leaves 34.
    height = static_cast<float>(std::max(bottomInset, 16)) + bar;
    root = UiKit::Box(parent, "surface", 0, std::nullopt, "Nav", true);
    root->SetAnchors({0, 0}, {1, 0});
    root->SetPivot({0.5f, 0});
    root->SetSizeDelta({0, height});
    root->SetAnchoredPosition({0, 0});

    RectTransform* line = &UiKit::Divider(root, false, "line")->rectTransform();
    line->name = "TopLine";
    // Pin places the line at the top centre; the anchors set next stretch it over the full width.
    UiKit::Pin(line, 0.5f, 1, 0, 2);
    line->SetAnchors({0, 1}, {1, 1});
    line->SetSizeDelta({0, 2});

    RectTransform* tabs = UiKit::Obj("Tabs", root);
    tabs->SetAnchors({0, 1}, {1, 1});
    tabs->SetPivot({0.5f, 1});
    tabs->SetSizeDelta({0, bar});
    tabs->SetAnchoredPosition({0, 0});
    UiKit::HStack(tabs, 0, true, TextAnchor::MiddleCenter, std::nullopt, true);

    for (int i = 0; i < TabCount; ++i) {
        const TabLook& look = kTabs[i];
        RectTransform* tab = UiKit::Obj("Tab", tabs);
        UiKit::Size(tab, bar, -1, -1, 1);
        UiKit::VStack(tab, 2, std::nullopt, TextAnchor::MiddleCenter, false);
        UiKit::TapArea(tab, [this, t = look.tab] {
            // Calling an empty std::function would throw, so a bar built without a callback
            // ignores taps.
            if (onSelect) onSelect(t);
        });
        bars[i] = UiKit::Img(tab, nullptr, "primary", "Bar");
        RectTransform* barRect = &bars[i]->rectTransform();
        // Keeps the marker out of the tab's stack, so that it neither shifts the icon and label
        // nor is moved by them.
        barRect->AddComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
        UiKit::Pin(barRect, 0.5f, 1, 32, 3);
        icons[i] = UiKit::Icon(tab, look.icon, 24, "text2");
        labels[i] = UiKit::Label(tab, Strings::T(look.label), TextStyle::Caption, "text2", 600,
                                 TextAnchor::MiddleCenter, 12);
        labels[i]->NoWrap = true;
        labels[i]->SetValue(labels[i]->Value());
    }
    // Must follow the loop, because Select dereferences the widgets of every tab.
    Select(Tab::Home);
}

// Does not call onSelect, so the callback can call it without looping.
void NavBar::Select(Tab t) {
    selected = t;
    for (int i = 0; i < TabCount; ++i) {
        const bool on = kTabs[i].tab == t;
        const std::string_view color = on ? "primary" : "text2";
        icons[i]->color = Theme::C(color);
        UiKit::SetColor(labels[i], color);
        bars[i]->rectTransform().SetActive(on);
    }
}

}  // namespace tutor
