// The sheet texture container: a 16-byte "CCZ!" header around a zlib stream that holds a
// PVR version 3 texture. Every length is checked against the bytes really present before
// it is used, so a damaged file is an error message, never a bad read.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/Texture.h"

namespace engine {

namespace {

// Converts between four-byte-per-pixel images and the sheet container. Reading has three stages:
// decodePvrCcz checks the outer header, inflateExactly unpacks precisely the length it claims, and
// decodePvr checks the inner header, widens the pixels and undoes premultiplied alpha. A failure
// at any stage sets the error text and leaves the output image as it was. Writing goes the other
// way with one fixed layout, 32-bit straight alpha. The outer header is big-endian and the inner
// one little-endian, hence the two sets of byte helpers.
constexpr size_t kCczHeaderSize = 16;
constexpr size_t kPvrHeaderSize = 52;
constexpr uint32_t kPvrVersion = 0x03525650;
constexpr uint32_t kPvrPremultiplied = 2;
// The reader accepts these four formats; the writer produces only the first.
constexpr uint64_t kFormatRgba8888 = 0x0808080861626772ull;
constexpr uint64_t kFormatRgba4444 = 0x0404040461626772ull;
constexpr uint64_t kFormatRgba5551 = 0x0105050561626772ull;
constexpr uint64_t kFormatRgb565 = 0x0005060500626772ull;
constexpr uint32_t kMaxSide = 8192;
// Metadata is a few tags in practice; more than this is damage.
constexpr uint32_t kMaxMetadata = 1u << 20;
// The largest length a header may claim: 52 + 1048576 + 8192 * 8192 * 4 = 269484084 bytes, which
// fits zlib's 32-bit counters.
constexpr uint64_t kMaxUncompressed = kPvrHeaderSize + kMaxMetadata + uint64_t(kMaxSide) * kMaxSide * 4;

uint32_t readBig32(const uint8_t* p) {
    // Built byte by byte, so neither the host's byte order nor the pointer's alignment matters.
    // The casts come before the shifts because a byte of 128 or more moved up by 24 does not fit a
    // signed int. The caller makes sure that four bytes are there.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t readBig16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t readLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t readLittle64(const uint8_t* p) {
    // The low word comes first, matching putLittle64.
    return uint64_t(readLittle32(p)) | (uint64_t(readLittle32(p + 4)) << 32);
}
void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    // Top byte first: 0x0102 is written as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}
void putBig16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void putLittle32(std::vector<uint8_t>& out, uint32_t v) {
    // Low byte first: 0x0102 is written as 2, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}
void putLittle64(std::vector<uint8_t>& out, uint64_t v) {
    putLittle32(out, uint32_t(v));
    putLittle32(out, uint32_t(v >> 32));
}

// Widens an n-bit channel to 8 bits so that full intensity stays 255.
uint8_t widen(unsigned value, unsigned bits) {
    // Adding half of max rounds to the nearest value: a 5-bit 16 gives (4080 + 15) / 31 = 132, and
    // 31 gives 255, where a plain shift would stop at 248.
    unsigned max = (1u << bits) - 1;
    return uint8_t((value * 255 + max / 2) / max);
}

// The header's length is only a claim: the buffer grows with what the stream really
// holds (up to that length), so a few damaged bytes cannot make the reader allocate and
// clear the largest possible texture.
bool inflateExactly(const uint8_t* src, size_t srcLen, size_t expected, std::vector<uint8_t>& dst,
                    const std::string& fileName, std::string& error) {
    z_stream zs;
    // Zeroed allocator fields make zlib use its own default allocation.
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) {
        error = fileName + ": zlib could not start";
        return false;
    }
    zs.next_in = const_cast<Bytef*>(src);
    // The cast loses nothing, because decodePvrCcz has limited the size to UINT32_MAX.
    zs.avail_in = uInt(srcLen);
    // Starts at 64 KiB, or less if less is expected. For 200000 bytes the buffer goes 65536,
    // 131072, 200000.
    dst.resize(std::min<size_t>(expected, size_t(1) << 16));
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        // Growing the buffer may move it, so the output pointer is worked out again on each pass.
        zs.next_out = dst.data() + produced;
        zs.avail_out = uInt(dst.size() - produced);
        // With Z_FINISH, running out of output room is reported as Z_BUF_ERROR; here that means
        // another pass with a larger buffer, not damage.
        rc = inflate(&zs, Z_FINISH);
        produced = dst.size() - zs.avail_out;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            break;
        // Room left over means the input ran dry. A full buffer of the expected size must not
        // grow, or a stream could exceed the header's claim.
        if (zs.avail_out != 0 || dst.size() == expected)
            break; // input ended, or full
        dst.resize(std::min(expected, dst.size() * 2));
    }
    inflateEnd(&zs);
    // Both are needed: the end of the stream shows that it is complete and its checksum matched,
    // the count that the header told the truth.
    if (rc == Z_STREAM_END && produced == expected)
        return true;
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR) {
        error = fileName + ": zlib error in the compressed data";
    } else if (rc == Z_STREAM_END) {
        // Output never exceeds the expected size, so a stream that ended with the wrong count is a
        // short one.
        error = fileName + ": length mismatch (header says " + std::to_string(expected) +
                " bytes, stream holds " + std::to_string(produced) + ")";
    } else if (zs.avail_in == 0) {
        // All the input was used without reaching the end of the stream. If input is left instead,
        // the output filled up first.
        error = fileName + ": compressed data is truncated";
    } else {
        error = fileName + ": length mismatch (stream holds more than the header's " +
                std::to_string(expected) + " bytes)";
    }
    return false;
}

