// Reading the manifest. Families of frames are written once as groups with shared defaults;
// a "button" entry stands for its normal and its selected frame.
#include "Manifest.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace artgen {

using nlohmann::json;

namespace {

// Thrown only inside this file and turned into the error text at the parse boundary.
struct ManifestError {
    // Already names the place, such as the sheet or font; parseManifest() puts the file name in
    // front.
    std::string what;
};

// Being noreturn, it lets the helpers carry on after a failed test without a return value of their
// own.
[[noreturn]] void fail(const std::string& what) {
    throw ManifestError{what};
}

// Returns a reference into j, so j must outlive it. A value that is no object is reported as a
// missing key too. A key holding null counts as present, and the caller's type test has to deal
// with it.
const json& need(const json& j, const char* key, const std::string& where) {
    if (!j.is_object() || !j.contains(key))
        fail(where + ": missing \"" + key + "\"");
    return j.at(key);
}

std::string needString(const json& j, const char* key, const std::string& where) {
    const json& v = need(j, key, where);
    if (!v.is_string())
        fail(where + ": \"" + key + "\" must be a string");
    return v.get<std::string>();
}

// Maps a profile width to the variant used there; several widths may share one variant. Null,
// which is what a sheet without the key passes in, gives an empty map. Whether the widths and
// variants exist is left to check(), which can see all profiles.
std::map<int, std::string> readSuffix(const json& j, const std::string& where) {
    std::map<int, std::string> out;
    if (j.is_null())
        return out;
    if (!j.is_object())
        fail(where + ": \"suffix\" must map profile widths to variants");
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.value().is_string())
            fail(where + ": suffix for " + it.key() + " must be a string");
        int width = 0;
        try {
            width = std::stoi(it.key());
        } catch (...) {
            // Catches both text that is no number and a number too large for int. The new
            // exception leaves the handler and travels on to parseManifest().
            fail(where + ": suffix key \"" + it.key() + "\" is not a profile width");
        }
        out[width] = it.value().get<std::string>();
    }
    return out;
}

// The entry wins over the defaults key by key, and neither input is changed. Only "vars" is merged
// one level deeper: defaults with scale ptm and vars A=1, B=2, with an entry of vars B=3, give
// scale ptm and vars A=1, B=3.
json merged(const json& defaults, const json& entry) {
    json out = defaults.is_object() ? defaults : json::object();
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() == "vars" && out.contains("vars") && it.value().is_object()) {
            for (auto v = it.value().begin(); v != it.value().end(); ++v)
                out["vars"][v.key()] = v.value();
        } else {
            // Also takes "vars" when the defaults have none or the entry's value is no object; in
            // the second case the bad value replaces the defaults and readPicture() reports it.
            out[it.key()] = it.value();
        }
    }
    return out;
}

