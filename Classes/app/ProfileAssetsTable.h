// The rows of the profile table that the build writes from resources/manifest.json
// (tools/profiletable); ProfileAssets.h is how the game reads them.
#pragma once

namespace profile_assets {

struct SheetRow {
    const char* family; // "game_sheet_ALL"
    int profileWidth;
    const char* file; // "game_sheet_ALL-1024x768.plist"
};

struct FontRow {
    const char* family; // "hud_fnt_score"
    int profileWidth;
    const char* file; // "hud_fnt_score-1024x768.png"
    int cellWidth;
    int cellHeight;
};

struct ImageRow {
    const char* scene; // the manifest's name of the screen: "splash", "main_menu"
    int profileWidth;
    const char* file;
    bool portrait; // stored a quarter turn clockwise; the screen turns it back
};

extern const int kProfileWidths[];
extern const int kProfileCount;
extern const SheetRow kSheets[];
extern const int kSheetCount;
extern const FontRow kFonts[];
extern const int kFontCount;
extern const ImageRow kSceneImages[];
extern const int kSceneImageCount;

} // namespace profile_assets
