/*
 * Draws random bytes and SHA-256 digests and hands both out as lower-case hex, with an empty
 * string standing for failure.
 */
#include "TokenCrypto.h"

#include <sys/random.h>
#ifndef __EMSCRIPTEN__
#include <openssl/evp.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace lb {

namespace {
// Each byte gives two characters, high half first: 0x3c becomes "3c".
std::string toHex(const unsigned char* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xf]);
    }
    return out;
}
} // namespace

std::string TokenCrypto::randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    size_t got = 0;
    // getrandom() may deliver fewer bytes than asked, so got advances until the buffer is full.
    while (got < bytes) {
#ifdef __EMSCRIPTEN__
        // The browser's crypto.getRandomValues, at most 256 bytes a call.
        const size_t chunk = std::min<size_t>(bytes - got, 256);
        const ssize_t n = getentropy(buf.data() + got, chunk) == 0 ? ssize_t(chunk) : -1;
#else
        ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
#endif
        if (n < 0) {
            // A signal only interrupted the call; any other error drops the partly filled buffer.
            if (errno == EINTR)
                continue;
            return {};
        }
        got += static_cast<size_t>(n);
    }
    return toHex(buf.data(), bytes);
}

// The browser build draws random names only; keeping tokens hashed is the service's job.
#ifndef __EMSCRIPTEN__
std::string TokenCrypto::sha256Hex(const std::string& text) {
    // Sized for the largest digest; EVP_Digest sets len to 32 here, giving 64 characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        return {};
    return toHex(digest, len);
}
#endif

} // namespace lb
