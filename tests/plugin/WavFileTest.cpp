// Reading the WAV encodings a test recording may come in, writing 16-bit PCM, and the errors for files
// that are not WAV.
#include "plugin/WavFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace tutor::plugin {
namespace {

// A WAV file image: header fields as given, then the raw data bytes.
std::vector<unsigned char> Image(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                                 std::uint16_t bits, const std::vector<unsigned char>& data,
                                 bool extensible = false) {
    std::vector<unsigned char> out;
    // Writes the lowest bytes of v, lowest first, as RIFF wants them: put(16, 4) gives 16, 0, 0,
    // 0.
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // A chunk name is exactly four characters, so the blank in "fmt " counts and the closing zero
    // is not copied.
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const std::uint32_t fmtSize = extensible ? 40 : 16;
    tag("RIFF");
    // The RIFF size counts all that follows it: "WAVE" (4), the empty LIST header (8), the fmt
    // header and body, the data header (8) and the samples. A plain image with 4 data bytes has 4
    // + 8 + 16 + 8 + 8 + 4 = 48.
    put(4 + 8 + fmtSize + 8 + 8 + data.size(), 4);
    tag("WAVE");
    tag("LIST");  // an unrelated chunk first, as many editors write
    put(0, 4);
    tag("fmt ");
    put(fmtSize, 4);
    // 0xFFFE says that the real format code stands in the extension, so a reader has to look there
    // to learn that the samples are floats.
    put(extensible ? 0xFFFE : format, 2);
    put(channels, 2);
    put(rate, 4);
    // Bytes per second, then bytes per frame over all channels: 22050 Hz stereo at 32 bits gives
    // 176400 and 8.
    put(rate * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    if (extensible) {
        // The extension's length, followed by just that many bytes: 2 for the valid bits, 4 for
        // the speaker mask, 2 for the format code and 14 for the rest of the identifier.
        put(22, 2);
        put(bits, 2);
        put(0, 4);
        put(format, 2);
        for (int i = 0; i < 14; ++i)
            out.push_back(0);
    }
    tag("data");
    put(data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The bytes are copied as they lie in memory, which on a little-endian machine is the order the
// file needs.
std::vector<unsigned char> Floats(const std::vector<float>& values) {
    std::vector<unsigned char> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(WavFile, DecodesEncodingsToMono) {
    struct Case {
        const char* name;
        std::vector<unsigned char> image;
        int rate;
        std::vector<float> samples;
    };
    // 16-bit samples are divided by 32768: bytes 00 40 are 0x4000 = 16384, so 0.5. 8-bit samples
    // are unsigned around 128: (192 - 128) / 128 = 0.5. Stereo is averaged frame by frame: (0.5 +
    // 0.1) / 2 = 0.3.
    const Case cases[] = {
        {"16-bit mono", Image(1, 1, 16000, 16, {0x00, 0x40, 0x00, 0xC0}), 16000, {0.5f, -0.5f}},
        {"8-bit mono", Image(1, 1, 8000, 8, {192, 64}), 8000, {0.5f, -0.5f}},
        {"24-bit mono", Image(1, 1, 48000, 24, {0x00, 0x00, 0x40}), 48000, {0.5f}},
        {"32-bit PCM", Image(1, 1, 16000, 32, {0x00, 0x00, 0x00, 0xC0}), 16000, {-0.5f}},
        {"float stereo is mixed",
         Image(3, 2, 22050, 32, Floats({0.5f, 0.1f, -1.0f, 0.0f})),
         22050,
         {0.3f, -0.5f}},
        {"extensible float", Image(3, 1, 44100, 32, Floats({0.25f}), true), 44100, {0.25f}},
        {"odd trailing byte ignored", Image(1, 1, 16000, 16, {0x00, 0x40, 0x11}), 16000, {0.5f}},
    };
    for (const Case& c : cases) {
        auto audio = WavFile::Parse(c.image, c.name);
        EXPECT_EQ(audio.SampleRate, c.rate) << c.name;
        // This has to stop the test on a mismatch, because the loop below indexes both vectors by
        // the expected size.
        ASSERT_EQ(audio.Samples.size(), c.samples.size()) << c.name;
        for (std::size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_NEAR(audio.Samples[i], c.samples[i], 1e-4) << c.name << " sample " << i;
    }
}

TEST(WavFile, RejectsWhatIsNotAKnownWav) {
    struct Case {
        const char* name;
        std::vector<unsigned char> image;
        const char* error;
    };
    std::vector<unsigned char> noData = Image(1, 1, 16000, 16, {});
    // With no samples the data header is the last eight bytes, so everything up to the end of the
    // fmt chunk stays as it was.
    noData.resize(noData.size() - 8);  // drop the data chunk header
    const Case cases[] = {
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a RIFF/WAVE file"},
        {"a-law", Image(6, 1, 8000, 8, {1, 2}), "unsupported encoding"},
        {"12-bit", Image(1, 1, 8000, 12, {1, 2}), "unsupported encoding"},
        {"no channels", Image(1, 0, 8000, 16, {1, 2}), "bad channel count"},
        {"no data chunk", noData, "no data chunk"},
    };
    for (const Case& c : cases) {
        // The exception is caught by hand because its text matters: it must give both the reason
        // and the name passed to Parse.
        try {
            WavFile::Parse(c.image, "in.wav");
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("in.wav"), std::string::npos) << c.name;
        }
    }
}

TEST(WavFile, WriteThenReadKeepsSamples) {
    velunora::testing::TempDir dir;
    const std::vector<float> samples = {0.0f, 0.25f, -0.75f, 1.5f, -2.0f};
    WavFile::Write(dir / "out.wav", samples, 22050);
    auto audio = WavFile::Read(dir / "out.wav");
    EXPECT_EQ(audio.SampleRate, 22050);
    const std::vector<float> expected = {0.0f, 0.25f, -0.75f, 1.0f, -1.0f};  // clamped on writing
    ASSERT_EQ(audio.Samples.size(), expected.size());
    // 1e-4 is a little over three steps of 1/32768, enough for the rounding to 16 bits and for a
    // full scale that stops one step below 1.0.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(audio.Samples[i], expected[i], 1e-4);
    EXPECT_THROW(WavFile::Read(dir / "missing.wav"), std::runtime_error);
}

}  // namespace
}  // namespace tutor::plugin
