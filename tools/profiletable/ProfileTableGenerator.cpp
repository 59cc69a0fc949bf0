// Writes the game's profile table (which sheet, font and image file each screen profile
// loads) from resources/manifest.json, so the game asks for exactly what the art builder
// makes. Run by the build:  morvasso_profiletable <manifest.json> <output.cpp> [<art-files.txt>]
// The optional list names, one "WIDTH FILE" a line, every file the table sends a profile
// to: the browser build packs each profile's art apart from the rest.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Manifest.h"

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string table(const artgen::Manifest& m) {
    std::ostringstream out;
    out << "// Written by tools/profiletable from resources/manifest.json at build time; not edited\n"
           "// by hand.\n"
           "#include \"app/ProfileAssetsTable.h\"\n\n"
           "namespace profile_assets {\n\n";

    out << "const int kProfileWidths[] = {";
    for (size_t i = 0; i < m.profiles.size(); ++i)
        out << (i ? ", " : "") << m.profiles[i].width;
    out << "};\nconst int kProfileCount = " << m.profiles.size() << ";\n\n";

    out << "const SheetRow kSheets[] = {\n";
    int sheets = 0;
    for (const artgen::SheetSpec& sheet : m.sheets) {
        for (const artgen::ProfileSpec& p : m.profiles) {
            const std::string base = sheet.fileBaseFor(p.width);
            if (base.empty())
                continue;
            out << "    {" << quoted(sheet.name) << ", " << p.width << ", " << quoted(base + ".plist")
                << "},\n";
            ++sheets;
        }
    }
    out << "};\nconst int kSheetCount = " << sheets << ";\n\n";

    out << "const FontRow kFonts[] = {\n";
    int fonts = 0;
    for (const artgen::FontSpec& font : m.fonts) {
        for (const artgen::ProfileSpec& p : m.profiles) {
            auto variant = font.suffix.find(p.width);
            if (variant == font.suffix.end())
                continue;
            auto cells = font.cells.find(variant->second);
            if (cells == font.cells.end())
                continue;
            out << "    {" << quoted(font.name) << ", " << p.width << ", " << quoted(font.fileFor(p.width))
                << ", " << cells->second.first << ", " << cells->second.second << "},\n";
            ++fonts;
        }
    }
    out << "};\nconst int kFontCount = " << fonts << ";\n\n";

    out << "const ImageRow kSceneImages[] = {\n";
    int images = 0;
    for (const artgen::SceneSpec& scene : m.scenes) {
        for (const auto& [width, files] : scene.images) {
            for (const std::string& file : files) {
                bool portrait = false;
                for (const artgen::ImageSpec& image : m.images)
                    if (image.picture.name == file)
                        portrait = image.portrait;
                out << "    {" << quoted(scene.name) << ", " << width << ", " << quoted(file) << ", "
                    << (portrait ? "true" : "false") << "},\n";
                ++images;
            }
        }
    }
    out << "};\nconst int kSceneImageCount = " << images << ";\n\n} // namespace profile_assets\n";
    return out.str();
}

// The files the table names for each profile, from the same rows as table().
std::string artFiles(const artgen::Manifest& m) {
    std::ostringstream out;
    for (const artgen::ProfileSpec& p : m.profiles) {
        for (const artgen::SheetSpec& sheet : m.sheets) {
            const std::string base = sheet.fileBaseFor(p.width);
            if (!base.empty())
                out << p.width << ' ' << base << ".plist\n";
        }
        for (const artgen::FontSpec& font : m.fonts) {
            auto variant = font.suffix.find(p.width);
            if (variant != font.suffix.end() && font.cells.count(variant->second))
                out << p.width << ' ' << font.fileFor(p.width) << '\n';
        }
        for (const artgen::SceneSpec& scene : m.scenes) {
            auto files = scene.images.find(p.width);
            if (files != scene.images.end())
                for (const std::string& file : files->second)
                    out << p.width << ' ' << file << '\n';
        }
    }
    return out.str();
}

// Writes text to path unless the file already holds it.
bool writeIfChanged(const char* path, const std::string& text) {
    std::ifstream existing(path, std::ios::binary);
    std::ostringstream old;
    old << existing.rdbuf();
    if (existing && old.str() == text)
        return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "morvasso_profiletable: cannot write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <manifest.json> <output.cpp> [<art-files.txt>]\n", argv[0]);
        return 2;
    }
    artgen::Manifest manifest;
    std::string error;
    if (!artgen::loadManifest(argv[1], manifest, error)) {
        std::fprintf(stderr, "morvasso_profiletable: %s\n", error.c_str());
        return 1;
    }
    // Rewritten only when it changes, so an art-only edit of the manifest rebuilds no code.
    if (!writeIfChanged(argv[2], table(manifest)))
        return 1;
    if (argc == 4 && !writeIfChanged(argv[3], artFiles(manifest)))
        return 1;
    return 0;
}
