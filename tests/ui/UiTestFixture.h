// A UI on a 360 × 800 pixel screen (one canvas unit per pixel) with the real fonts and the shipped dark
// theme, for tests of the toolkit's components and builders.
#pragma once

#include <gtest/gtest.h>

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "ui/Theme.h"

namespace tutor {

class UiTestFixture : public ::testing::Test {
  protected:
    UiTestFixture() {
        ui.SetScreenSize(360, 800);
        root = &ui.CreateCanvas("Canvas")->rectTransform();
        Theme::UseSettings(nullptr);
        Theme::Load("dark");
    }
    ~UiTestFixture() override { Theme::Unload(); }

    // x of the child's left edge and y of its top edge, from the parent's upper-left corner.
    static engine::Vector2 TopLeft(const engine::RectTransform& child) {
        const engine::RectTransform& parent = *child.parent();
        const float left = child.localPosition().x + child.rect().x - parent.rect().x;
        const float top = parent.rect().yMax() - (child.localPosition().y + child.rect().yMax());
        return {left, top};
    }

    engine::UiSystem ui;
    engine::RectTransform* root = nullptr;
};

}  // namespace tutor
