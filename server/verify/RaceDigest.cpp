// The digest that tells one race from another on the verified boards.
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>

#include "RaceBoard.h"

namespace lb {

namespace {

constexpr size_t kMaxRaceText = 64u << 20; // the largest race file the game reads

// The race as text: as sent (a plain replay file) or inflated from zlib or gzip. Empty
// when it is neither, or inflates past the limit.
std::string raceText(const std::string& bytes) {
    static const std::string magic = "MORVASSO-REPLAY";
    if (bytes.compare(0, magic.size(), magic) == 0)
        return bytes;
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        return std::string();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    std::string out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        out.append(chunk, sizeof chunk - z.avail_out);
        if (out.size() > kMaxRaceText || (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && out.compare(0, magic.size(), magic) == 0 ? out : std::string();
}

// Start record and inputs, one line each as the replay holds them: without the file's
// header, the game version, the build (boards are per build already), what the client says
// it ended with, and the checksum, none of which change what was raced.
std::string canonical(const std::string& text) {
    static const char* const dropped[] = {
        "MORVASSO-REPLAY", "version=", "build=", "score=", "end=", "checksum"};
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        bool keep = !line.empty();
        for (const char* prefix : dropped)
            keep = keep && line.rfind(prefix, 0) != 0;
        if (keep)
            out += line + '\n';
    }
    return out;
}

} // namespace

std::string raceDigest(const std::string& race) {
    const std::string text = raceText(race);
    // Bytes that are no race file still get a digest of their own, so the same bytes match.
    const std::string content = text.empty() ? race : canonical(text);
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(content.data(), content.size(), hash, &size, EVP_sha256(), nullptr) != 1)
        return std::string();
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", hash[i]);
        hex += two;
    }
    return hex;
}

} // namespace lb