bool decodePvr(const std::vector<uint8_t>& pvr, const std::string& fileName, Image& out, std::string& error) {
    // Covers every fixed offset read below, the last field being bytes 48 to 51.
    if (pvr.size() < kPvrHeaderSize) {
        error = fileName + ": PVR header is truncated";
        return false;
    }
    const uint8_t* h = pvr.data();
    if (readLittle32(h) != kPvrVersion) {
        error = fileName + ": not a PVR version 3 texture (bad magic)";
        return false;
    }
    uint32_t flags = readLittle32(h + 4);
    uint64_t format = readLittle64(h + 8);
    uint32_t height = readLittle32(h + 24);
    uint32_t width = readLittle32(h + 28);
    uint32_t depth = readLittle32(h + 32);
    uint32_t surfaces = readLittle32(h + 36);
    uint32_t faces = readLittle32(h + 40);
    uint32_t mipmaps = readLittle32(h + 44);
    uint32_t metadata = readLittle32(h + 48);
    // Checked before any multiplication, so the pixel count times four stays within 268435456.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        error = fileName + ": texture size " + std::to_string(width) + "x" + std::to_string(height) +
                " is out of range (1 to 8192)";
        return false;
    }
    // Several surfaces, faces or mipmaps are accepted, but only the first image after the metadata
    // is decoded.
    if (depth != 1 || surfaces == 0 || faces == 0 || mipmaps == 0) {
        error = fileName + ": unsupported PVR layout (depth, surfaces, faces or mipmaps)";
        return false;
    }
    unsigned bytesPerPixel = 0;
    if (format == kFormatRgba8888) {
        bytesPerPixel = 4;
    } else if (format == kFormatRgba4444 || format == kFormatRgba5551 || format == kFormatRgb565) {
        bytesPerPixel = 2;
    } else {
        error = fileName + ": unsupported PVR pixel format";
        return false;
    }
    // The size check above keeps this subtraction from wrapping below zero. The metadata itself is
    // skipped unread.
    if (metadata > kMaxMetadata || metadata > pvr.size() - kPvrHeaderSize) {
        error = fileName + ": PVR metadata runs past the end of the data";
        return false;
    }
    size_t start = kPvrHeaderSize + metadata;
    size_t count = size_t(width) * height;
    // The start lies within the data by now, so the subtraction cannot wrap. Extra bytes after the
    // first image are allowed, as further mipmaps would be.
    if (pvr.size() - start < count * bytesPerPixel) {
        error = fileName + ": pixel data is shorter than the header says";
        return false;
    }
    const uint8_t* src = pvr.data() + start;
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* d = &rgba[i * 4];
        if (bytesPerPixel == 4) {
            // These texels already have the byte order that Image uses.
            std::memcpy(d, src + i * 4, 4);
            continue;
        }
        // 16-bit texels are little-endian words with the first channel in the top bits.
        unsigned v = unsigned(src[i * 2]) | (unsigned(src[i * 2 + 1]) << 8);
        if (format == kFormatRgba4444) {
            // For example 0xF80F has the channels 15, 8, 0, 15 and becomes 255, 136, 0, 255.
            d[0] = widen((v >> 12) & 15, 4);
            d[1] = widen((v >> 8) & 15, 4);
            d[2] = widen((v >> 4) & 15, 4);
            d[3] = widen(v & 15, 4);
        } else if (format == kFormatRgba5551) {
            d[0] = widen((v >> 11) & 31, 5);
            d[1] = widen((v >> 6) & 31, 5);
            d[2] = widen((v >> 1) & 31, 5);
            // One bit of alpha is either clear or opaque.
            d[3] = (v & 1) ? 255 : 0;
        } else {
            d[0] = widen((v >> 11) & 31, 5);
            // Green has six bits here, so it needs its own mask and width; 0xF800 is pure red. The
            // format has no alpha, so each pixel is opaque.
            d[1] = widen((v >> 5) & 63, 6);
            d[2] = widen(v & 31, 5);
            d[3] = 255;
        }
    }
    // Images hold straight alpha; a premultiplied file is undone so that the texture's
    // own premultiplication does not darken it twice.
    if (flags & kPvrPremultiplied) {
        for (size_t i = 0; i < count; ++i) {
            uint8_t* d = &rgba[i * 4];
            unsigned a = d[3];
            // Zero would divide by zero, and 255 would change nothing.
            if (a == 0 || a == 255)
                continue;
            for (int c = 0; c < 3; ++c) {
                // Divides by alpha, rounded: colour 64 at alpha 128 gives (16320 + 64) / 128 =
                // 128. A colour above its alpha, such as 200 at 100, gives 510 and is held at 255.
                unsigned v = (d[c] * 255u + a / 2) / a;
                d[c] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    out.width = int(width);
    out.height = int(height);
    out.rgba = std::move(rgba);
    return true;
}

} // namespace

bool decodePvrCcz(const std::vector<uint8_t>& bytes, const std::string& fileName, Image& out,
                  std::string& error) {
    if (bytes.size() < kCczHeaderSize) {
        error = fileName + ": file is too short for a CCZ header";
        return false;
    }
    if (std::memcmp(bytes.data(), "CCZ!", 4) != 0) {
        error = fileName + ": not a CCZ file (bad magic)";
        return false;
    }
    uint16_t compression = readBig16(bytes.data() + 4);
    if (compression != 0) {
        error = fileName + ": unsupported CCZ compression type " + std::to_string(compression);
        return false;
    }
    uint32_t length = readBig32(bytes.data() + 12);
    // Anything shorter could not hold the inner header. The upper limit is applied before a byte
    // is unpacked.
    if (length < kPvrHeaderSize || length > kMaxUncompressed) {
        error = fileName + ": uncompressed length " + std::to_string(length) + " is out of range";
        return false;
    }
    size_t compressed = bytes.size() - kCczHeaderSize;
    // zlib counts its input in 32 bits, so a larger size would be cut short in the cast.
    if (compressed == 0 || compressed > UINT32_MAX) {
        error = fileName + ": compressed data is missing or too large";
        return false;
    }
    std::vector<uint8_t> pvr;
    if (!inflateExactly(bytes.data() + kCczHeaderSize, compressed, length, pvr, fileName, error)) {
        return false;
    }
    return decodePvr(pvr, fileName, out, error);
}

bool encodePvrCcz(const Image& image, std::vector<uint8_t>& out) {
    // The pixel buffer must match the size exactly: 2 by 3 needs 24 bytes. A refused image leaves
    // the output untouched.
    if (image.width <= 0 || image.height <= 0 || uint32_t(image.width) > kMaxSide ||
        uint32_t(image.height) > kMaxSide ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        return false;
    }
    std::vector<uint8_t> pvr;
    pvr.reserve(kPvrHeaderSize + image.rgba.size());
    // The order of these writes sets the offsets that decodePvr reads: flags at 4, format at 8,
    // height at 24 before width at 28, and pixels from byte 52.
    putLittle32(pvr, kPvrVersion);
    putLittle32(pvr, 0); // straight alpha
    putLittle64(pvr, kFormatRgba8888);
    putLittle32(pvr, 0); // linear colour space
    putLittle32(pvr, 0); // unsigned normalised bytes
    putLittle32(pvr, uint32_t(image.height));
    putLittle32(pvr, uint32_t(image.width));
    putLittle32(pvr, 1); // depth
    putLittle32(pvr, 1); // surfaces
    putLittle32(pvr, 1); // faces
    putLittle32(pvr, 1); // mipmap levels
    putLittle32(pvr, 0); // metadata bytes
    pvr.insert(pvr.end(), image.rgba.begin(), image.rgba.end());

    // compressBound gives the worst case, so the output cannot run out of room. packedSize goes in
    // as the capacity and comes back as the bytes used, and only those are copied below.
    uLongf packedSize = compressBound(uLong(pvr.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, pvr.data(), uLong(pvr.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    // Cleared only once compression has succeeded, so a failure keeps the caller's old contents.
    out.clear();
    out.reserve(kCczHeaderSize + packedSize);
    out.insert(out.end(), {'C', 'C', 'Z', '!'});
    putBig16(out, 0); // zlib
    putBig16(out, 2); // container version
    putBig32(out, 0); // reserved
    // The unpacked length, at offset 12, is what decodePvrCcz passes on as the exact size to
    // expect.
    putBig32(out, uint32_t(pvr.size()));
    out.insert(out.end(), packed.begin(), packed.begin() + long(packedSize));
    return true;
}

} // namespace engine