// Expects an entry with its defaults already merged in. The caller supplies the name because a
// button's two frames derive theirs from one entry.
PictureSpec readPicture(const json& j, const std::string& name, const std::string& where) {
    PictureSpec p;
    p.name = name;
    p.svg = needString(j, "svg", where);
    if (j.contains("vars")) {
        const json& vars = j.at("vars");
        if (!vars.is_object())
            fail(where + ": \"vars\" must be an object");
        for (auto it = vars.begin(); it != vars.end(); ++it) {
            if (it.value().is_string())
                p.vars[it.key()] = it.value().get<std::string>();
            else if (it.value().is_number())
                p.vars[it.key()] = it.value().dump();
            else
                fail(where + ": variable " + it.key() + " must be a string or a number");
        }
    }
    if (j.contains("size")) {
        const json& s = j.at("size");
        if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_number())
            fail(where + ": \"size\" must be [width, height]");
        // Comes after "vars" on purpose: a "size" replaces any W and H given there.
        p.vars["W"] = s[0].dump();
        p.vars["H"] = s[1].dump();
    }
    // An entry without a scale is uniform.
    const json scale = j.value("scale", json("uniform"));
    if (scale.is_string()) {
        const std::string s = scale.get<std::string>();
        if (s == "uniform")
            p.scale = ScaleMode::Uniform;
        else if (s == "ptm")
            p.scale = ScaleMode::Ptm;
        else if (s == "screen")
            p.scale = ScaleMode::Screen;
        else
            fail(where + ": unknown scale \"" + s + "\"");
    } else if (scale.is_object() && scale.contains("span") && scale["span"].is_number()) {
        p.scale = ScaleMode::Span;
        p.spanFraction = scale["span"].get<float>();
        // The range is above 0 up to and including 4. Written as a negated test, it would refuse
        // NaN as well.
        if (!(p.spanFraction > 0.0f && p.spanFraction <= 4.0f))
            fail(where + ": span out of range");
    } else if (scale.is_object() && scale.contains("fixed") && scale["fixed"].is_array() &&
               scale["fixed"].size() == 2) {
        p.scale = ScaleMode::Fixed;
        // Elements that are no numbers make get() throw a library exception, which parseManifest()
        // turns into the error text; the same goes for the variant names below.
        p.fixedWidth = scale["fixed"][0].get<int>();
        p.fixedHeight = scale["fixed"][1].get<int>();
        if (p.fixedWidth <= 0 || p.fixedHeight <= 0)
            fail(where + ": fixed size must be positive");
    } else {
        fail(where + ": \"scale\" must be uniform, ptm, screen, {span: f} or {fixed: [w, h]}");
    }
    if (j.contains("variants")) {
        // The list stays empty without this key, and framesFor() takes an empty list as "in all
        // variants".
        for (const json& v : j.at("variants"))
            p.onlyVariants.push_back(v.get<std::string>());
    }
    return p;
}

// One entry of a frame list: a frame, a button (two frames) or a group reference.
void readFrameEntry(const json& entry, const json& groups, const json& defaults, const std::string& where,
                    std::vector<PictureSpec>& out, int depth) {
    // Stops a group that refers to itself, directly or through others. Entries of a sheet start at
    // depth 0 and each group adds one, so a frame may sit inside four groups but not five.
    if (depth > 4)
        fail(where + ": groups nested too deeply");
    if (entry.contains("group")) {
        const std::string g = needString(entry, "group", where);
        if (!groups.contains(g))
            fail(where + ": unknown group \"" + g + "\"");
        const json& group = groups.at(g);
        // The group's own defaults override those handed down from an enclosing group, and each
        // member in turn overrides both.
        const json groupDefaults = merged(defaults, group.value("defaults", json::object()));
        // Collected apart from out, so that the variant limit below touches only this group's
        // frames and not those already in the list.
        std::vector<PictureSpec> members;
        for (const json& member : need(group, "frames", "group " + g))
            readFrameEntry(member, groups, groupDefaults, "group " + g, members, depth + 1);
        if (entry.contains("variants")) {
            std::vector<std::string> only = entry.at("variants").get<std::vector<std::string>>();
            // A limit on the reference replaces what the members said themselves; the two are not
            // combined. Of the other keys on a group reference nothing is read.
            for (PictureSpec& m : members)
                m.onlyVariants = only;
        }
        out.insert(out.end(), members.begin(), members.end());
        return;
    }
    const json j = merged(defaults, entry);
    if (j.contains("button")) {
        // A button "play" gives play_normal.png and play_selected.png, in that order. The second
        // is a copy of the first with only the name and the pressed flag changed, so svg, vars,
        // scale and variants are shared.
        const std::string base = needString(j, "button", where);
        PictureSpec normal = readPicture(j, base + "_normal.png", where + " " + base);
        PictureSpec selected = normal;
        selected.name = base + "_selected.png";
        selected.pressed = true;
        out.push_back(normal);
        out.push_back(selected);
        return;
    }
    const std::string name = needString(j, "name", where);
    out.push_back(readPicture(j, name, where + " " + name));
}

