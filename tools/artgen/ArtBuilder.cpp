/*
 * Loads the manifest and turns it into files in the output folder, one kind after another: sheets,
 * images, fonts, sounds, copies, app icons. The stages are chained, so the first failure ends the
 * run. The sheet, image and icon stages draw through WorkQueue, each index filling its own result
 * and error slot; checking, encoding and writing then follow in manifest order on the calling
 * thread. Every output goes through write(), which also records it in written_, the one member
 * that changes after construction.
 */
#include "ArtBuilder.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "DigitFont.h"
#include "PictureRenderer.h"
#include "SheetComposer.h"
#include "SoundEncoder.h"
#include "SoundSynth.h"
#include "WorkQueue.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace artgen {

namespace fs = std::filesystem;

namespace {

// An unknown variant gives a default ScaleContext, not an error; the manifest checks have already
// refused such names for suffixes and images.
ScaleContext contextFor(const Manifest& m, const std::string& variant, int servedWidth) {
    ScaleContext c;
    if (const ProfileSpec* p = m.profile(variant)) {
        c.profileHeight = p->height;
        c.ptm = p->ptm;
        // A servedWidth of 0 means the profile's own width. A positive one matters when one
        // variant serves several screen widths: with 480 and 854 both mapped to 480x320, the
        // context gets 854 while height and ptm stay those of 480x320.
        c.servedWidth = servedWidth > 0 ? servedWidth : p->width;
    }
    return c;
}

// A quarter turn clockwise: the game turns these pictures back counter-clockwise.
engine::Image turnClockwise(const engine::Image& in) {
    // Column x of the input becomes row x of the output, read from the bottom up. For a picture 2
    // wide and 3 high the result is 3 wide and 2 high, and the top left pixel (0, 0) lands in
    // column 3 - 1 - 0 = 2 of row 0, the top right corner.
    engine::Image out;
    out.width = in.height;
    out.height = in.width;
    out.rgba.resize(in.rgba.size());
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int c = 0; c < 4; ++c)
                out.rgba[(size_t(x) * out.width + (in.height - 1 - y)) * 4 + c] =
                    in.rgba[(size_t(y) * in.width + x) * 4 + c];
    return out;
}

// Binary mode keeps the bytes as they are. An empty file counts as success with empty text; only a
// failed open returns false.
bool readText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

} // namespace

ArtBuilder::ArtBuilder(std::string resourceDir, std::string outputDir, unsigned threads)
    : resourceDir_(std::move(resourceDir)), outputDir_(std::move(outputDir)), threads_(threads) {}

