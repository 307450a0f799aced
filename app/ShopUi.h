// ShopUi: the shop screen's widgets (Shop.cpp) — the status line that every purchase and order check
// writes, and the list the packages are drawn into.
#pragma once

#include "app/OwnedTasks.h"

namespace engine {
class RectTransform;
}

namespace tutor {

class PersianLabel;

struct ShopUi {
    PersianLabel* shopStatus = nullptr;
    engine::RectTransform* shopList = nullptr;  // the scroll list's content
    // A newer visit stops an older load, so that a slow answer never draws over a newer list.
    WorkScope load;
};

}  // namespace tutor
