// The art manifest: the one description of which frame goes into which sheet, how each
// picture is drawn and scaled for every screen profile, and which fonts, images and sounds
// the game loads. The art builder and the art tests both read it.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace artgen {

struct ProfileSpec {
    std::string name; // "480x320"
    int width = 0;
    int height = 0;
    float ptm = 32.0f;
};

// How a picture drawn for the 480 x 320 design screen becomes pixels on a profile.
enum class ScaleMode {
    Uniform, // by profile height / 320
    Ptm,     // by PTM_RATIO / 32, so physics sizes read from the sprite stay the same in metres
    Screen,  // exactly the widest screen served by the variant (cover, centred)
    Span,    // width a fraction of the widest served screen, height uniform (tiles that wrap)
    Fixed,   // a given pixel size whatever the profile
};

struct PictureSpec {
    std::string name;                        // frame or file name, e.g. "game_car.png"
    std::string svg;                         // source path relative to the resources folder
    std::map<std::string, std::string> vars; // template variables (values "@path" read a file)
    bool pressed = false;                    // the selected look of a button: darker, shifted down
    ScaleMode scale = ScaleMode::Uniform;
    float spanFraction = 1.0f;
    int fixedWidth = 0, fixedHeight = 0;
    std::vector<std::string> onlyVariants; // empty: every variant of its sheet
};

struct SheetSpec {
    std::string name;                  // base name, e.g. "game_sheet_ALL"
    std::map<int, std::string> suffix; // profile width -> variant; empty: no suffix
    std::vector<PictureSpec> frames;

    bool sizeIndependent() const { return suffix.empty(); }
    std::vector<std::string> variants() const; // distinct, in profile order
    // Frames built into one variant ("" for a size-independent sheet).
    std::vector<const PictureSpec*> framesFor(const std::string& variant) const;
    // "name-variant" or "name" when size-independent; empty when the profile has none.
    std::string fileBaseFor(int profileWidth) const;
};

struct ImageSpec {
    PictureSpec picture;
    std::string profile;   // the profile whose scale or screen size it is drawn for
    bool portrait = false; // stored a quarter turn clockwise (the game turns it back)
};

struct FontSpec {
    std::string name;                                 // base name, e.g. "hud_fnt_score"
    std::map<int, std::string> suffix;                // profile width -> variant
    std::map<std::string, std::pair<int, int>> cells; // variant -> cell width, height
    std::string fill = "#ffffff";
    std::string outline = "#000000";

    std::vector<std::string> variants() const;
    std::string fileFor(int profileWidth) const; // "name-variant.png"
};

struct SoundSpec {
    std::string file;   // "click.mp3"
    std::string recipe; // path relative to the resources folder
};

// The application icon: one drawing rendered as square PNGs for the desktop's icon theme
// (icons/hicolor/NxN/apps/NAME.png), kept as a self-contained scalable SVG, and written once
// more as the window's own icon.
struct AppIconSpec {
    PictureSpec picture;    // picture.name is the icon name, e.g. "com.ondrava.morvasso"
    std::vector<int> sizes; // pixel sizes of the theme's PNGs
    int windowSize = 0;     // pixel size of window_icon.png; 0: none
};

struct CopySpec {
    std::string from; // absolute path of an installed file
    std::string to;   // relative to the output folder
};

// What one screen asks for, written from the game's side, so that tests can prove the
// sheets it loads hold every frame it names.
struct SceneSpec {
    std::string name;
    std::vector<std::string> sheets; // base names, resolved by the suffix rule
    std::vector<std::string> frames;
    std::vector<std::string> fonts;                 // font base names
    std::map<int, std::vector<std::string>> images; // profile width -> plain image files
    std::vector<std::string> files;                 // other files: sounds, the TTF font
};

struct Manifest {
    std::vector<ProfileSpec> profiles;
    std::vector<SheetSpec> sheets;
    std::vector<ImageSpec> images;
    std::vector<FontSpec> fonts;
    std::vector<SoundSpec> sounds;
    std::vector<CopySpec> copies;
    std::vector<SceneSpec> scenes;
    std::vector<AppIconSpec> appIcons;

    const ProfileSpec* profile(const std::string& name) const;
    const SheetSpec* sheet(const std::string& name) const;
    const FontSpec* font(const std::string& name) const;
    // Widest screen drawn with a variant's art (1024x768 also serves 1280x768).
    int servedWidth(const std::map<int, std::string>& suffix, const std::string& variant) const;
};

// Reads and checks the manifest; on failure returns false with "<file>: <problem>".
bool loadManifest(const std::string& path, Manifest& out, std::string& error);
bool parseManifest(const std::string& text, const std::string& fileName, Manifest& out, std::string& error);

} // namespace artgen
