// FreeType handles live for the whole process: labels are re-rendered at any time, and
// tearing the library down at exit would race other static destructors for nothing.
#include "FontFaceCache.h"

namespace engine {

FontFaceCache& FontFaceCache::shared() {
    static FontFaceCache* cache = new FontFaceCache();
    return *cache;
}

FT_Face FontFaceCache::face(const std::string& path, std::string& error) {
    auto found = faces_.find(path);
    if (found != faces_.end())
        return found->second;
    if (!library_ && !initFailed_ && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        initFailed_ = true;
    }
    if (!library_) {
        error = "FreeType could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
        error = "cannot open font";
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        error = "not a scalable font";
        return nullptr;
    }
    faces_[path] = face;
    return face;
}

} // namespace engine
