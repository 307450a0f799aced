/*
 * Loads scalable fonts through FreeType and answers layout and drawing questions about single
 * characters. FromBytes and FromFile build a Face, CheckFace vets it, and the Font constructor
 * copies its metrics in font units, which are scaled to a size on request. Character lookups go
 * through a cache filled on first use, and a character the font lacks is passed along the chain of
 * fallback fonts. Rasterize changes the pixel size and glyph slot of the one shared face, so its
 * result is copied out before returning.
 */
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "engine/core/Errors.h"
#include "engine/core/Log.h"
#include "engine/io/Resources.h"
#include "engine/text/GlyphAtlas.h"

namespace engine {

namespace {

// Characters below this are cached in blocks: the basic plane holds every script the app shows.
constexpr char32_t DenseLimit = 0x10000;

// One FreeType library for the process; faces are created and used on the main thread only.
FT_Library Library() {
    // Set up on first use; if that throws, the next call tries again. The library is never shut
    // down here, so fonts held in statics can still release their faces at exit.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("font: FreeType failed to start");
        return lib;
    }();
    return library;
}

std::string FreeTypeError(FT_Error error) {
    const char* text = FT_Error_String(error);
    // FreeType returns null when it was built without error texts, hence the bare number.
    return text != nullptr ? text : "error " + std::to_string(error);
}

// A face read from its file as FreeType asks (a glyph's outline when it is first drawn) rather than
// held whole in memory; plain reads, so a file changed underneath garbles glyphs but cannot fault.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                           unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;  // a seek: 0 is success
    const int fd = static_cast<int>(stream->descriptor.value);
    unsigned long done = 0;
    while (done < count) {
        // pread takes an explicit offset, so a partial read resumes after the bytes already
        // stored: 100 of 300 read means the next call asks for 200 at offset + 100.
        const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or a real error ends the loop, and the short count tells FreeType that the
        // read failed.
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void CloseFontFile(FT_Stream stream) {
    if (stream->descriptor.value >= 0) ::close(static_cast<int>(stream->descriptor.value));
    // Marks the descriptor as closed, so that a second call cannot close a number the system has
    // since given to another file.
    stream->descriptor.value = -1;
}

}  // namespace

struct Font::Face {
    std::vector<std::uint8_t> bytes;  // a face from memory: FreeType reads this buffer for its whole life
    FT_StreamRec file{};              // a face from a file: FreeType reads through this (and closes it)
    FT_Face face = nullptr;
    int currentPixelSize = 0;

    ~Face() {
        // This body runs before the members are destroyed, so the buffer or stream that FreeType
        // still uses is there while the face closes. The pointer is null when opening failed.
        if (face != nullptr) FT_Done_Face(face);
    }

    void SetPixelSize(int pixelSize) {
        // The size is state of the face, shared by all atlases of the font, so each drawing call
        // asks for its own. It is recorded only after success, so a failed change is tried again.
        if (currentPixelSize == pixelSize) return;
        FT_Error error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
        if (error != 0) throw std::runtime_error("font: cannot use pixel size: " + FreeTypeError(error));
        currentPixelSize = pixelSize;
    }
};

Font::Font(std::unique_ptr<Face> f, std::string n) : face(std::move(f)), name(std::move(n)) {
    FT_Face ft = face->face;
    unitsPerEm = ft->units_per_EM > 0 ? static_cast<float>(ft->units_per_EM) : 1000.0f;
    ascender = static_cast<float>(ft->ascender);
    // FreeType gives the descender as negative below the baseline; here it is stored as a positive
    // depth, so -400 becomes 400.
    descender = static_cast<float>(-ft->descender);
    // With height 2400, ascender 1900 and descender 400 the gap is 100; a height smaller than
    // their sum gives 0 rather than a negative gap.
    lineGap = std::max(0.0f, static_cast<float>(ft->height) - ascender - descender);
    // 65536 / 256 makes 256 slots, each empty until Info first needs a character in its range.
    blocks.resize(DenseLimit / 256);
}

Font::~Font() = default;

namespace {

// Checks what FT_New_Memory_Face or FT_Open_Face made of the face (FreeType's error, if any).
void CheckFace(FT_Error error, FT_Face& face, const std::string& name) {
    if (error != 0) {
        face = nullptr;
        throw std::runtime_error("font: cannot read " + name + ": " + FreeTypeError(error));
    }
    if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0) {
        throw std::runtime_error("font: " + name + " is not a scalable font");
    }
    // Info looks characters up by Unicode code point, so the matching character map has to be
    // selected first.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
}

}  // namespace

