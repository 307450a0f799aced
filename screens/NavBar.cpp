#include "screens/NavBar.h"

#include <algorithm>

#include "engine/ui/RectTransform.h"
#include "ui/Theme.h"
#include "ui/UiKit.h"

namespace tutor {

NavBar::NavBar(engine::RectTransform* parent, int bottomInset, std::function<void(Tab)> callback)
    : onTab(std::move(callback)) {
    root = UiKit::Box(parent, "surface", 0, std::nullopt, "Nav");
    root->SetAnchors({0, 0}, {1, 0});
    root->SetPivot({0.5f, 0});
    root->SetSizeDelta({0, static_cast<float>(std::max(bottomInset, 16) + Theme::Size().navBar)});
    root->SetAnchoredPosition({0, 0});
}

void NavBar::Select(Tab tab) {
    selected = tab;
}

}  // namespace tutor
