// Decompression with a ceiling and parsing of submitted races.
#include "RaceInput.h"

#include <zlib.h>

#include <cstring>

#include "ReplayCodec.h"

bool RaceInput::inflateLimited(const std::string& bytes, size_t limit, std::string& out, std::string& error) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // 15 is the largest window zlib supports, so streams made with any smaller window can be read
    // too.
    if (inflateInit2(&z, 15 + 32) != Z_OK) { // 32: zlib or gzip header, told apart by zlib
        error = "cannot start decompression";
        return false;
    }
    out.clear();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    char buffer[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // Input that stops early makes inflate return Z_BUF_ERROR without a message, hence the
        // fallback text. Empty input ends here as well.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            error = std::string("damaged compressed race (") + (z.msg ? z.msg : "truncated") + ")";
            return false;
        }
        const size_t produced = sizeof buffer - z.avail_out;
        // Checked before appending, so out never grows beyond limit; a result of exactly limit
        // bytes is accepted. Each round adds at most one 64 KiB buffer.
        if (out.size() + produced > limit) {
            inflateEnd(&z);
            error = "the race inflates past " + std::to_string(limit >> 20) + " MiB";
            return false;
        }
        out.append(buffer, produced);
        // Here inflate took the last input bytes without producing output or reaching the end of
        // the stream, so no further call could finish it.
        if (rc == Z_OK && produced == 0 && z.avail_in == 0) {
            inflateEnd(&z);
            error = "damaged compressed race (truncated)";
            return false;
        }
    }
    // inflate stops at the end of the first stream, so bytes left over are not part of the race. A
    // second gzip member appended to the first is refused for the same reason.
    const bool trailing = z.avail_in != 0;
    inflateEnd(&z);
    if (trailing) {
        error = "damaged compressed race (bytes after its end)";
        return false;
    }
    return true;
}

bool RaceInput::decode(const std::string& bytes, Replay& out, std::string& error) {
    const std::string magic = ReplayCodec::kMagic;
    std::string text;
    // Plain text is recognised by the codec's magic at the start; anything else, including input
    // shorter than the magic, is treated as compressed. Both paths obey the same size ceiling.
    if (bytes.compare(0, magic.size(), magic) == 0) {
        if (bytes.size() > ReplayCodec::kMaxFileBytes) {
            error = "the race is larger than " + std::to_string(ReplayCodec::kMaxFileBytes >> 20) + " MiB";
            return false;
        }
        text = bytes;
    } else if (!inflateLimited(bytes, ReplayCodec::kMaxFileBytes, text, error)) {
        return false;
    }
    return ReplayCodec::parse(text, "race", out, error);
}

std::string RaceInput::compress(const std::string& text) {
    // compressBound gives the worst-case size, and compress2 then stores the real one in size, to
    // which out is cut. An empty result means failure, because even empty text compresses to a few
    // bytes.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK)
        return std::string();
    out.resize(size);
    return out;
}
