// One texture per resolved path, decoded by file extension.
#include <algorithm>
#include <cctype>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Texture.h"

namespace engine {

namespace {

// Compares backwards from the last characters, ignoring case, so "A.PNG" matches ".png". The
// length check keeps the reverse walk from running past the start of s.
bool endsWith(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size())
        return false;
    return std::equal(suffix.rbegin(), suffix.rend(), s.rbegin(), [](char a, char b) {
        // tolower is undefined for negative values other than EOF, and plain char may be signed,
        // hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

TextureCache& TextureCache::shared() {
    // Never destroyed: textures must not outlive the renderer they were uploaded to.
    static TextureCache* cache = new TextureCache();
    return *cache;
}

// The returned pointer is borrowed: the cache holds the reference. Failures give null and are not
// stored, so a later call tries the file again.
Texture2D* TextureCache::addImage(const std::string& file) {
    // Keying by the resolved path lets different names for one file share a texture.
    std::string path = FileUtils::shared().fullPathForFilename(file);
    auto found = textures_.find(path);
    if (found != textures_.end())
        return found->second.get();

    bool png = endsWith(file, ".png");
    if (!png && !endsWith(file, ".pvr.ccz")) {
        logWarning("%s: unsupported image type (expected .png or .pvr.ccz)", file.c_str());
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes)) {
        logWarning("%s: cannot read file", file.c_str());
        return nullptr;
    }
    Image image;
    std::string error;
    bool ok = png ? decodePng(bytes, file, image, error) : decodePvrCcz(bytes, file, image, error);
    if (!ok) {
        logWarning("%s", error.c_str());
        return nullptr;
    }
    RefPtr<Texture2D> texture = Texture2D::createWithImage(image, file);
    if (!texture)
        return nullptr;
    // Taken before the move below, which hands the reference to the map.
    Texture2D* raw = texture.get();
    textures_[path] = std::move(texture);
    return raw;
}

// Only looks up; a file not yet added gives null and is not loaded.
Texture2D* TextureCache::textureForKey(const std::string& file) const {
    auto found = textures_.find(FileUtils::shared().fullPathForFilename(file));
    return found == textures_.end() ? nullptr : found->second.get();
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 means the map holds the last reference. Raw pointers from addImage do not
        // count, so they dangle once their entry is erased.
        if (it->second->getReferenceCount() == 1) {
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine
