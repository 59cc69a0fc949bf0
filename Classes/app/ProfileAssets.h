// Which art file a screen profile loads: the sprite sheets and digit fonts of each family,
// and the plain images a screen shows. The table comes from resources/manifest.json at
// build time, so the game asks for exactly the files the art builder makes.
//
// A width that is no profile's (only seen without a GameApp) uses the narrowest profile
// at least as wide, or the widest.
#pragma once
#include <string>
#include <vector>

namespace profile_assets {

// The profile width whose art a screen of that profile width loads.
int profileWidthFor(int width);

// "family-variant.plist" (or "family.plist" for a size-independent sheet); empty when
// the profile has no sheet of that family.
std::string sheetFile(const std::string& family, int profileWidth);

struct Font {
    std::string file; // "family-variant.png"; empty when the profile has none
    int cellWidth = 0;
    int cellHeight = 0;
};
Font font(const std::string& family, int profileWidth);

struct Image {
    std::string file;
    bool portrait = false; // stored a quarter turn clockwise; the screen turns it back
};
// The images the screen named as in the manifest's scenes ("splash", "main_menu") shows
// on the profile, in the manifest's order.
std::vector<Image> sceneImages(const std::string& scene, int profileWidth);

} // namespace profile_assets
