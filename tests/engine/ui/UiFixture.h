// A UI on a 360 × 800 pixel screen (one canvas unit per pixel) with the fixed-advance text engine.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/ui/FixedTextEngine.h"

namespace engine::test {

// A rect measured from the parent's upper-left corner (x right, y down), as layout tables list them.
struct Placed {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Placed&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "{x " << p.x << ", y " << p.y << ", w " << p.width << ", h " << p.height << "}";
}

inline ::testing::AssertionResult Near(const Rect& actual, const Rect& expected, float tolerance = 1e-3f) {
    bool ok = std::fabs(actual.x - expected.x) <= tolerance &&
              std::fabs(actual.y - expected.y) <= tolerance &&
              std::fabs(actual.width - expected.width) <= tolerance &&
              std::fabs(actual.height - expected.height) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rect {" << actual.x << ", " << actual.y << ", " << actual.width << ", " << actual.height
           << "}, expected {" << expected.x << ", " << expected.y << ", " << expected.width << ", "
           << expected.height << "}";
}

inline ::testing::AssertionResult Near(Vector2 actual, Vector2 expected, float tolerance = 1e-3f) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << "), expected ("
                                         << expected.x << ", " << expected.y << ")";
}

class UiFixture : public ::testing::Test {
  protected:
    UiFixture() : ui(std::make_unique<FixedTextEngine>()) {
        ui.SetScreenSize(360, 800);
        canvas = ui.CreateCanvas("Canvas");
        root = &canvas->rectTransform();
    }

    // A child pinned at the parent's lower-left corner, x, y from that corner, with size w × h.
    static RectTransform* Place(RectTransform* parent, std::string name, float x, float y, float w, float h) {
        RectTransform* node = parent->AddChild(std::move(name));
        node->SetAnchors({0, 0}, {0, 0});
        node->SetPivot({0, 0});
        node->SetAnchoredPosition({x, y});
        node->SetSizeDelta({w, h});
        return node;
    }

    static void Stretch(RectTransform* node) {
        node->SetAnchors({0, 0}, {1, 1});
        node->SetSizeDelta({0, 0});
        node->SetAnchoredPosition({0, 0});
    }

    // child's world rect relative to the upper-left corner of parent's world rect.
    static Placed Relative(const RectTransform* child, const RectTransform* parent) {
        Rect c = child->WorldRect(), p = parent->WorldRect();
        return {c.x - p.x, p.yMax() - c.yMax(), c.width, c.height};
    }

    void Frame(float dt = 1.0f / 60) { ui.Update(dt); }

    UiSystem ui;
    Canvas* canvas = nullptr;
    RectTransform* root = nullptr;
};

}  // namespace engine::test
