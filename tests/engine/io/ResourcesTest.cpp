// Resources: extension lookup order, textures and sprites, missing resources both ways, paths that
// would leave the root; and the image codec round trip.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include "engine/core/Errors.h"
#include "engine/io/Files.h"
#include "engine/io/Image.h"
#include "engine/io/Resources.h"
#include "tests/engine/io/TempDir.h"

using namespace engine;

namespace {

// Fills a temporary folder with small files, makes it the resource root, and checks lookup,
// decoding and failure through Resources; a separate test sends pixels through the image codec.
// The root is shared by the whole process, so the fixture saves it before the change and puts it
// back afterwards. Pixels gives the same bytes for the same size, starting 3, 10, 17 and wrapping
// at 256, so a test can rebuild what was written instead of keeping it.
std::vector<std::uint8_t> Pixels(int w, int h) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return rgba;
}

class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old root has to be read before SetRoot replaces it, or TearDown would have nothing
        // to restore.
        previous = Resources::Root();
        Resources::SetRoot(dir.Path());
        Files::CreateDirectories(dir / "Strings");
        Files::CreateDirectories(dir / "Icons");
        Files::CreateDirectories(dir / "Characters");
        Files::WriteAtomic(dir / "Strings/strings.fa.json", std::string_view("{\"a\":\"b\"}"));
        // A decoy with the same stem: a lookup that tried .txt first would return this text.
        Files::WriteAtomic(dir / "Strings/strings.fa.txt", std::string_view("not this one"));
        Files::WriteAtomic(dir / "Strings/notes.txt", std::string_view("plain"));
        Files::WriteAtomic(dir / "Characters/Base_Female.vrm", std::string_view("vrm bytes"));
        WritePng(dir / "Icons/ic_mic.png", 3, 2, Pixels(3, 2));
        Files::WriteAtomic(dir / "Icons/broken.png", std::string_view("not a png"));
        // This file sits beside the root, not in it. Because it exists, a miss on
        // "../velunora-outside" shows that the path was refused and not that there was nothing to
        // find.
        Files::WriteAtomic(dir.Path().parent_path() / "velunora-outside.json", std::string_view("{}"));
    }
    void TearDown() override {
        Resources::SetRoot(previous);
        // The file lies outside the test's own folder, so it is removed by name.
        Files::Delete(dir.Path().parent_path() / "velunora-outside.json");
    }

    // GoogleTest builds a new fixture object for each test, so no test sees files left by another.
    TempDir dir;
    std::filesystem::path previous;
};

}  // namespace

TEST_F(ResourcesTest, TriesTheKnownExtensionsInOrder) {
    // The name already has a dot in it, yet ".fa" does not count as the extension: .json is added
    // after it.
    EXPECT_EQ(Resources::LoadText("Strings/strings.fa"), "{\"a\":\"b\"}");  // .json before .txt
    EXPECT_EQ(Resources::LoadText("Strings/notes"), "plain");
    EXPECT_EQ(Resources::LoadText("Strings/notes.txt"), "plain");
    auto bytes = Resources::LoadBytes("Characters/Base_Female");  // found as .vrm when no .glb exists
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "vrm bytes");
    EXPECT_EQ(Resources::Find("Characters/Base_Female"), dir.Path() / "Characters/Base_Female.vrm");
}

TEST_F(ResourcesTest, LoadsTexturesAndSpritesExactly) {
    TexturePtr t = Resources::LoadTexture("Icons/ic_mic");
    EXPECT_EQ(t->Width(), 3);
    EXPECT_EQ(t->Height(), 2);
    EXPECT_EQ(t->Pixels(), Pixels(3, 2));
    // Once the GPU has it the CPU copy may go; reading the pixels decodes the file again.
    t->ReleasePixels();
    EXPECT_FALSE(t->HoldsPixels());
    EXPECT_EQ(t->Pixels(), Pixels(3, 2));
    // The 4 is the pixels-per-unit value; it leaves the width at 3 pixels.
    SpritePtr s = Resources::LoadSprite("Icons/ic_mic", 4);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->pixelsPerUnit, 4);
    // The Try form gives none for a missing file, but a file that is found and cannot be decoded
    // still throws.
    EXPECT_THROW(Resources::TryLoadSprite("Icons/broken"), IoError);
}

TEST_F(ResourcesTest, MissingResourcesThrowOrGiveNone) {
    // In order: a name with no file, a folder, a path that climbs out of the root, an absolute
    // path, and the empty path. They all count as not found.
    for (const char* path : {"Icons/ic_none", "Strings", "../velunora-outside", "/etc/hostname", ""}) {
        EXPECT_THROW(Resources::LoadText(path), FileNotFound) << path;
        EXPECT_FALSE(Resources::TryLoadText(path).has_value()) << path;
        EXPECT_FALSE(Resources::TryLoadBytes(path).has_value()) << path;
        EXPECT_EQ(Resources::TryLoadTexture(path), nullptr) << path;
    }
    EXPECT_THROW(Resources::LoadSprite("Icons/ic_none"), FileNotFound);
    EXPECT_THROW(Resources::LoadBytes("Icons/ic_none"), FileNotFound);
}

TEST(Image, DecodesPngAndJpegAndRejectsOtherBytes) {
    auto png = EncodePng(2, 2, Pixels(2, 2));
    // PNG is lossless, so the pixels must come back byte for byte.
    EXPECT_EQ(DecodeImage(png)->Pixels(), Pixels(2, 2));
    // A JPEG made by stb's encoder: lossy, so the grey only comes back close.
    std::vector<std::uint8_t> grey(8 * 8 * 4);
    // Every fourth byte is alpha. JPEG stores no alpha, so it is set to 255, the opaque value the
    // decoded image is expected to have.
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = i % 4 == 3 ? 255 : 128;
    std::vector<std::uint8_t> jpeg;
    // The encoder may hand over its output in several pieces, so each is added at the end. The
    // lambda captures nothing, which lets it convert to the C callback type; the vector travels
    // through the context pointer.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    ASSERT_NE(stbi_write_jpg_to_func(append, &jpeg, 8, 8, 4, grey.data(), 90), 0);
    TexturePtr decoded = DecodeImage(jpeg);
    ASSERT_EQ(decoded->Width(), 8);
    ASSERT_EQ(decoded->Height(), 8);
    for (std::size_t i = 0; i < grey.size(); ++i)
        EXPECT_NEAR(decoded->Pixels()[i], grey[i], 3) << i;
    EXPECT_THROW(DecodeImage(std::vector<std::uint8_t>{1, 2, 3, 4}), IoError);
    EXPECT_THROW(DecodeImage({}), IoError);
    // A 2 by 2 image needs 16 bytes and gets 4, so the size check must refuse it.
    EXPECT_THROW(EncodePng(2, 2, Pixels(1, 1)), std::invalid_argument);
}
