// NavBar: the bar along the bottom of the four tab screens, one tab per Tab value (Home rightmost), each
// an icon over a label; tapping one calls back with its tab, and Select highlights one. Built by the app
// with the screens, again at every rebuild. Main thread.
#pragma once

#include <array>
#include <functional>
#include <optional>

#include "app/Tab.h"

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

namespace tutor {

class PersianLabel;

class NavBar {
  public:
    static constexpr int TabCount = 4;

    // At the bottom of parent, max(bottomInset, 16) + the theme's navBar size tall (canvas units), so that
    // the tabs keep clear of a gesture area; Home selected.
    NavBar(engine::RectTransform* parent, int bottomInset, std::function<void(Tab)> onSelect);

    engine::RectTransform* Root() const { return root; }
    float Height() const { return height; }
    // Tab t in "primary" with its bar shown, the others in "text2" without.
    void Select(Tab t);
    std::optional<Tab> Selected() const { return selected; }

  private:
    engine::RectTransform* root = nullptr;
    float height = 0;
    std::array<engine::Image*, TabCount> icons{};
    std::array<PersianLabel*, TabCount> labels{};
    std::array<engine::Image*, TabCount> bars{};
    std::function<void(Tab)> onSelect;
    std::optional<Tab> selected;
};

}  // namespace tutor
