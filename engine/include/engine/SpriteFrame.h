// Sprite frames (a rectangle of a texture, possibly stored rotated in its sheet) and the
// shared cache that sprite sheets fill. Sheets are a ".plist" frame list (Apple property
// list, XML, as sprite-sheet packers write it: frames/<name>/{frame, offset, rotated,
// sourceColorRect, sourceSize}, metadata/{format, textureFileName, size}) with the
// ".pvr.ccz" texture of the same base name.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Texture.h"
#include "engine/Types.h"

namespace engine {

class SpriteFrame : public Ref {
  public:
    static RefPtr<SpriteFrame> create(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                      const Vec2& offset, const Size& originalSize, const std::string& name);
    Texture2D* getTexture() const { return texture_.get(); }
    // Rectangle in the texture, in pixels, as the frame appears on screen (width and
    // height unrotated even when the sheet stores it rotated).
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; } // stored 90 degrees clockwise in the sheet
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }
    const std::string& getName() const { return name_; }

  private:
    RefPtr<Texture2D> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

// One parsed frame description from a .plist.
struct PlistFrame {
    std::string name;
    Rect frame; // origin in the texture (pixels); size as shown on screen
    Vec2 offset;
    bool rotated = false; // when true, frame.size is the on-screen (unrotated) size
    Size sourceSize;
};
struct PlistSheet {
    std::string textureFileName; // from metadata, may be empty
    Size textureSize;
    std::vector<PlistFrame> frames;
};
// Parser of outside input: false with "<file>: <problem>" on any damage, never a crash.
bool parseSpriteSheetPlist(const std::string& text, const std::string& fileName, PlistSheet& out,
                           std::string& error);
// Writer used by the art builder (format 2 frame lists).
std::string writeSpriteSheetPlist(const PlistSheet& sheet);

class SpriteFrameCache {
  public:
    static SpriteFrameCache& shared();
    // Loads "<base>.plist" and its texture (the metadata's textureFileName, else
    // "<base>.pvr.ccz"). Returns false and logs "<file>: <problem>" on failure.
    bool addSpriteFramesWithFile(const std::string& plistFile);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when no loaded sheet holds the frame: logs "sprite frame not found: <name>" and
    // calls the missing-frame handler (tests install one that fails the test).
    SpriteFrame* spriteFrameByName(const std::string& name);
    bool hasFrame(const std::string& name) const;
    void removeSpriteFrames();
    // Drops every frame and the record of loaded sheets.
    static void purgeSharedSpriteFrameCache();
    size_t frameCount() const { return frames_.size(); }
    const std::vector<std::string>& loadedSheets() const { return sheets_; }

    using MissingFrameHandler = std::function<void(const std::string& frameName)>;
    void setMissingFrameHandler(MissingFrameHandler h) { missing_ = std::move(h); }

  private:
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
    std::vector<std::string> sheets_;
    MissingFrameHandler missing_;
};

} // namespace engine
