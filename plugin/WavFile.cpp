/*
 * Reads WAV bytes into mono floats and writes mono floats as 16-bit PCM. Read loads the whole file
 * and passes it to Parse, which walks the chunks for the format and the data, checks the encoding
 * and averages the channels that Decode converts. Write builds the complete file in memory before
 * it opens the target. Numbers are put together and taken apart byte by byte in little-endian
 * order, whatever the machine's own order is.
 */
#include "plugin/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tutor::plugin {
namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

// The top byte is widened to unsigned first, because shifting it by 24 as an int could reach the
// sign bit.
std::uint32_t U32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// One sample of the given encoding at p, as a float in -1..1.
float Decode(const unsigned char* p, std::uint16_t format, int bits) {
    if (format == FormatFloat) {
        if (bits == 32) {
            float f;
            std::uint32_t raw = U32(p);
            std::memcpy(&f, &raw, 4);
            return f;
        }
        // Parse lets only 32 and 64 bits through for floats, so this is the 64-bit case.
        double d;
        std::uint64_t raw = U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32);
        std::memcpy(&d, &raw, 8);
        return static_cast<float>(d);
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives 127/128.
            return (p[0] - 128) / 128.0f;
        case 16:
            return static_cast<std::int16_t>(U16(p)) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so that the shift back by 8 carries the
            // sign down: FF FF FF becomes 0xFFFFFF00 and then -1.
            std::int32_t v = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) |
                                                       (static_cast<std::uint32_t>(p[2]) << 24));
            return static_cast<float>((v >> 8) / 8388608.0);
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(U32(p)) / 2147483648.0);
    }
}

}  // namespace

WavAudio WavFile::Parse(std::span<const unsigned char> bytes, const std::string& name) {
    // This throws on every call; the return type only lets the checks below be written as return
    // fail(...).
    auto fail = [&](const std::string& why) -> WavAudio {
        throw std::runtime_error("WAV file " + name + ": " + why);
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");

    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + pos;
        std::size_t size = U32(chunk + 4);
        std::size_t available = bytes.size() - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below take up 16 bytes, which must lie inside the file.
            if (size < 16 || size > available) return fail("broken format chunk");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            rate = U32(chunk + 12);
            bits = U16(chunk + 22);
            if (format == FormatExtensible) {
                if (size < 40) return fail("broken extensible format chunk");
                format = U16(chunk + 32);  // the first two bytes of the sub-format GUID
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            // Streams written without knowing their length leave the size open; take what is there.
            dataSize = std::min(size, available);
            // The walk ends at the first data chunk, so a format chunk that comes after it is not
            // found and the file is refused.
            break;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
        pos += 8 + size + (size & 1);
    }
    if (format == 0) return fail("no format chunk");
    if (data == nullptr) return fail("no data chunk");
    bool knownPcm = format == FormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool knownFloat = format == FormatFloat && (bits == 32 || bits == 64);
    if (!knownPcm && !knownFloat)
        return fail("unsupported encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
                    " bits)");
    if (channels == 0 || rate == 0 || rate > 1'000'000) return fail("bad channel count or sample rate");

    // The checks above keep this above zero. 16-bit stereo has 4 bytes a frame, so 10 data bytes
    // give 2 frames and the last 2 bytes are dropped.
    const std::size_t frameBytes = static_cast<std::size_t>(bits / 8) * channels;
    const std::size_t frames = dataSize / frameBytes;
    WavAudio audio;
    audio.SampleRate = static_cast<int>(rate);
    audio.Samples.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const unsigned char* p = data + f * frameBytes;
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += Decode(p + c * (bits / 8), format, bits);
        // The mean keeps full-scale channels in range: 1.0 and 0.5 give 0.75. Float files can
        // still hold larger values or NaN; NaN needs its own test because clamp would let it
        // through.
        float mono = sum / channels;
        audio.Samples[f] = std::isfinite(mono) ? std::clamp(mono, -1.0f, 1.0f) : 0.0f;
    }
    return audio;
}

WavAudio WavFile::Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open WAV file " + path.string());
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read WAV file " + path.string());
    return Parse(bytes, path.string());
}

void WavFile::Write(const std::filesystem::path& path, std::span<const float> samples, int sampleRate) {
    if (sampleRate < 1) throw std::runtime_error("cannot write " + path.string() + ": bad sample rate");
    // Two bytes a sample. The size fields come before the samples, so the total must be known
    // first.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto put16 = [&](std::uint16_t v) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // 36 is 4 bytes for the WAVE tag, 24 for the format chunk and 8 for the data header. Two
    // samples give 36 + 4 = 40, in a file of 48 bytes.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(FormatPcm);
    put16(1);
    put32(static_cast<std::uint32_t>(sampleRate));
    // Bytes per second for one 16-bit channel: 16000 Hz gives 32000. Bytes per frame and bits per
    // sample follow.
    put32(static_cast<std::uint32_t>(sampleRate) * 2);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    for (float s : samples) {
        // Non-finite samples become silence, and the clamp keeps the product within 16 bits. -1.0
        // is stored as -32767, so it reads back slightly above -1.
        float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
        put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Closing flushes the buffer, so a late failure such as a full disk shows in the check that
    // follows.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tutor::plugin
