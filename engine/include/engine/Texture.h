// CPU-side images and textures. A texture keeps its RGBA8 pixels (premultiplied alpha) so
// that a backend can upload it lazily and again after the surface is re-created.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

enum class TexFilter : uint8_t { Nearest, Linear };
enum class TexWrap : uint8_t { ClampToEdge, Repeat };

struct TexParams {
    TexFilter minFilter = TexFilter::Linear;
    TexFilter magFilter = TexFilter::Linear;
    TexWrap wrapS = TexWrap::ClampToEdge;
    TexWrap wrapT = TexWrap::ClampToEdge;
};

// Decoded pixels. Rows top row first, RGBA8, straight (not premultiplied) alpha.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Readers of outside files: never crash, report "<file>: <problem>" in error.
bool decodePng(const std::vector<uint8_t>& bytes, const std::string& fileName, Image& out,
               std::string& error);
bool encodePng(const Image& image, std::vector<uint8_t>& out); // for screenshots and tools
// ".pvr.ccz": "CCZ!" header (big-endian: u16 compression 0 = zlib, u16 version,
// u32 reserved, u32 uncompressed length) then a zlib stream holding a PVR v3 texture.
bool decodePvrCcz(const std::vector<uint8_t>& bytes, const std::string& fileName, Image& out,
                  std::string& error);
// Inverse of decodePvrCcz for the art builder: RGBA8888 PVR v3 inside CCZ/zlib.
bool encodePvrCcz(const Image& image, std::vector<uint8_t>& out);
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out);

class Texture2D : public Ref {
  public:
    // Takes straight-alpha pixels (top row first) and premultiplies them.
    static RefPtr<Texture2D> createWithImage(const Image& image, const std::string& name);
    // An empty (transparent) texture, for render targets.
    static RefPtr<Texture2D> createEmpty(int width, int height, const std::string& name);
    ~Texture2D() override;

    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSize() const { return Size(float(width_), float(height_)); }
    const std::string& getName() const { return name_; } // file name or a label

    void setTexParameters(const TexParams& p) {
        params_ = p;
        ++version_;
    }
    const TexParams& getTexParameters() const { return params_; }

    // Premultiplied RGBA8, top row first.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    void setPixels(std::vector<uint8_t> premultiplied); // same size; bumps the version
    unsigned version() const { return version_; }       // changes whenever pixels/params change

    // Slot for the backend (GL texture name and uploaded version).
    unsigned backendHandle = 0;
    unsigned backendVersion = 0;
    bool isRenderTarget = false;

  private:
    Texture2D() = default;
    int width_ = 0, height_ = 0;
    std::string name_;
    std::vector<uint8_t> pixels_;
    TexParams params_;
    unsigned version_ = 1;
};

// Loads each file once (PNG or .pvr.ccz by extension), keyed by resolved path.
class TextureCache {
  public:
    static TextureCache& shared();
    // Resolves through FileUtils; null (and a log line naming the file and the problem)
    // when the file is missing or damaged.
    Texture2D* addImage(const std::string& file);
    Texture2D* textureForKey(const std::string& file) const;
    void removeAllTextures();
    void removeUnusedTextures(); // those only the cache holds
    size_t count() const { return textures_.size(); }

  private:
    std::map<std::string, RefPtr<Texture2D>> textures_;
};

} // namespace engine