std::shared_ptr<Font> Font::FromBytes(std::vector<std::uint8_t> bytes, std::string name) {
    auto f = std::make_unique<Face>();
    // The bytes move into the Face before their address is taken, and must not be resized
    // afterwards, because FreeType keeps the pointer.
    f->bytes = std::move(bytes);
    CheckFace(
        FT_New_Memory_Face(Library(), f->bytes.data(), static_cast<FT_Long>(f->bytes.size()), 0, &f->face),
        f->face, name);
    return std::shared_ptr<Font>(new Font(std::move(f), std::move(name)));
}

std::shared_ptr<Font> Font::FromFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Only regular files are accepted, as the stream needs a fixed size and reads at arbitrary
    // offsets. Until FreeType has the descriptor, a failure must close it here.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw FileNotFound("font: cannot open " + path.string());
    }
    auto f = std::make_unique<Face>();
    f->file.descriptor.value = fd;
    f->file.size = static_cast<unsigned long>(st.st_size);
    f->file.read = ReadFontFile;
    f->file.close = CloseFontFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    // FreeType keeps this address; the Face lives on the heap, so it stays valid when the
    // unique_ptr moves into the Font.
    args.stream = &f->file;
    // From here on FreeType owns the descriptor: it closes it when the face goes or fails to open.
    const std::string name = path.stem().string();
    CheckFace(FT_Open_Face(Library(), &args, 0, &f->face), f->face, name);
    return std::shared_ptr<Font>(new Font(std::move(f), name));
}

std::shared_ptr<Font> Font::Load(std::string_view resourcePath) {
    static constexpr std::string_view FontExtensions[] = {".ttf", ".otf"};
    std::optional<std::filesystem::path> file = Resources::Find(resourcePath, FontExtensions);
    if (!file) throw FileNotFound("font: no font resource " + std::string(resourcePath));
    std::shared_ptr<Font> font = FromFile(*file);
    // FromFile named the font after the file's stem; the resource path replaces that.
    font->name = std::string(resourcePath);
    return font;
}

std::shared_ptr<Font> Font::BuiltinDefault() {
    // The search runs once and its result is kept, null included, so callers must be ready for no
    // font. A candidate that fails to load is logged and the next one is tried.
    static std::shared_ptr<Font> fallback = []() -> std::shared_ptr<Font> {
        for (const char* candidate : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                      "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
                                      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"}) {
            std::error_code ec;
            if (!std::filesystem::exists(candidate, ec)) continue;
            try {
                return FromFile(candidate);
            } catch (const std::exception& e) {
                Log::Warning(std::string("font: ") + e.what());
            }
        }
        Log::Warning("font: no built-in fallback font on this machine");
        return nullptr;
    }();
    return fallback;
}

const Font::GlyphInfo& Font::Info(char32_t c) const {
    auto lookUp = [this](char32_t ch) {
        GlyphInfo info;
        info.index = FT_Get_Char_Index(face->face, ch);
        if (info.index != 0) {
            FT_Fixed advance = 0;
            // Without scaling the advance is in font units, so one cached value serves every size.
            if (FT_Get_Advance(face->face, info.index, FT_LOAD_NO_SCALE, &advance) == 0) {
                info.advance = static_cast<std::int32_t>(advance);
            }
        }
        return info;
    };
    if (c < DenseLimit) {
        // U+4E2D goes to block 0x4E, slot 0x2D. Missing characters are cached too, with index 0,
        // so they are looked up only once.
        auto& block = blocks[c >> 8];
        if (!block) block = std::make_unique<Block>();
        std::size_t slot = c & 0xFF;
        if (!block->known[slot]) {
            block->info[slot] = lookUp(c);
            block->known[slot] = true;
        }
        return block->info[slot];
    }
    auto it = high.find(c);
    if (it == high.end()) it = high.emplace(c, lookUp(c)).first;
    return it->second;
}