// A missing key means an empty list, so scenes need only name what they use.
std::vector<std::string> stringList(const json& j, const char* key, const std::string& where) {
    std::vector<std::string> out;
    if (!j.contains(key))
        return out;
    const json& list = j.at(key);
    if (!list.is_array())
        fail(where + ": \"" + key + "\" must be a list");
    for (const json& s : list) {
        if (!s.is_string())
            fail(where + ": \"" + key + "\" must hold strings");
        out.push_back(s.get<std::string>());
    }
    return out;
}

// Checks what a single entry cannot know: references between parts and duplicate names. It needs
// the complete manifest, so it runs last, and it throws at the first problem.
void check(const Manifest& m) {
    std::set<std::string> profileNames;
    for (const ProfileSpec& p : m.profiles)
        profileNames.insert(p.name);
    // Both sides of a suffix must exist: the variant as a profile name and the key as the width of
    // some profile. They need not be the same profile, which is how one variant can serve several
    // widths.
    auto checkSuffix = [&](const std::map<int, std::string>& suffix, const std::string& owner) {
        for (const auto& [width, variant] : suffix) {
            if (!profileNames.count(variant))
                fail(owner + ": variant " + variant + " is no profile");
            bool known = false;
            for (const ProfileSpec& p : m.profiles)
                known = known || p.width == width;
            if (!known)
                fail(owner + ": " + std::to_string(width) + " is no profile width");
        }
    };
    std::set<std::string> outputs;
    for (const SheetSpec& s : m.sheets) {
        checkSuffix(s.suffix, "sheet " + s.name);
        for (const std::string& v : s.variants()) {
            // Fresh for each variant, so one frame name may appear twice in a sheet if the two
            // entries are limited to different variants. Within one variant names must be unique.
            std::set<std::string> names;
            for (const PictureSpec* f : s.framesFor(v)) {
                if (!names.insert(f->name).second)
                    fail("sheet " + s.name + ": frame " + f->name + " listed twice");
                if (s.sizeIndependent() && f->scale != ScaleMode::Fixed)
                    fail("sheet " + s.name + ": frame " + f->name + " needs a fixed size");
            }
        }
    }
    for (const ImageSpec& i : m.images) {
        if (!profileNames.count(i.profile))
            fail("image " + i.picture.name + ": unknown profile");
        // An image's name is its path in the output folder, so a second one would overwrite the
        // first.
        if (!outputs.insert(i.picture.name).second)
            fail("image " + i.picture.name + " listed twice");
    }
    for (const FontSpec& f : m.fonts) {
        checkSuffix(f.suffix, "font " + f.name);
        // ArtBuilder::buildFonts() looks the cell size up with at() and relies on this test.
        for (const std::string& v : f.variants())
            if (!f.cells.count(v))
                fail("font " + f.name + ": no cell size for " + v);
    }
    for (const SceneSpec& s : m.scenes) {
        for (const std::string& sheet : s.sheets)
            if (!m.sheet(sheet))
                fail("scene " + s.name + ": unknown sheet " + sheet);
        for (const std::string& font : s.fonts)
            if (!m.font(font))
                fail("scene " + s.name + ": unknown font " + font);
    }
}

} // namespace

std::vector<std::string> SheetSpec::variants() const {
    // One empty name instead of no name, so callers looping over the variants still build a sheet
    // without suffixes once.
    if (suffix.empty())
        return {""};
    std::vector<std::string> out;
    // The map is sorted by width, so variants come in the order of the smallest width using them,
    // each once. Widths 480 and 854 for 480x320 and 960 for 960x640 give 480x320, 960x640.
    for (const auto& [width, variant] : suffix)
        if (std::find(out.begin(), out.end(), variant) == out.end())
            out.push_back(variant);
    return out;
}

