// PNG and .pvr.ccz: what the writers produce reads back unchanged, the 16-bit texel
// formats widen correctly, and damaged files of every kind give an error naming the file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/Texture.h"
#include "resource_fixtures.h"

using namespace engine;
using restest::patternImage;
using restest::startsWith;

namespace {

// Appends the lowest byte first, so 0x01020304 becomes 04 03 02 01. The PVR header uses this
// order.
void putLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 0; s < 32; s += 8)
        v.push_back(uint8_t(x >> s));
}
// Appends the highest byte first, as the CCZ length and the PNG chunk fields need. The counter is
// signed so that the loop can end below zero.
void putBe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

// The defaults describe a valid 2 x 2 image with four bytes per pixel, so a test changes just the
// field it is about.
struct PvrFields {
    uint32_t version = 0x03525650;
    uint32_t flags = 0;
    uint64_t format = 0x0808080861626772ull;
    uint32_t height = 2, width = 2, depth = 1, surfaces = 1, faces = 1, mipmaps = 1;
    uint32_t metadata = 0;
};

// Builds a 52-byte header followed by the payload. Metadata bytes, when there are some, go at the
// front of the payload, as the decoder expects them before the pixels.
std::vector<uint8_t> pvrBytes(const PvrFields& f, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> v;
    putLe32(v, f.version);
    putLe32(v, f.flags);
    // The 64-bit format goes out as two words, low word first, which keeps the whole value in
    // little-endian order.
    putLe32(v, uint32_t(f.format));
    putLe32(v, uint32_t(f.format >> 32));
    // These two words have no entry in PvrFields but keep their place in the header; without them
    // height and all later fields would shift.
    putLe32(v, 0);
    putLe32(v, 0);
    // Height comes before width here.
    for (uint32_t x : {f.height, f.width, f.depth, f.surfaces, f.faces, f.mipmaps, f.metadata})
        putLe32(v, x);
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

// Wraps raw bytes as CCZ; the declared length may lie on purpose.
std::vector<uint8_t> cczWrap(const std::vector<uint8_t>& raw, uint16_t compression = 0,
                             long lengthDelta = 0) {
    // compressBound gives the worst-case length. compress then puts the real length into size, and
    // the resize cuts off the unused rest.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    packed.resize(size);
    // With the two numbers added below, this makes the 16-byte header that stands before the zlib
    // data.
    std::vector<uint8_t> v = {'C', 'C', 'Z', '!', uint8_t(compression >> 8), uint8_t(compression), 0, 2};
    putBe32(v, 0);
    // The sum is done in signed long so that a negative delta works: 68 raw bytes with -40 declare
    // 28.
    putBe32(v, uint32_t(long(raw.size()) + lengthDelta));
    v.insert(v.end(), packed.begin(), packed.end());
    return v;
}

} // namespace

TEST(ImageCodecs, PngRoundTripKeepsStraightAlphaPixels) {
    // The sides differ, so swapped width and height would show. Some pixels have alpha 0 with a
    // colour under it, and that colour must survive the trip too.
    Image in = patternImage(7, 5);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodePng(in, bytes));
    Image out;
    std::string error;
    ASSERT_TRUE(decodePng(bytes, "a.png", out, error)) << error;
    EXPECT_EQ(out.width, 7);
    EXPECT_EQ(out.height, 5);
    EXPECT_EQ(out.rgba, in.rgba);
}

TEST(ImageCodecs, PvrCczRoundTripKeepsPixelsAndRowOrder) {
    Image in = patternImage(9, 4);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodePvrCcz(in, bytes));
    // Checked with ASSERT so that memcmp does not read beyond a short buffer.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(bytes.data(), "CCZ!", 4), 0);
    Image out;
    std::string error;
    ASSERT_TRUE(decodePvrCcz(bytes, "s.pvr.ccz", out, error)) << error;
    EXPECT_EQ(out.width, 9);
    EXPECT_EQ(out.height, 4);
    // Green depends on the row alone, so an image returned upside down fails here.
    EXPECT_EQ(out.rgba, in.rgba);
}

