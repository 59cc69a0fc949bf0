// A sprite frame holds its texture alive, so a sprite outlives a purge of the cache.
#include "engine/SpriteFrame.h"

namespace engine {

RefPtr<SpriteFrame> SpriteFrame::create(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                        const Vec2& offset, const Size& originalSize,
                                        const std::string& name) {
    RefPtr<SpriteFrame> f = RefPtr<SpriteFrame>::adopt(new SpriteFrame());
    f->texture_ = RefPtr<Texture2D>(texture);
    f->rect_ = rectInPixels;
    f->rotated_ = rotated;
    f->offset_ = offset;
    f->originalSize_ = originalSize;
    f->name_ = name;
    return f;
}

} // namespace engine