// The pointers lead into frames, so they hold only while this spec stays in place and its frames
// are not changed. Manifest order is kept.
std::vector<const PictureSpec*> SheetSpec::framesFor(const std::string& variant) const {
    std::vector<const PictureSpec*> out;
    for (const PictureSpec& f : frames) {
        if (f.onlyVariants.empty() ||
            std::find(f.onlyVariants.begin(), f.onlyVariants.end(), variant) != f.onlyVariants.end())
            out.push_back(&f);
    }
    return out;
}

// Without suffixes the plain name serves every width. Otherwise a width that is not in the map
// gives an empty string, which callers must take as "no file".
std::string SheetSpec::fileBaseFor(int profileWidth) const {
    if (suffix.empty())
        return name;
    auto it = suffix.find(profileWidth);
    return it == suffix.end() ? std::string() : name + "-" + it->second;
}

// Unlike a sheet, a font with no suffixes has no variants at all, so nothing is drawn for it.
std::vector<std::string> FontSpec::variants() const {
    std::vector<std::string> out;
    for (const auto& [width, variant] : suffix)
        if (std::find(out.begin(), out.end(), variant) == out.end())
            out.push_back(variant);
    return out;
}

// An empty string means that the font has no file for this width.
std::string FontSpec::fileFor(int profileWidth) const {
    auto it = suffix.find(profileWidth);
    return it == suffix.end() ? std::string() : name + "-" + it->second + ".png";
}

// Matches the name built from the size, such as 480x320, and gives null if there is none. The
// pointer leads into the profiles vector and dies with it or when it grows; sheet() and font()
// work the same way.
const ProfileSpec* Manifest::profile(const std::string& name) const {
    for (const ProfileSpec& p : profiles)
        if (p.name == name)
            return &p;
    return nullptr;
}

