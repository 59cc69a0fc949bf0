// The shared cache of sprite frames. A sheet is taken whole or not at all: a frame list
// whose texture is missing or too small for its frames adds nothing.
#include <algorithm>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SpriteFrame.h"

namespace engine {

namespace {

std::string folderOf(const std::string& path) {
    // The slash stays on the result so a file name can be appended directly: "ui/menu.plist" gives
    // "ui/", and a bare "menu.plist" gives an empty string.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string textureFor(const std::string& plistFile, const PlistSheet& sheet) {
    if (!sheet.textureFileName.empty())
        return folderOf(plistFile) + sheet.textureFileName;
    const std::string ext = ".plist";
    std::string base = plistFile;
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // ending. "ui/menu.plist" becomes "ui/menu.pvr.ccz"; a name without the ending keeps its full
    // text before the suffix.
    if (base.size() >= ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0) {
        base.resize(base.size() - ext.size());
    }
    return base + ".pvr.ccz";
}

bool fitsTexture(const PlistFrame& f, const Texture2D& t) {
    // A rotated frame is stored on its side, so one of 30x50 takes up 50 across and 30 down in the
    // texture.
    float w = f.rotated ? f.frame.size.height : f.frame.size.width;
    float h = f.rotated ? f.frame.size.width : f.frame.size.height;
    return f.frame.origin.x >= 0 && f.frame.origin.y >= 0 &&
           f.frame.origin.x + w <= float(t.getPixelsWide()) &&
           f.frame.origin.y + h <= float(t.getPixelsHigh());
}

} // namespace

SpriteFrameCache& SpriteFrameCache::shared() {
    // Never destroyed, like the texture cache whose textures its frames hold.
    static SpriteFrameCache* cache = new SpriteFrameCache();
    return *cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plistFile) {
    // Names are compared exactly as passed. A sheet that failed earlier is not in the list, so
    // asking again retries it.
    if (std::find(sheets_.begin(), sheets_.end(), plistFile) != sheets_.end())
        return true;
    std::vector<uint8_t> bytes;
    if (!readFileBytes(FileUtils::shared().fullPathForFilename(plistFile), bytes)) {
        logWarning("%s: cannot read file", plistFile.c_str());
        return false;
    }
    PlistSheet sheet;
    std::string error;
    if (!parseSpriteSheetPlist(std::string(bytes.begin(), bytes.end()), plistFile, sheet, error)) {
        logWarning("%s", error.c_str());
        return false;
    }
    // The texture lives beside its frame list; a name that climbs out of that folder is
    // not ours to follow.
    if (sheet.textureFileName.find('/') != std::string::npos ||
        sheet.textureFileName.find('\\') != std::string::npos) {
        logWarning("%s: textureFileName \"%s\" must be a plain file name", plistFile.c_str(),
                   sheet.textureFileName.c_str());
        return false;
    }
    std::string textureFile = textureFor(plistFile, sheet);
    Texture2D* texture = TextureCache::shared().addImage(textureFile);
    if (!texture) {
        logWarning("%s: cannot load its texture %s", plistFile.c_str(), textureFile.c_str());
        return false;
    }
    // Every frame is checked before the first one is stored; merging the two loops would leave
    // half a sheet behind when a later frame fails.
    for (const PlistFrame& f : sheet.frames) {
        if (!fitsTexture(f, *texture)) {
            logWarning("%s: frame '%s' lies outside the texture %s", plistFile.c_str(), f.name.c_str(),
                       textureFile.c_str());
            return false;
        }
    }
    for (const PlistFrame& f : sheet.frames) {
        // A frame of the same name from an earlier sheet is replaced here.
        frames_[f.name] = SpriteFrame::create(texture, f.frame, f.rotated, f.offset, f.sourceSize, f.name);
    }
    sheets_.push_back(plistFile);
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    // Null is ignored and leaves an existing entry of that name in place.
    if (frame)
        frames_[name] = RefPtr<SpriteFrame>(frame);
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) {
    auto found = frames_.find(name);
    // The pointer is borrowed from the cache's own reference; a caller that keeps it past a
    // removal must take its own reference.
    if (found != frames_.end())
        return found->second.get();
    logWarning("sprite frame not found: %s", name.c_str());
    // The handler runs after the lookup has failed and the map is not searched again, so this call
    // returns null even if the handler adds the frame.
    if (missing_)
        missing_(name);
    return nullptr;
}

// Unlike spriteFrameByName, this neither logs nor calls the missing-frame handler.
bool SpriteFrameCache::hasFrame(const std::string& name) const {
    return frames_.count(name) != 0;
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    // The sheet list must go with the frames, or addSpriteFramesWithFile would report success for
    // a sheet whose frames are gone.
    sheets_.clear();
}

void SpriteFrameCache::purgeSharedSpriteFrameCache() {
    shared().removeSpriteFrames();
}

} // namespace engine