void Font::SetFallback(std::shared_ptr<const Font> font) {
    // Walks the whole chain of the new fallback, since a loop such as A to B to A would keep
    // Serving from ending for a character neither has. The check comes before the assignment, so a
    // refusal leaves the old fallback in place.
    for (const Font* f = font.get(); f != nullptr; f = f->fallback.get()) {
        if (f == this) throw std::invalid_argument("font: " + name + " cannot fall back on itself");
    }
    fallback = std::move(font);
}

const Font* Font::Serving(char32_t c) const {
    for (const Font* f = this; f != nullptr; f = f->fallback.get()) {
        if (f->Info(c).index != 0) return f;
    }
    return nullptr;
}

bool Font::HasGlyph(char32_t c) const {
    return Serving(c) != nullptr;
}

std::optional<float> Font::Advance(char32_t c, float size) const {
    const Font* f = Serving(c);
    if (f == nullptr) return std::nullopt;
    // Divides by the em of the font that has the glyph, not this one's: advance 1024 at 2048 units
    // per em and size 16 gives 8.
    return static_cast<float>(f->Info(c).advance) * size / f->unitsPerEm;
}

FontMetrics Font::Metrics(float size) const {
    float scale = size / unitsPerEm;
    return {ascender * scale, descender * scale, (ascender + descender + lineGap) * scale};
}

GlyphBitmap Font::Rasterize(char32_t c, int pixelSize, float subpixelX) const {
    GlyphBitmap out;
    if (Info(c).index == 0) {
        const Font* other = Serving(c);
        // The serving font has the glyph itself, so this call goes only one level deep.
        return other != nullptr ? other->Rasterize(c, pixelSize, subpixelX) : out;
    }
    const GlyphInfo& info = Info(c);
    if (pixelSize <= 0) return out;
    face->SetPixelSize(pixelSize);
    FT_Face ft = face->face;
    // Light hinting snaps only vertically, so the unhinted advances used for layout stay true.
    if (FT_Load_Glyph(ft, info.index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return out;
    if (ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Outline coordinates are in 1/64 pixel, so a shift of 0.25 becomes 16. It has to come
        // before rendering, which turns the outline into coverage.
        FT_Outline_Translate(&ft->glyph->outline, static_cast<FT_Pos>(std::lround(subpixelX * 64)), 0);
    }
    if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_LIGHT) != 0) return out;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    // A glyph with no ink, such as a space, ends here with an empty bitmap; its width in the
    // layout comes from Advance.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return out;
    out.width = static_cast<int>(bitmap.width);
    out.height = static_cast<int>(bitmap.rows);
    out.left = ft->glyph->bitmap_left;
    out.top = ft->glyph->bitmap_top;
    out.coverage.resize(std::size_t(out.width) * out.height);
    for (int row = 0; row < out.height; ++row) {
        // Source rows are pitch bytes apart, which may exceed the width; the copy packs them
        // without padding.
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::copy(src, src + out.width, out.coverage.begin() + std::ptrdiff_t(row) * out.width);
    }
    return out;
}

GlyphAtlas& Font::Atlas(int pixelSize) {
    auto it = atlases.find(pixelSize);
    // One atlas per pixel size, made on first request. The map holds pointers, so returned
    // references stay valid as more sizes are added.
    if (it == atlases.end())
        it = atlases.emplace(pixelSize, std::make_unique<GlyphAtlas>(*this, pixelSize)).first;
    return *it->second;
}

}  // namespace engine