TEST(ImageCodecs, EncodersRefuseInconsistentImages) {
    Image bad = patternImage(4, 4);
    // Leaves 63 bytes where 4 x 4 pixels need 64.
    bad.rgba.pop_back();
    std::vector<uint8_t> out;
    EXPECT_FALSE(encodePng(bad, out));
    EXPECT_FALSE(encodePvrCcz(bad, out));
    Image empty;
    EXPECT_FALSE(encodePng(empty, out));
    EXPECT_FALSE(encodePvrCcz(empty, out));
}

TEST(ImageCodecs, SixteenBitTexelsWidenToFullRange) {
    struct Case {
        uint64_t format;
        uint16_t texel;
        Color4B expected;
    };
    // Small channel values must spread over 0 to 255. A 4-bit value is multiplied by 17, so 8
    // becomes 136 and 4 becomes 68; a full 5-bit 31 becomes 255, and the single alpha bit becomes
    // 0 or 255.
    const Case cases[] = {
        {0x0005060500626772ull, 0xF800, {255, 0, 0, 255}}, // RGB565 red
        {0x0005060500626772ull, 0x07E0, {0, 255, 0, 255}}, // RGB565 green
        {0x0005060500626772ull, 0x001F, {0, 0, 255, 255}}, // RGB565 blue
        {0x0404040461626772ull, 0x0F0F, {0, 255, 0, 255}}, // RGBA4444 green
        {0x0404040461626772ull, 0x8004, {136, 0, 0, 68}},  // RGBA4444 half red, low alpha
        {0x0105050561626772ull, 0x003F, {0, 0, 255, 255}}, // RGBA5551 blue
        {0x0105050561626772ull, 0xF800, {255, 0, 0, 0}},   // RGBA5551 red, clear
    };
    for (const Case& c : cases) {
        PvrFields f;
        f.format = c.format;
        f.width = f.height = 1;
        // One pixel is two bytes, low byte first.
        std::vector<uint8_t> bytes = cczWrap(pvrBytes(f, {uint8_t(c.texel), uint8_t(c.texel >> 8)}));
        Image out;
        std::string error;
        ASSERT_TRUE(decodePvrCcz(bytes, "t.pvr.ccz", out, error)) << error;
        // Stops the test before the four reads below if the size is wrong.
        ASSERT_EQ(out.rgba.size(), 4u);
        EXPECT_EQ(Color4B(out.rgba[0], out.rgba[1], out.rgba[2], out.rgba[3]), c.expected)
            << "texel " << std::hex << c.texel << " format " << c.format;
    }
}

TEST(ImageCodecs, PremultipliedPvrIsReturnedWithStraightAlpha) {
    PvrFields f;
    f.flags = 2;
    f.width = 2;
    f.height = 1;
    // Straight colour is the stored value times 255 / alpha, rounded: 64 * 255 / 128 = 127.5 gives
    // 128, and 32 gives 63.75, so 64. The second pixel is opaque and stays as it is.
    std::vector<uint8_t> bytes = cczWrap(pvrBytes(f, {64, 32, 0, 128, 10, 20, 30, 255}));
    Image out;
    std::string error;
    ASSERT_TRUE(decodePvrCcz(bytes, "p.pvr.ccz", out, error)) << error;
    EXPECT_EQ(out.rgba, (std::vector<uint8_t>{128, 64, 0, 128, 10, 20, 30, 255}));
}

