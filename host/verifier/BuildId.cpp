// The physics build's name, hashed from the reference races' end states. Kept apart from
// the races themselves so that a build without OpenSSL (the browser's) can run the races
// and hash their text with another tool.
#include <openssl/evp.h>

#include "ReferenceRaces.h"

std::string ReferenceRaces::buildId(const std::string& endStates, const std::string& version) {
    const std::string text = buildText(endStates, version);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned int i = 0; i < 16 && i < size; ++i) {
        id += hex[digest[i] >> 4];
        id += hex[digest[i] & 15];
    }
    return id;
}
