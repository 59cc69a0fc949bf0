// Helpers for the resource tests: a scratch folder that cleans up after itself, a log
// capture, and small images whose every pixel is different so that any mix-up shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture.h"

namespace restest {

// Owns one folder under the system temp directory from construction to destruction. The name comes
// from mkdtemp, so tests running side by side get separate folders.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvasso-res-XXXXXX").string();
        // mkdtemp rewrites the X characters in place, so it needs a writable, null-terminated
        // buffer and not the string itself.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        // ADD_FAILURE marks the test as failed without returning; a fatal ASSERT returns from the
        // function, which a constructor does not allow.
        if (!mkdtemp(buf.data()))
            ADD_FAILURE() << "mkdtemp failed";
        path_ = buf.data();
    }
    ~ScratchDir() {
        // With an error_code, a file that cannot be deleted is reported there and not thrown. A
        // throw out of a destructor would end the whole test run.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // Opening a stream does not create folders, so a name with a sub-folder in it needs that
        // folder to exist first.
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write(const std::string& name, const std::string& text) const {
        write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

  private:
    std::string path_;
};

// Makes a scratch folder the resource root for the test's lifetime.
class ScratchResources : public ScratchDir {
  public:
    // The base class has already made the folder here, and the old root is read before the body
    // replaces it.
    ScratchResources() : saved_(engine::FileUtils::shared().getResourceRoot()) {
        engine::FileUtils::shared().setResourceRoot(path());
    }
    // Runs before ~ScratchDir, so the shared root points back to its old place before the folder
    // is deleted.
    ~ScratchResources() { engine::FileUtils::shared().setResourceRoot(saved_); }

  private:
    std::string saved_;
};

// Takes over the engine's log sink for its own lifetime and keeps the text of each line. The sink
// holds this object's address, so the object has to stay where it was built. Nested captures must
// end in reverse order, because each one puts back the sink it found.
class LogCapture {
  public:
    LogCapture() {
        previous_ = engine::setLogSink([this](const engine::LogLine& l) { lines_.push_back(l.text); });
    }
    ~LogCapture() { engine::setLogSink(previous_); }
    const std::vector<std::string>& lines() const { return lines_; }
    // Looks for the part inside single lines, with case counting; text spread over two lines is
    // not found.
    bool contains(const std::string& part) const {
        for (const std::string& l : lines_) {
            if (l.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

  private:
    engine::LogSink previous_;
    std::vector<std::string> lines_;
};

// Pixel (x, y) = (x*16+1, y*16+2, x+y+3, alpha) with alpha cycling through a few values
// including 0 and 255.
inline engine::Image patternImage(int w, int h, bool opaque = false) {
    static const uint8_t alphas[] = {255, 128, 0, 37, 200};
    engine::Image img;
    img.width = w;
    img.height = h;
    // The cast comes first so that the whole product is worked out in size_t and not in int.
    img.rgba.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
            // Red repeats after 16 columns (x = 16 gives 257, stored as 1), but blue still tells
            // those columns apart: 3 against 19 in row 0.
            p[0] = uint8_t(x * 16 + 1);
            p[1] = uint8_t(y * 16 + 2);
            p[2] = uint8_t(x + y + 3);
            // The index follows the diagonal, so pixel (1, 1) takes alphas[2], which is 0, and
            // neighbours in a row or column differ.
            p[3] = opaque ? 255 : alphas[(x + y) % 5];
        }
    }
    return img;
}

// An image whose pixels the caller paints.
template <class Fn> engine::Image imageFrom(int w, int h, Fn colourAt) {
    engine::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The callback runs once per pixel, row by row from y = 0.
            engine::Color4B c = colourAt(x, y);
            uint8_t* p = &img.rgba[(size_t(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return img;
}

// Remembers every quad and render-target call it is given.
class QuadRecorder : public engine::NullRenderer {
  public:
    struct Quad {
        engine::Texture2D* texture;
        engine::Vertex v[4];
    };
    void drawQuad(engine::Texture2D* texture, const engine::BlendFunc& blend,
                  const engine::Vertex quad[4]) override {
        // The vertices are copied because the caller's array need not outlive the call. The
        // texture stays a plain pointer, with no reference taken.
        Quad q{texture, {quad[0], quad[1], quad[2], quad[3]}};
        quads.push_back(q);
        events.push_back("quad");
        NullRenderer::drawQuad(texture, blend, quad);
    }
    void beginRenderTarget(engine::RenderTexture* target, const engine::Color4F& c) override {
        // Target and clear colour hold just the latest call; the order of calls is kept in events.
        lastTarget = target;
        lastClear = c;
        events.push_back("begin");
    }
    void endRenderTarget() override { events.push_back("end"); }
    std::vector<Quad> quads;
    std::vector<std::string> events;
    engine::RenderTexture* lastTarget = nullptr;
    engine::Color4F lastClear;
};

// Writes "<base>.plist" and "<base>.pvr.ccz" into a folder, as the art builder does.
inline void writeSheet(const ScratchDir& dir, const std::string& base, const engine::Image& image,
                       std::vector<engine::PlistFrame> frames) {
    engine::PlistSheet sheet;
    // The plist must name the texture exactly as it is written to disk below.
    sheet.textureFileName = base + ".pvr.ccz";
    sheet.textureSize = engine::Size(float(image.width), float(image.height));
    sheet.frames = std::move(frames);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(engine::encodePvrCcz(image, bytes));
    dir.write(base + ".pvr.ccz", bytes);
    dir.write(base + ".plist", engine::writeSpriteSheetPlist(sheet));
}

// When s is shorter than the prefix, compare sees the shorter text and the result is false. An
// empty prefix matches everything.
inline bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace restest
