// Reading and writing the frame lists that sprite-sheet packers produce (XML property
// lists, formats 1 to 3). libplist does the XML; this file checks the shape and the
// "{{x,y},{w,h}}" strings, and turns every surprise into an error naming the file.
#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/SpriteFrame.h"

namespace engine {

namespace {

#if defined(__EMSCRIPTEN__)
// The browser build's C++ library has no floating-point from_chars: the same grammar
// (an optional minus, digits with an optional fraction, an optional exponent; no hex, no
// leading space) is matched here and the matched text converted by strtof, which rounds
// it the same way in the C locale the game runs in.
struct FloatChars {
    // Where reading stopped: just past the number, or the start of the input when no number was
    // found.
    const char* ptr;
    std::errc ec;
};
FloatChars floatFromChars(const char* first, const char* last, float& value) {
    const char* p = first;
    // Advances p over a run of digits and returns how many there were, so the callers below can
    // tell an empty run from a real one.
    const auto digits = [&p, last] {
        const char* start = p;
        while (p != last && *p >= '0' && *p <= '9')
            ++p;
        return p - start;
    };
    if (p != last && *p == '-')
        ++p;
    const auto whole = digits();
    long fraction = 0;
    if (p != last && *p == '.') {
        ++p;
        fraction = digits();
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, while "-" and "." are
    // refused.
    if (whole == 0 && fraction == 0)
        return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* mark = p++;
        if (p != last && (*p == '+' || *p == '-'))
            ++p;
        if (digits() == 0)
            p = mark; // "1e" reads as 1, as from_chars does
    }
    // The copy gives strtof a terminated string holding just the matched text, so it cannot read
    // on into characters the grammar above did not accept.
    const std::string text(first, p);
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise look like a failure of this number.
    errno = 0;
    value = std::strtof(text.c_str(), nullptr);
    if (errno == ERANGE)
        return {p, std::errc::result_out_of_range};
    return {p, std::errc()};
}
#endif

constexpr float kMaxSide = 8192;
// Offsets and sizes beyond this are damage, and keep later float arithmetic exact.
constexpr float kMaxCoordinate = 1 << 20;
// libplist parses nested containers recursively; a frame list nests four deep, so
// anything far deeper is refused before it can exhaust the stack.
constexpr int kMaxNesting = 64;

// compare shortens the range at the end of the text, so a cut-off tag simply does not match. pos
// must not exceed the length of s, which holds for positions returned by find.
bool startsAt(const std::string& s, size_t pos, const char* word) {
    return s.compare(pos, std::char_traits<char>::length(word), word) == 0;
}

// Upper bound of the container nesting: counts opening and closing dict/array tags
// without trying to understand comments or text, which can only overestimate.
int nestingDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    for (size_t pos = text.find('<'); pos != std::string::npos; pos = text.find('<', pos + 1)) {
        if (startsAt(text, pos, "</dict") || startsAt(text, pos, "</array")) {
            // Stray closing tags stop at zero; a negative depth would hide the same number of real
            // openings later.
            if (depth > 0)
                --depth;
            continue;
        }
        if (!startsAt(text, pos, "<dict") && !startsAt(text, pos, "<array"))
            continue;
        size_t close = text.find('>', pos);
        // A self-closed container holds nothing, and no closing tag follows to lower the depth
        // again.
        if (close != std::string::npos && text[close - 1] == '/')
            continue; // <dict/>
        // Siblings do not add up, since each closing tag lowers the depth: a dict holding two
        // arrays, one after the other, gives 2.
        deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

struct PlistDeleter {
    // Frees the whole tree below the node, so only a root may be held this way; children belong to
    // their parent.
    void operator()(void* node) const { plist_free(plist_t(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Parses a brace list of numbers such as "{{1,2},{3,4}}" into values, checking the exact
// nesting shape: rect = 2 groups of 2, point and size = 1 group of 2.
class BraceReader {
  public:
    // The string is held by reference and must outlive the reader.
    explicit BraceReader(const std::string& s) : s_(s) {}
    // The chain stops at the first mismatch with the position left where it was, so a reader that
    // has failed is not used again.
    bool pair(float& a, float& b) { return take('{') && number(a) && take(',') && number(b) && take('}'); }
    // Without this last check, trailing text as in "{1,2}x" would be accepted.
    bool end() {
        skipSpace();
        return pos_ == s_.size();
    }
    // Consumes the character only when it matches; the blanks before it are skipped in either
    // case.
    bool take(char c) {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

  private:
    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t'))
            ++pos_;
    }
    bool number(float& v) {
        skipSpace();
        const char* first = s_.data() + pos_;
        const char* last = s_.data() + s_.size();
        if (first != last && *first == '+')
            return false;
#if defined(__EMSCRIPTEN__)
        auto r = floatFromChars(first, last, v);
#else
        // The general format takes both "12.5" and "1e3" but no hex, and it reads within the given
        // range without depending on the locale.
        auto r = std::from_chars(first, last, v, std::chars_format::general);
#endif
        // from_chars also accepts "inf" and "nan". The isfinite test is needed for NaN, because
        // comparing it with the limit is false and would let it through.
        if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate) {
            return false;
        }
        // Moves past the number only once it is accepted, so the next take sees the comma or brace
        // right after it.
        pos_ = size_t(r.ptr - s_.data());
        return true;
    }
    const std::string& s_;
    size_t pos_ = 0;
};

// Negative values are allowed, since an offset can point either way. On failure out may already
// hold the first number.
bool parsePoint(const std::string& s, Vec2& out) {
    BraceReader r(s);
    return r.pair(out.x, out.y) && r.end();
}
// Zero is allowed, but a negative width or height is refused.
bool parseSize(const std::string& s, Size& out) {
    BraceReader r(s);
    return r.pair(out.width, out.height) && r.end() && out.width >= 0 && out.height >= 0;
}
bool parseRect(const std::string& s, Rect& out) {
    BraceReader r(s);
    // For "{{2,4},{30,50}}" the outer brace is taken first, then the pair 2,4 as origin, the
    // comma, the pair 30,50 as size, and the closing brace. The origin may be negative here; the
    // bounds checks deal with that later.
    return r.take('{') && r.pair(out.origin.x, out.origin.y) && r.take(',') &&
           r.pair(out.size.width, out.size.height) && r.take('}') && r.end() && out.size.width >= 0 &&
           out.size.height >= 0;
}

// A missing node, a node of another type and an empty string all give empty text, so callers that
// must tell them apart look at the node type themselves. The result is a copy and does not depend
// on the tree.
std::string stringValue(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    uint64_t length = 0;
    const char* p = plist_get_string_ptr(node, &length);
    return p ? std::string(p, size_t(length)) : std::string();
}

// Reads one key of a frame; the error names the frame and the key.
class FrameReader {
  public:
    // The location text and the error string are held by reference and must outlive the reader.
    // The error is written only when a read fails.
    FrameReader(plist_t dict, const std::string& where, std::string& error)
        : dict_(dict), where_(where), error_(error) {}
    bool rect(const char* key, Rect& out) {
        return parsed(key, [&](const std::string& s) { return parseRect(s, out); });
    }
    bool point(const char* key, Vec2& out) {
        return parsed(key, [&](const std::string& s) { return parsePoint(s, out); });
    }
    bool size(const char* key, Size& out) {
        return parsed(key, [&](const std::string& s) { return parseSize(s, out); });
    }
    // Absent means false (format 1 has no rotation).
    bool flag(const char* key, bool& out) {
        plist_t node = plist_dict_get_item(dict_, key);
        if (!node) {
            out = false;
            return true;
        }
        // Only a real boolean counts; an integer 1 or the string "true" is an error rather than a
        // guess.
        if (plist_get_node_type(node) != PLIST_BOOLEAN) {
            error_ = where_ + ": key '" + key + "' is not a boolean";
            return false;
        }
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        out = v != 0;
        return true;
    }

  private:
    // Shared path for the string-valued keys: find the key, check that it is a string, then hand
    // its text to the given parser. A value of another type is reported with empty text between
    // the quotes.
    template <class Parse> bool parsed(const char* key, Parse parse) {
        plist_t node = plist_dict_get_item(dict_, key);
        if (!node) {
            error_ = where_ + ": missing key '" + key + "'";
            return false;
        }
        std::string text = stringValue(node);
        if (plist_get_node_type(node) != PLIST_STRING || !parse(text)) {
            error_ = where_ + ": bad value for '" + key + "': \"" + text + "\"";
            return false;
        }
        return true;
    }
    plist_t dict_;
    const std::string& where_;
    std::string& error_;
};

// Picks the key names by format: 3 has its own set, while 1 and 2 share the other. The reads are
// chained, so the error names the first key that fails and the later ones are not looked at.
bool readFrame(plist_t dict, int format, const std::string& where, PlistFrame& out, std::string& error) {
    if (plist_get_node_type(dict) != PLIST_DICT) {
        error = where + ": frame entry is not a dictionary";
        return false;
    }
    FrameReader r(dict, where, error);
    if (format == 3) {
        return r.rect("textureRect", out.frame) && r.point("spriteOffset", out.offset) &&
               r.flag("textureRotated", out.rotated) && r.size("spriteSourceSize", out.sourceSize);
    }
    return r.rect("frame", out.frame) && r.point("offset", out.offset) && r.flag("rotated", out.rotated) &&
           r.size("sourceSize", out.sourceSize);
}

// The same test as the one against the loaded texture, but using the size stated in the list. A
// rotated 30x50 frame at x = 100 needs a sheet at least 150 wide, not 130.
bool insideSheet(const PlistFrame& f, const Size& sheet) {
    float w = f.rotated ? f.frame.size.height : f.frame.size.width;
    float h = f.rotated ? f.frame.size.width : f.frame.size.height;
    return f.frame.origin.x >= 0 && f.frame.origin.y >= 0 && f.frame.origin.x + w <= sheet.width &&
           f.frame.origin.y + h <= sheet.height;
}

// Whole values are written without a point, so 64 becomes "64". Others get nine significant
// digits, which is enough for a float to read back as the same value.
std::string number(float v) {
    char buf[32];
    if (v == std::floor(v) && std::fabs(v) < 1e9f) {
        std::snprintf(buf, sizeof buf, "%.0f", double(v));
    } else {
        std::snprintf(buf, sizeof buf, "%.9g", double(v));
    }
    return buf;
}
std::string pointText(float x, float y) {
    return "{" + number(x) + "," + number(y) + "}";
}
std::string rectText(float x, float y, float w, float h) {
    return "{" + pointText(x, y) + "," + pointText(w, h) + "}";
}

} // namespace

bool parseSpriteSheetPlist(const std::string& text, const std::string& fileName, PlistSheet& out,
                           std::string& error) {
    // Starts from an empty sheet so nothing from an earlier parse survives. The fields are filled
    // as reading goes on, so after a false return out can hold part of a sheet and must not be
    // used.
    out = PlistSheet();
    // libplist takes the length as 32 bits; a longer text would be silently cut by the casts
    // below.
    if (text.empty() || text.size() > UINT32_MAX) {
        error = fileName + ": empty or oversized frame list";
        return false;
    }
    if (plist_is_binary(text.data(), uint32_t(text.size()))) {
        error = fileName + ": not an XML property list";
        return false;
    }
    // This has to run before the XML parser, whose recursion is what the limit guards.
    if (nestingDepth(text) > kMaxNesting) {
        error = fileName + ": property list nests too deeply";
        return false;
    }
    plist_t raw = nullptr;
    plist_from_xml(text.data(), uint32_t(text.size()), &raw);
    // Takes ownership at once, so every early return below frees the tree. Nodes fetched from it
    // are borrowed and must not be freed separately.
    PlistPtr root(raw);
    if (!raw) {
        error = fileName + ": not an XML property list";
        return false;
    }
    if (plist_get_node_type(raw) != PLIST_DICT) {
        error = fileName + ": top level is not a dictionary";
        return false;
    }
    // Used when the metadata or its format entry is missing.
    int format = 2;
    plist_t metadata = plist_dict_get_item(raw, "metadata");
    if (metadata) {
        if (plist_get_node_type(metadata) != PLIST_DICT) {
            error = fileName + ": metadata is not a dictionary";
            return false;
        }
        plist_t formatNode = plist_dict_get_item(metadata, "format");
        if (formatNode) {
            // Stays 0 when the entry is not an unsigned integer, so a wrong type falls into the
            // same range error as an unknown format.
            uint64_t v = 0;
            if (plist_get_node_type(formatNode) == PLIST_UINT)
                plist_get_uint_val(formatNode, &v);
            if (v < 1 || v > 3) {
                error = fileName + ": unsupported frame list format";
                return false;
            }
            format = int(v);
        }
        plist_t nameNode = plist_dict_get_item(metadata, "textureFileName");
        if (nameNode) {
            out.textureFileName = stringValue(nameNode);
            // A NUL inside the name would open some other, shorter file name.
            if (plist_get_node_type(nameNode) != PLIST_STRING || out.textureFileName.empty() ||
                out.textureFileName.find('\0') != std::string::npos) {
                error = fileName + ": textureFileName is not a file name";
                return false;
            }
        }
        plist_t sizeNode = plist_dict_get_item(metadata, "size");
        // A size node that is not a string gives empty text, which parseSize refuses, so the wrong
        // type and bad text share one error. A missing size is accepted.
        if (sizeNode && !parseSize(stringValue(sizeNode), out.textureSize)) {
            error = fileName + ": bad metadata size \"" + stringValue(sizeNode) + "\"";
            return false;
        }
        if (out.textureSize.width > kMaxSide || out.textureSize.height > kMaxSide) {
            error = fileName + ": texture size exceeds 8192x8192";
            return false;
        }
    }
    plist_t frames = plist_dict_get_item(raw, "frames");
    if (!frames || plist_get_node_type(frames) != PLIST_DICT) {
        error = fileName + ": missing 'frames' dictionary";
        return false;
    }
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(frames, &it);
    // libplist allocates the iterator and leaves it to the caller to free; the owner does so on
    // the error returns inside the loop too.
    std::unique_ptr<void, decltype(&std::free)> iterOwner(it, &std::free);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(frames, it, &key, &value);
        // Each step returns a fresh copy of the key, which must be freed every round. It is owned
        // before the end test so that no path skips that.
        std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
        // A null value marks the end of the dictionary.
        if (!value)
            break;
        PlistFrame frame;
        frame.name = key ? key : "";
        std::string where = fileName + ": frame '" + frame.name + "'";
        if (!readFrame(value, format, where, frame, error))
            return false;
        // A sheet that states no size, or has a zero side, skips this check; SpriteFrameCache
        // still compares the frames with the real texture before storing them.
        bool hasSheetSize = out.textureSize.width > 0 && out.textureSize.height > 0;
        if (hasSheetSize && !insideSheet(frame, out.textureSize)) {
            error = where + " lies outside the texture";
            return false;
        }
        out.frames.push_back(std::move(frame));
    }
    return true;
}

// Writes the format 2 layout that parseSpriteSheetPlist reads. Setting an item hands the child to
// its dictionary, so only the root needs an owner, and a child must not be freed once it is
// attached.
std::string writeSpriteSheetPlist(const PlistSheet& sheet) {
    PlistPtr root(plist_new_dict());
    plist_t frames = plist_new_dict();
    for (const PlistFrame& f : sheet.frames) {
        plist_t d = plist_new_dict();
        const Rect& r = f.frame;
        // Width and height are written as the upright size even for a rotated frame; the reading
        // side swaps them when it checks bounds.
        plist_dict_set_item(
            d, "frame",
            plist_new_string(rectText(r.origin.x, r.origin.y, r.size.width, r.size.height).c_str()));
        plist_dict_set_item(d, "offset", plist_new_string(pointText(f.offset.x, f.offset.y).c_str()));
        plist_dict_set_item(d, "rotated", plist_new_bool(f.rotated));
        // Where the trimmed pixels sit inside the untrimmed image, top-left origin.
        float colorX = (f.sourceSize.width - r.size.width) / 2 + f.offset.x;
        // The offset counts upwards while this rectangle counts down from the top, hence the
        // minus. A 60x40 crop of a 100x80 image with offset (5,10) starts at x = 20 + 5 = 25 and y
        // = 20 - 10 = 10.
        float colorY = (f.sourceSize.height - r.size.height) / 2 - f.offset.y;
        plist_dict_set_item(d, "sourceColorRect",
                            plist_new_string(rectText(colorX, colorY, r.size.width, r.size.height).c_str()));
        plist_dict_set_item(d, "sourceSize",
                            plist_new_string(pointText(f.sourceSize.width, f.sourceSize.height).c_str()));
        // Names are the dictionary keys, so if two frames share a name the later one replaces the
        // earlier.
        plist_dict_set_item(frames, f.name.c_str(), d);
    }
    plist_dict_set_item(root.get(), "frames", frames);
    plist_t metadata = plist_new_dict();
    // Must agree with the key names used above: readFrame looks for "frame", "offset" and
    // "sourceSize" in format 2, but for other names in format 3.
    plist_dict_set_item(metadata, "format", plist_new_uint(2));
    // The reader takes a missing name as "<base>.pvr.ccz" but refuses an empty one.
    if (!sheet.textureFileName.empty())
        plist_dict_set_item(metadata, "textureFileName", plist_new_string(sheet.textureFileName.c_str()));
    // Written even when unknown: "{0,0}" reads back as a sheet without a stated size and turns off
    // the bounds check there.
    plist_dict_set_item(
        metadata, "size",
        plist_new_string(pointText(sheet.textureSize.width, sheet.textureSize.height).c_str()));
    plist_dict_set_item(root.get(), "metadata", metadata);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    // The buffer belongs to libplist, so the text is copied out before it is freed. If no XML was
    // produced the result is an empty string, which callers can take as failure.
    std::string text = xml ? std::string(xml, length) : std::string();
    plist_to_xml_free(xml);
    return text;
}

} // namespace engine