TEST(ImageCodecs, PvrMetadataIsSkipped) {
    PvrFields f;
    f.width = 1;
    f.height = 1;
    f.metadata = 5;
    // The five 9s are the metadata and the last four bytes the pixel. Five is not a multiple of
    // four, so a reader that rounded the length would return the wrong bytes.
    std::vector<uint8_t> bytes = cczWrap(pvrBytes(f, {9, 9, 9, 9, 9, 1, 2, 3, 4}));
    Image out;
    std::string error;
    ASSERT_TRUE(decodePvrCcz(bytes, "m.pvr.ccz", out, error)) << error;
    EXPECT_EQ(out.rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ImageCodecs, DamagedPvrCczGivesAnErrorNamingTheFile) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(encodePvrCcz(patternImage(8, 8), good));
    // 2 x 2 pixels of four bytes, an exact fit for the default header, so each case built on it is
    // wrong in its one changed point.
    std::vector<uint8_t> pixels2x2(16, 7);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The cuts lie around the limits of the format: 15 is inside the header, 16 leaves a header
    // with no stream, 17 one byte of it. A zlib stream ends in a 4-byte checksum, so the last two
    // cuts lose the checksum and one data byte, or just part of the checksum.
    for (size_t cut : {size_t(0), size_t(1), size_t(4), size_t(15), size_t(16), size_t(17), size_t(30),
                       good.size() / 2, good.size() - 5, good.size() - 1}) {
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    }
    std::vector<uint8_t> magic = good;
    magic[2] ^= 0x20;
    cases.push_back({"flipped magic", magic});
    // The real 16-byte header is kept, so the decoder gets as far as the stream before it fails.
    std::vector<uint8_t> garbageStream(good.begin(), good.begin() + 16);
    for (int i = 0; i < 200; ++i)
        garbageStream.push_back(uint8_t(i * 37 + 11));
    cases.push_back({"garbage zlib stream", garbageStream});
    std::vector<uint8_t> flippedBody = good;
    // The header stays whole; the damage is in the middle of the compressed data.
    flippedBody[flippedBody.size() / 2] ^= 0xFF;
    cases.push_back({"corrupted zlib body", flippedBody});
    std::vector<uint8_t> noise(300);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    cases.push_back({"noise", noise});

    PvrFields f;
    cases.push_back({"bzip2 compression", cczWrap(pvrBytes(f, pixels2x2), 1)});
    cases.push_back({"length one too long", cczWrap(pvrBytes(f, pixels2x2), 0, 1)});
    cases.push_back({"length one too short", cczWrap(pvrBytes(f, pixels2x2), 0, -1)});
    // The raw data is 52 + 16 = 68 bytes, so 28 are declared, fewer than the PVR header alone.
    cases.push_back({"length below the PVR header", cczWrap(pvrBytes(f, pixels2x2), 0, -40)});
    cases.push_back({"absurd length", cczWrap(pvrBytes(f, pixels2x2), 0, 0x7FFFFFFF)});
    // Starts from the valid defaults, applies one change and adds the wrapped result to cases. The
    // change is taken as auto because each lambda passed in has its own type.
    auto withFields = [&](const char* what, auto change, std::vector<uint8_t> payload) {
        PvrFields g;
        change(g);
        cases.push_back({what, cczWrap(pvrBytes(g, payload))});
    };
    withFields(
        "PVR magic", [](PvrFields& g) { g.version = 0x50565203; }, pixels2x2);
    withFields(
        "PVR v2 texture", [](PvrFields& g) { g.version = 2; }, pixels2x2);
    withFields(
        "compressed pixel format", [](PvrFields& g) { g.format = 2; }, pixels2x2);
    withFields(
        "zero width", [](PvrFields& g) { g.width = 0; }, pixels2x2);
    withFields(
        "width over 8192", [](PvrFields& g) { g.width = 8193; }, pixels2x2);
    // In 32-bit arithmetic, width * height * 4 would wrap round to 4, which looks small enough for
    // the 16 bytes present.
    withFields(
        "overflowing size", [](PvrFields& g) { g.width = g.height = 0xFFFFFFFF; }, pixels2x2);
    // Three rows need 2 * 3 * 4 = 24 bytes, and 16 are there.
    withFields(
        "pixels shorter than the header says", [](PvrFields& g) { g.height = 3; }, pixels2x2);
    withFields(
        "metadata past the end", [](PvrFields& g) { g.metadata = 1000; }, pixels2x2);
    // Added to the 52 header bytes in 32 bits, this wraps to 36 and would seem to lie inside the
    // file.
    withFields(
        "huge metadata", [](PvrFields& g) { g.metadata = 0xFFFFFFF0u; }, pixels2x2);
    withFields(
        "depth 2", [](PvrFields& g) { g.depth = 2; }, pixels2x2);
    withFields(
        "no mipmaps", [](PvrFields& g) { g.mipmaps = 0; }, pixels2x2);
    std::vector<uint8_t> header = pvrBytes(f, {});
    // The wrapper declares these 40 bytes correctly, so the error has to come from the PVR part.
    header.resize(40);
    cases.push_back({"short PVR header", cczWrap(header)});

    for (const Case& c : cases) {
        Image out;
        std::string error;
        EXPECT_FALSE(decodePvrCcz(c.bytes, "sheet_000.pvr.ccz", out, error)) << c.what;
        EXPECT_TRUE(startsWith(error, "sheet_000.pvr.ccz: ")) << c.what << ": " << error;
        // The file name alone is not enough: some text must follow it.
        EXPECT_GT(error.size(), std::string("sheet_000.pvr.ccz: ").size()) << c.what;
    }
}

