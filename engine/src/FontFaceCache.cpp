// FreeType handles live for the whole process: labels are re-rendered at any time, and
// tearing the library down at exit would race other static destructors for nothing.
#include "FontFaceCache.h"

#ifdef MORVASSO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "engine/Log.h"

namespace engine {

// Opens FreeType faces on demand, keeps them for later calls, and finds a substitute font for a
// given character. The face method starts the library on first use and stores only faces that open
// and are scalable. fallbackFor lists the system's fonts once, remembers its choice for each
// character and gets the face through the same cache. Callers share the returned faces, so a size
// set on one is seen by every other user of it.
FontFaceCache& FontFaceCache::shared() {
    static FontFaceCache* cache = new FontFaceCache();
    return *cache;
}

FT_Face FontFaceCache::face(const std::string& path, std::string& error, int index) {
    // The index is part of the key because one font file can hold several faces.
    const auto key = std::make_pair(path, index);
    auto found = faces_.find(key);
    if (found != faces_.end())
        return found->second;
    if (!library_ && !initFailed_ && FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        // Remembered so that a failed start is not tried again; later calls go straight to the
        // error below.
        initFailed_ = true;
    }
    if (!library_) {
        error = "FreeType could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), index, &face) != 0) {
        error = "cannot open font";
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        error = "not a scalable font";
        return nullptr;
    }
    faces_[key] = face;
    return face;
}

void FontFaceCache::loadFallbacks() {
    if (fallbacksLoaded_)
        return;
    // Set before the work starts, so a failure below leaves the list short or empty for good
    // instead of repeating the search.
    fallbacksLoaded_ = true;
#ifdef MORVASSO_HAVE_FONTCONFIG
    // fontconfig's own order for a sans-serif face, trimmed to the fonts that add
    // characters the ones before them lack: the usual desktop fallback chain.
    if (!FcInit()) {
        log("FontFaceCache :: fontconfig could not start; no fallback fonts");
        return;
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern)
        return;
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set)
        return;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcCharSet* charset = nullptr;
        FcBool scalable = FcFalse;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
            continue;
        if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        Fallback f;
        f.path = reinterpret_cast<const char*>(file);
        f.index = index;
        // The set owns the strings and charsets read from it. The path is copied and the charset
        // gets its own reference, because both must outlive FcFontSetDestroy below.
        f.charset = FcCharSetCopy(charset);
        fallbacks_.push_back(f);
    }
    FcFontSetDestroy(set);
#endif
}

FT_Face FontFaceCache::fallbackFor(FT_ULong code, std::string* path) {
    loadFallbacks();
    auto known = fallbackOf_.find(code);
    int chosen = -1;
    if (known != fallbackOf_.end()) {
        chosen = known->second;
    } else {
#ifdef MORVASSO_HAVE_FONTCONFIG
        for (size_t i = 0; i < fallbacks_.size() && chosen < 0; ++i) {
            if (!FcCharSetHasChar(static_cast<FcCharSet*>(fallbacks_[i].charset), FcChar32(code)))
                continue;
            std::string error;
            FT_Face candidate = face(fallbacks_[i].path, error, fallbacks_[i].index);
            // The charset is a quick first filter; the opened face has the last word, where glyph
            // index 0 means the character is missing.
            if (candidate && FT_Get_Char_Index(candidate, code) != 0)
                chosen = int(i);
        }
#endif
        // A miss is stored too, as -1, so a character that no font has is searched for only once.
        fallbackOf_[code] = chosen;
    }
    if (chosen < 0)
        return nullptr;
    if (path)
        *path = fallbacks_[size_t(chosen)].path;
    std::string error;
    return face(fallbacks_[size_t(chosen)].path, error, fallbacks_[size_t(chosen)].index);
}

} // namespace engine
