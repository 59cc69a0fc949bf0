// Text: character-map labels (glyphs cut from one image of fixed-size cells, in
// character-code order from a start character) and TTF labels rasterised with FreeType,
// which have their real size even headless.
#pragma once
#include <string>

#include "engine/Sprite.h"

namespace engine {

class LabelAtlas : public Node {
  public:
    // Null (and a log line) when the image cannot be loaded.
    static RefPtr<LabelAtlas> create(const std::string& text, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startChar);
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    int getItemWidth() const { return itemWidth_; }
    int getItemHeight() const { return itemHeight_; }
    const std::string& getCharMapFile() const { return file_; }
    Texture2D* getTexture() const { return texture_.get(); }
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

  private:
    RefPtr<Texture2D> texture_;
    std::string text_, file_;
    int itemWidth_ = 0, itemHeight_ = 0;
    char start_ = '0';
};

class LabelTTF : public Sprite {
  public:
    // fontFile through FileUtils (for example "fonts/arial.ttf"); size in points.
    static RefPtr<LabelTTF> create(const std::string& text, const std::string& fontFile, float fontSize);
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    float getFontSize() const { return fontSize_; }
    const std::string& getFontFile() const { return font_; }
    // The font file that draws code in a label of fontFile: fontFile itself when it has the
    // character, else the first installed fallback font that has it; "" when none has it.
    static std::string fontFileForCharacter(const std::string& fontFile, unsigned long code);

  private:
    bool render();
    std::string text_, font_;
    float fontSize_ = 12;
};

} // namespace engine