TEST(ImageCodecs, DamagedPngGivesAnErrorNamingTheFile) {
    std::vector<uint8_t> good;
    ASSERT_TRUE(encodePng(patternImage(16, 16), good));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The signature ends at byte 8 and IHDR at 33. The closing IEND chunk is 12 bytes, so cutting
    // 13 also takes the last byte of the chunk before it.
    for (size_t cut : {size_t(0), size_t(3), size_t(8), size_t(20), size_t(33), size_t(40), good.size() / 2,
                       good.size() - 13, good.size() - 1}) {
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    }
    std::vector<uint8_t> sig = good;
    sig[1] ^= 0x01;
    cases.push_back({"flipped signature", sig});
    std::vector<uint8_t> crc = good;
    crc[20] ^= 0x01; // inside IHDR, so its checksum fails
    cases.push_back({"IHDR checksum", crc});
    std::vector<uint8_t> body = good;
    // Begins after IHDR and stops 20 bytes before the end, so the header and the IEND chunk stay
    // readable and the fault lies between them.
    for (size_t i = 45; i < body.size() - 20; ++i)
        body[i] ^= 0x5A;
    cases.push_back({"scrambled image data", body});
    // A correct signature takes the decoder past its first test and on to the chunks.
    std::vector<uint8_t> junk(good.begin(), good.begin() + 8);
    for (int i = 0; i < 100; ++i)
        junk.push_back(uint8_t(i * 29));
    cases.push_back({"junk after the signature", junk});

    // A well-formed header claiming a 9000-pixel-wide image.
    std::vector<uint8_t> wide(good.begin(), good.begin() + 8);
    // The type name is kept together with the data because the PNG checksum covers both, but not
    // the length.
    std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
    putBe32(ihdr, 9000);
    putBe32(ihdr, 4);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    // The length counts the data alone: 4 + 4 + 5 bytes.
    putBe32(wide, 13);
    wide.insert(wide.end(), ihdr.begin(), ihdr.end());
    // The checksum is correct, so the file has to be refused for its width and not for a damaged
    // header.
    putBe32(wide, uint32_t(crc32(0, ihdr.data(), uInt(ihdr.size()))));
    // Continues with the good file from the end of its own IHDR.
    wide.insert(wide.end(), good.begin() + 33, good.end());
    cases.push_back({"too wide", wide});

    for (const Case& c : cases) {
        Image out;
        std::string error;
        EXPECT_FALSE(decodePng(c.bytes, "ui/button.png", out, error))
            << c.what << " at " << c.bytes.size() << " of " << good.size();
        EXPECT_TRUE(startsWith(error, "ui/button.png: ")) << c.what << ": " << error;
    }
}