const SheetSpec* Manifest::sheet(const std::string& name) const {
    for (const SheetSpec& s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

const FontSpec* Manifest::font(const std::string& name) const {
    for (const FontSpec& f : fonts)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The widest screen width that uses the variant: with 480 and 854 both mapped to 480x320 the
// answer is 854. If no width maps to it, the profile's own width is taken, and 0 is left if there
// is no such profile either.
int Manifest::servedWidth(const std::map<int, std::string>& suffix, const std::string& variant) const {
    int widest = 0;
    for (const auto& [width, v] : suffix)
        if (v == variant)
            widest = std::max(widest, width);
    if (widest == 0) {
        if (const ProfileSpec* p = profile(variant))
            widest = p->width;
    }
    return widest;
}

// Everything is read into a local manifest and checked there; out is assigned only at the end, so
// on failure it keeps its old content.
bool parseManifest(const std::string& text, const std::string& fileName, Manifest& out, std::string& error) {
    Manifest m;
    try {
        // Bad syntax throws here and ends in the std::exception handler below.
        const json root = json::parse(text);
        for (const json& p : need(root, "profiles", "manifest")) {
            ProfileSpec spec;
            spec.width = need(p, "width", "profile").get<int>();
            spec.height = need(p, "height", "profile").get<int>();
            spec.ptm = need(p, "ptm", "profile").get<float>();
            // The name is made from the size and not read from the file. Suffixes and images must
            // refer to a profile in exactly this form.
            spec.name = std::to_string(spec.width) + "x" + std::to_string(spec.height);
            m.profiles.push_back(spec);
        }
        // A missing "groups" is fine as long as nothing refers to one. value() needs an object,
        // which need() has established for root above.
        const json groups = root.value("groups", json::object());
        for (const json& s : need(root, "sheets", "manifest")) {
            SheetSpec sheet;
            sheet.name = needString(s, "name", "sheet");
            const std::string where = "sheet " + sheet.name;
            // The default json() is null, which readSuffix() reads as "no suffix".
            sheet.suffix = readSuffix(s.value("suffix", json()), where);
            for (const json& f : need(s, "frames", where))
                readFrameEntry(f, groups, json::object(), where, sheet.frames, 0);
            m.sheets.push_back(std::move(sheet));
        }
        for (const json& i : root.value("images", json::array())) {
            ImageSpec image;
            const std::string name = needString(i, "name", "image");
            image.picture = readPicture(i, name, "image " + name);
            image.profile = needString(i, "profile", "image " + name);
            image.portrait = i.value("portrait", false);
            m.images.push_back(std::move(image));
        }
        for (const json& f : root.value("fonts", json::array())) {
            FontSpec font;
            font.name = needString(f, "name", "font");
            const std::string where = "font " + font.name;
            font.suffix = readSuffix(need(f, "suffix", where), where);
            const json& cells = need(f, "cells", where);
            for (auto it = cells.begin(); it != cells.end(); ++it) {
                const json& c = it.value();
                if (!c.is_array() || c.size() != 2)
                    fail(where + ": cells must be [width, height]");
                font.cells[it.key()] = {c[0].get<int>(), c[1].get<int>()};
            }
            // Without the key the colour that FontSpec starts with stays; the same holds for the
            // outline.
            font.fill = f.value("fill", font.fill);
            font.outline = f.value("outline", font.outline);
            m.fonts.push_back(std::move(font));
        }
        for (const json& s : root.value("sounds", json::array()))
            m.sounds.push_back({needString(s, "file", "sound"), needString(s, "recipe", "sound")});
        for (const json& c : root.value("copies", json::array()))
            m.copies.push_back({needString(c, "from", "copy"), needString(c, "to", "copy")});
        for (const json& a : root.value("appIcons", json::array())) {
            AppIconSpec icon;
            const std::string name = needString(a, "name", "app icon");
            const std::string where = "app icon " + name;
            icon.picture = readPicture(a, name, where);
            for (const json& size : need(a, "sizes", where)) {
                // Allows 1 to 4096. The integer test comes first, so a fraction such as 16.5 is
                // refused and not cut to 16.
                if (!size.is_number_integer() || size.get<int>() <= 0 || size.get<int>() > 4096)
                    fail(where + ": sizes must be pixel counts");
                icon.sizes.push_back(size.get<int>());
            }
            // Left out, it is 0, which buildAppIcons() takes as "no window icon". Zero therefore
            // passes the range test, unlike in the list of sizes.
            icon.windowSize = a.value("window", 0);
            if (icon.windowSize < 0 || icon.windowSize > 4096)
                fail(where + ": window size out of range");
            m.appIcons.push_back(std::move(icon));
        }
        for (const json& s : root.value("scenes", json::array())) {
            SceneSpec scene;
            scene.name = needString(s, "name", "scene");
            const std::string where = "scene " + scene.name;
            scene.sheets = stringList(s, "sheets", where);
            scene.frames = stringList(s, "frames", where);
            scene.fonts = stringList(s, "fonts", where);
            scene.files = stringList(s, "files", where);
            const json images = s.value("images", json::object());
            for (auto it = images.begin(); it != images.end(); ++it)
                scene.images[std::stoi(it.key())] = it.value().get<std::vector<std::string>>();
            m.scenes.push_back(std::move(scene));
        }
        // Has to stay inside the try block, since it reports through fail() as well.
        check(m);
    } catch (const ManifestError& e) {
        // ManifestError is no std::exception, so it needs a handler of its own; here what is a
        // field, below it is a call.
        error = fileName + ": " + e.what;
        return false;
    } catch (const std::exception& e) {
        error = fileName + ": " + e.what();
        return false;
    }
    out = std::move(m);
    return true;
}

// The path doubles as the file name in the messages. An empty file opens without trouble and then
// fails as bad JSON.
bool loadManifest(const std::string& path, Manifest& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseManifest(text.str(), path, out, error);
}

} // namespace artgen
