// The physics build's name for the browser build's verifier under node: the same first
// 128 bits, in hex, of SHA-256 over the reference races' text as the native verifier
// gives (BuildId.cpp), hashed by node's own crypto module since this build
// has no OpenSSL.
#include <emscripten.h>

#include <cstdlib>

#include "ReferenceRaces.h"

// clang-format off
EM_JS(char*, morvasso_sha256_hex, (const char* text, int size), {
    const bytes = HEAPU8.slice(text, text + size);
    const hex = require('crypto').createHash('sha256').update(bytes).digest('hex');
    const length = lengthBytesUTF8(hex) + 1;
    const out = _malloc(length);
    stringToUTF8(hex, out, length);
    return out;
});
// clang-format on

std::string ReferenceRaces::buildId(const std::string& endStates, const std::string& version) {
    const std::string text = buildText(endStates, version);
    char* hex = morvasso_sha256_hex(text.data(), static_cast<int>(text.size()));
    std::string id = hex ? std::string(hex).substr(0, 32) : std::string();
    std::free(hex);
    return id;
}