// The relative name may hold folders, such as contact/ or icons/hicolor/; missing ones are made
// first.
bool ArtBuilder::write(const std::string& relative, const std::vector<uint8_t>& bytes, std::string& error) {
    const fs::path path = fs::path(outputDir_) / relative;
    std::error_code ec;
    // The error code is not looked at here: if the folder could not be made, opening the file
    // below fails and that is what gets reported.
    fs::create_directories(path.parent_path(), ec);
    // Unchanged files keep their time stamps, so nothing downstream rebuilds for nothing.
    std::vector<uint8_t> old;
    if (engine::readFileBytes(path.string(), old) && old == bytes) {
        // An unchanged file is listed too, so written() names the whole output and not just what
        // changed in this run.
        written_.push_back(relative);
        return true;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that failed to open stays in the failed state through write(), so this test catches
    // that case as well.
    if (!out) {
        error = path.string() + ": cannot write";
        return false;
    }
    written_.push_back(relative);
    return true;
}

// The frames of all sheets and variants go into one flat job list, so the threads stay busy across
// sheet borders. Each Variant remembers its slice of that list and is put together after the
// drawing.
bool ArtBuilder::buildSheets(const Manifest& m, std::string& error) {
    struct Job {
        // Points into the manifest, which must outlive the jobs and stay unchanged.
        const PictureSpec* picture;
        ScaleContext context;
        RenderedFrame result;
        std::string error;
    };
    struct Variant {
        const SheetSpec* sheet;
        std::string variant;
        // The slice of jobs holding this variant's frames. Three frames followed by a variant of
        // two give (0, 3) and (3, 2).
        size_t first, count;
    };
    std::vector<Job> jobs;
    std::vector<Variant> variants;
    for (const SheetSpec& sheet : m.sheets) {
        for (const std::string& v : sheet.variants()) {
            // A sheet without suffixes has the single variant "" and borrows the 480x320 profile.
            // No profile is named "", so servedWidth() gives 0 and contextFor() falls back to that
            // profile's own width.
            const ScaleContext c = contextFor(m, v.empty() ? "480x320" : v, m.servedWidth(sheet.suffix, v));
            const auto frames = sheet.framesFor(v);
            // Must come before the frames are added, since jobs.size() is the start of the slice
            // at this point.
            variants.push_back({&sheet, v, jobs.size(), frames.size()});
            for (const PictureSpec* f : frames)
                jobs.push_back({f, c, {}, {}});
        }
    }
    const PictureRenderer renderer(resourceDir_);
    // The list is complete by now and does not grow again, so references into it hold while the
    // threads work. Each call touches only its own job.
    WorkQueue(threads_).run(jobs.size(), [&](size_t i) {
        Job& job = jobs[i];
        job.result.name = job.picture->name;
        renderer.render(*job.picture, job.context, job.result.image, job.error);
    });
    // Going through the jobs in list order reports the same error each time, whichever thread hit
    // a problem first. No sheet is written until all frames have passed.
    for (const Job& job : jobs) {
        if (!job.error.empty()) {
            error = job.error;
            return false;
        }
    }
    for (const Variant& v : variants) {
        const std::string base = v.variant.empty() ? v.sheet->name : v.sheet->name + "-" + v.variant;
        std::vector<RenderedFrame> frames;
        // Each job belongs to exactly one slice, so its picture can be moved out instead of
        // copied.
        for (size_t i = v.first; i < v.first + v.count; ++i)
            frames.push_back(std::move(jobs[i].result));
        ComposedSheet sheet;
        if (!SheetComposer::compose(frames, base, sheet, error))
            return false;
        std::vector<uint8_t> texture, contact;
        // Texture and contact sheet are both encoded before the first write, so an encoding
        // failure leaves no half-written variant.
        if (!engine::encodePvrCcz(sheet.texture, texture)) {
            error = base + ".pvr.ccz: cannot encode";
            return false;
        }
        if (!engine::encodePng(SheetComposer::contactSheet(sheet), contact)) {
            error = base + ": cannot encode the contact sheet";
            return false;
        }
        const std::string plist = engine::writeSpriteSheetPlist(sheet.plist);
        if (!write(base + ".plist", std::vector<uint8_t>(plist.begin(), plist.end()), error) ||
            !write(base + ".pvr.ccz", texture, error) || !write("contact/" + base + ".png", contact, error))
            return false;
    }
    return true;
}

bool ArtBuilder::buildImages(const Manifest& m, std::string& error) {
    std::vector<engine::Image> images(m.images.size());
    std::vector<std::string> errors(m.images.size());
    const PictureRenderer renderer(resourceDir_);
    WorkQueue(threads_).run(m.images.size(), [&](size_t i) {
        const ImageSpec& spec = m.images[i];
        // The turn is made on the drawing thread, and only after a successful render. Width and
        // height are swapped by it, so a portrait picture is specified in its unturned size.
        if (renderer.render(spec.picture, contextFor(m, spec.profile, 0), images[i], errors[i]) &&
            spec.portrait)
            images[i] = turnClockwise(images[i]);
    });
    // Errors are looked at while writing, so images listed before a failed one are already in the
    // folder when this returns false.
    for (size_t i = 0; i < images.size(); ++i) {
        if (!errors[i].empty()) {
            error = errors[i];
            return false;
        }
        std::vector<uint8_t> png;
        if (!engine::encodePng(images[i], png)) {
            error = m.images[i].picture.name + ": cannot encode";
            return false;
        }
        if (!write(m.images[i].picture.name, png, error))
            return false;
    }
    return true;
}

bool ArtBuilder::buildFonts(const Manifest& m, std::string& error) {
    for (const FontSpec& font : m.fonts) {
        for (const std::string& v : font.variants()) {
            // at() throws for a missing variant; the manifest's check() has made sure that each
            // variant has a cell size.
            const auto [cw, ch] = font.cells.at(v);
            // Must match FontSpec::fileFor(), which builds the same name for a profile width.
            const std::string file = font.name + "-" + v + ".png";
            engine::Image image;
            std::vector<uint8_t> png;
            if (!DigitFont::render(cw, ch, font.fill, font.outline, file, image, error))
                return false;
            if (!engine::encodePng(image, png)) {
                error = file + ": cannot encode";
                return false;
            }
            if (!write(file, png, error))
                return false;
        }
    }
    return true;
}

bool ArtBuilder::buildSounds(const Manifest& m, std::string& error) {
    for (const SoundSpec& sound : m.sounds) {
        const std::string path = resourceDir_ + "/" + sound.recipe;
        std::string recipe;
        if (!readText(path, recipe)) {
            error = path + ": cannot open (for " + sound.file + ")";
            return false;
        }
        Pcm pcm;
        if (!SoundSynth::synthesise(recipe, path, pcm, error))
            return false;
        std::vector<uint8_t> bytes;
        // The extension picks the encoder. The comparison is case-sensitive, so ".WAV" is refused.
        const std::string ext = fs::path(sound.file).extension().string();
        if (ext == ".wav") {
            bytes = SoundEncoder::wav(pcm);
        } else if (ext == ".mp3") {
            if (!SoundEncoder::mp3(pcm, bytes, error)) {
                error = sound.file + ": " + error;
                return false;
            }
        } else {
            error = sound.file + ": only .wav and .mp3 are written";
            return false;
        }
        if (!write(sound.file, bytes, error))
            return false;
    }
    return true;
}

bool ArtBuilder::copyFiles(const Manifest& m, std::string& error) {
    for (const CopySpec& copy : m.copies) {
        std::vector<uint8_t> bytes;
        // The source path is used as given, without resourceDir_ in front, unlike the sound
        // recipes.
        if (!engine::readFileBytes(copy.from, bytes)) {
            error = copy.from + ": cannot read (for " + copy.to + ")";
            return false;
        }
        if (!write(copy.to, bytes, error))
            return false;
    }
    return true;
}

bool ArtBuilder::buildAppIcons(const Manifest& m, std::string& error) {
    const PictureRenderer renderer(resourceDir_);
    for (const AppIconSpec& icon : m.appIcons) {
        const std::string theme = "icons/hicolor/";
        std::string svg;
        if (!renderer.source(icon.picture, svg, error))
            return false;
        if (!write(theme + "scalable/apps/" + icon.picture.name + ".svg",
                   std::vector<uint8_t>(svg.begin(), svg.end()), error))
            return false;
        // Pairs of edge length and output path, so the drawing loop needs no special case for the
        // window icon. Size 48 gives icons/hicolor/48x48/apps/ plus the name.
        std::vector<std::pair<int, std::string>> outputs;
        for (int size : icon.sizes) {
            const std::string edge = std::to_string(size);
            outputs.emplace_back(size, theme + edge + "x" + edge + "/apps/" + icon.picture.name + ".png");
        }
        // A window size of 0 means that this icon has no window picture.
        if (icon.windowSize > 0)
            outputs.emplace_back(icon.windowSize, "window_icon.png");
        std::vector<engine::Image> images(outputs.size());
        std::vector<std::string> errors(outputs.size());
        WorkQueue(threads_).run(outputs.size(), [&](size_t i) {
            // A copy for each task, because the scale is changed and the spec is shared between
            // threads. Forcing a fixed square overrides the manifest's scale, which is why an
            // empty ScaleContext is enough.
            PictureSpec square = icon.picture;
            square.scale = ScaleMode::Fixed;
            square.fixedWidth = square.fixedHeight = outputs[i].first;
            renderer.render(square, ScaleContext(), images[i], errors[i]);
        });
        for (size_t i = 0; i < outputs.size(); ++i) {
            if (!errors[i].empty()) {
                error = errors[i];
                return false;
            }
            std::vector<uint8_t> png;
            if (!engine::encodePng(images[i], png)) {
                error = outputs[i].second + ": cannot encode";
                return false;
            }
            if (!write(outputs[i].second, png, error))
                return false;
        }
    }
    return true;
}

bool ArtBuilder::build(std::string& error) {
    Manifest manifest;
    // The manifest is read and cross-checked as a whole first, so a mistake in it stops the build
    // before anything is written.
    if (!loadManifest(resourceDir_ + "/manifest.json", manifest, error))
        return false;
    return buildSheets(manifest, error) && buildImages(manifest, error) && buildFonts(manifest, error) &&
           buildSounds(manifest, error) && copyFiles(manifest, error) && buildAppIcons(manifest, error);
}

} // namespace artgen
