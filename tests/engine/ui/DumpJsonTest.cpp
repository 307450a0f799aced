// Tree dumps: the fields automation and tests read (path, active state, canvas rect, component fields).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/engine/ui/UiFixture.h"

namespace engine::test {
namespace {

using DumpJsonTest = UiFixture;

// Dumping a single node gives one JSON object with its children nested inside, and its path still
// starts at the canvas.
TEST_F(DumpJsonTest, NodesCarryPathStateRectAndComponentFields) {
    ui.SetScreenSize(720, 1600);  // rects are dumped in canvas units, not pixels
    RectTransform* dock = Place(root, "Dock", 0, 0, 360, 188);
    auto* fill = dock->AddComponent<Image>();
    // Dumped as eight hex digits with alpha last: 0.5 * 255 rounds to 128, or 80, and 0.25 * 255
    // rounds to 64, or 40.
    fill->color = Color(1, 0, 0.5f, 0.25f);
    // The name passed along with the sprite is what the dump shows, since the texture itself has
    // none to give.
    fill->SetSprite(Sprite::Whole(std::make_shared<Texture>(8, 8)), "fill:12,12,12,12");
    dock->AddComponent<Button>();
    RectTransform* label = Place(dock, "Label", 16, 8, 100, 20);
    auto* text = label->AddComponent<Text>();
    text->SetText("سلام");
    text->raycastTarget = false;
    label->SetActive(false);

    auto json = nlohmann::json::parse(ui.DumpJson(dock));
    EXPECT_EQ(json["path"], "Canvas/Dock");
    EXPECT_EQ(json["active"], true);
    EXPECT_EQ(json["rect"], (nlohmann::json{{"x", 0}, {"y", 0}, {"width", 360}, {"height", 188}}));
    // Components are listed in the order they were added, and the RectTransform is not counted
    // among them.
    ASSERT_EQ(json["components"].size(), 2u);
    EXPECT_EQ(json["components"][0]["type"], "Image");
    EXPECT_EQ(json["components"][0]["color"], "#FF008040");
    EXPECT_EQ(json["components"][0]["sprite"], "fill:12,12,12,12");
    EXPECT_EQ(json["components"][0]["raycast"], true);
    EXPECT_EQ(json["components"][1]["type"], "Button");
    EXPECT_EQ(json["components"][1]["interactable"], true);

    const auto& child = json["children"][0];
    EXPECT_EQ(child["path"], "Canvas/Dock/Label");
    // An inactive node is still dumped in full and only flagged, unlike a destroyed one.
    EXPECT_EQ(child["active"], false);
    EXPECT_EQ(child["active_in_hierarchy"], false);
    EXPECT_EQ(child["rect"]["x"], 16);
    EXPECT_EQ(child["components"][0]["text"], "سلام");
    EXPECT_EQ(child["components"][0]["raycast"], false);
    // The text's colour was never set, so this is its default, opaque black.
    EXPECT_EQ(child["components"][0]["color"], "#000000FF");
}

TEST_F(DumpJsonTest, WholeTreeSkipsDestroyedNodesAndSurvivesBrokenText) {
    // The dump below runs with no frame in between, so a destroyed node must vanish from it at
    // once.
    Place(root, "Gone", 0, 0, 10, 10)->Destroy();
    // The byte FF cannot occur in UTF-8, and the JSON parser rejects invalid UTF-8, so a dump that
    // passed it through would fail to parse.
    Place(root, "Kept", 0, 0, 10, 10)->AddComponent<Text>()->SetText("bad \xFF byte");
    ui.CreateRoot("Loose");
    auto json = nlohmann::json::parse(ui.DumpJson());
    ASSERT_TRUE(json.is_array());
    // Without an argument the dump is an array of roots: the fixture's canvas and Loose, which has
    // no canvas above it.
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["name"], "Canvas");
    EXPECT_EQ(json[0]["components"][0]["type"], "Canvas");
    ASSERT_EQ(json[0]["children"].size(), 1u);
    EXPECT_EQ(json[0]["children"][0]["name"], "Kept");
    // The bad byte becomes U+FFFD, which is EF BF BD in UTF-8, and the text around it is kept. The
    // space after the escape matters: without it the b of "byte" would be read as another hex
    // digit.
    EXPECT_EQ(json[0]["children"][0]["components"][0]["text"], "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(json[1]["path"], "Loose");
}

}  // namespace
}  // namespace engine::test
