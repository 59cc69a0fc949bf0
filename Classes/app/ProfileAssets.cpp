// Look-ups in the profile table the build writes from the manifest.
#include "app/ProfileAssets.h"

#include "app/ProfileAssetsTable.h"

namespace profile_assets {

// Finds the art for a screen by scanning constant tables in order. Each look-up first turns the
// requested width into one the tables hold, then compares both that width and the family or scene
// name. Sheets and fonts stop at the first matching row, while scene images collect all matches.
int profileWidthFor(int width) {
    int chosen = 0;
    int widest = 0;
    for (int i = 0; i < kProfileCount; ++i) {
        const int w = kProfileWidths[i];
        // Zero means nothing wide enough has been found yet. If the widths were 480 and 800, both
        // 600 and 900 would give 800.
        if (w >= width && (chosen == 0 || w < chosen))
            chosen = w;
        if (w > widest)
            widest = w;
    }
    return chosen != 0 ? chosen : widest;
}

std::string sheetFile(const std::string& family, int profileWidth) {
    const int width = profileWidthFor(profileWidth);
    for (int i = 0; i < kSheetCount; ++i)
        if (kSheets[i].profileWidth == width && family == kSheets[i].family)
            return kSheets[i].file;
    return std::string();
}

Font font(const std::string& family, int profileWidth) {
    const int width = profileWidthFor(profileWidth);
    for (int i = 0; i < kFontCount; ++i)
        if (kFonts[i].profileWidth == width && family == kFonts[i].family)
            return Font{kFonts[i].file, kFonts[i].cellWidth, kFonts[i].cellHeight};
    return Font{};
}

std::vector<Image> sceneImages(const std::string& scene, int profileWidth) {
    const int width = profileWidthFor(profileWidth);
    std::vector<Image> out;
    for (int i = 0; i < kSceneImageCount; ++i)
        if (kSceneImages[i].profileWidth == width && scene == kSceneImages[i].scene)
            out.push_back(Image{kSceneImages[i].file, kSceneImages[i].portrait});
    // No match gives an empty list, not an error.
    return out;
}

} // namespace profile_assets
