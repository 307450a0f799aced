// NavBar: the bar of tabs along the bottom of the tab screens; tapping a tab calls back with it.
//
// TODO: the tabs themselves are still to be built; until then the bar is an empty "Nav" of its height
// that remembers the tab it was told to select.
#pragma once

#include <functional>
#include <optional>

#include "app/Tab.h"

namespace engine {
class RectTransform;
}

namespace tutor {

class NavBar {
  public:
    // bottomInset in canvas units: the bar grows by the larger of it and 16.
    NavBar(engine::RectTransform* parent, int bottomInset, std::function<void(Tab)> onTab);

    engine::RectTransform* Root() const { return root; }
    void Select(Tab tab);
    std::optional<Tab> Selected() const { return selected; }

  private:
    engine::RectTransform* root = nullptr;
    std::function<void(Tab)> onTab;
    std::optional<Tab> selected;
};

}  // namespace tutor
