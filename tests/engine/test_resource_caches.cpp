// The texture and sprite-frame caches: one texture per file, premultiplied on load; sheets
// load whole or not at all, with a log line naming the file; frames keep textures alive.
#include <gtest/gtest.h>

#include "engine/Ref.h"
#include "engine/SpriteFrame.h"
#include "resource_fixtures.h"

using namespace engine;

namespace {

// Writes small images and sheets to a scratch resource folder, loads them through the shared
// texture and frame caches, and checks what the caches hold afterwards. A sheet is a frame list
// plus an image, and loading the list pulls the image into the texture cache under its own file
// name. Both caches are shared by the whole process, so the fixture empties them before and after
// a test; otherwise counts and reference totals would carry over from one test to the next.
class ResourceCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        SpriteFrameCache::purgeSharedSpriteFrameCache();
        TextureCache::shared().removeAllTextures();
    }
    // Writes a square image and a frame list under the same base name, with one frame called base
    // + "_frame.png". The source size equals the frame size, so the frame has no trimmed border.
    void writeSheetWithOneFrame(const std::string& base, int sheetSide, Rect frame) {
        PlistFrame f;
        f.name = base + "_frame.png";
        f.frame = frame;
        f.sourceSize = frame.size;
        restest::writeSheet(res, base, restest::patternImage(sheetSide, sheetSide, true), {f});
    }
    restest::ScratchResources res;
};

} // namespace

TEST_F(ResourceCacheTest, TexturesArePremultipliedAndLoadedOncePerFile) {
    Image img = restest::imageFrom(
        2, 1, [](int x, int) { return x == 0 ? Color4B(200, 100, 50, 128) : Color4B(9, 8, 7, 255); });
    std::vector<uint8_t> png, pvr;
    ASSERT_TRUE(encodePng(img, png));
    ASSERT_TRUE(encodePvrCcz(img, pvr));
    res.write("a.png", png);
    res.write("b.pvr.ccz", pvr);
    for (const char* file : {"a.png", "b.pvr.ccz"}) {
        Texture2D* t = TextureCache::shared().addImage(file);
        ASSERT_NE(t, nullptr) << file;
        // Colour is multiplied by alpha / 255: with alpha 128, 200 becomes 100, 100 becomes 50 and
        // 50 becomes 25. The opaque second pixel stays as it was. Both formats must give the same
        // bytes.
        EXPECT_EQ(t->pixels(), (std::vector<uint8_t>{100, 50, 25, 128, 9, 8, 7, 255})) << file;
        // Asking again returns the same pointer, which shows that the file was not turned into a
        // second texture.
        EXPECT_EQ(TextureCache::shared().addImage(file), t) << file;
        EXPECT_EQ(TextureCache::shared().textureForKey(file), t) << file;
    }
    EXPECT_EQ(TextureCache::shared().count(), 2u);
}

TEST_F(ResourceCacheTest, UnreadableImagesAreLoggedByName) {
    res.write("roto.png", std::string("not a png at all"));
    res.write("roto.pvr.ccz", std::string("CCZ!garbage"));
    res.write("imagen.bmp", std::string("BM"));
    // The last name was not written at all, so a missing file is held to the same rule as a
    // damaged one.
    for (const char* file : {"roto.png", "roto.pvr.ccz", "imagen.bmp", "falta.png"}) {
        // A fresh capture for each file keeps an earlier file's message from satisfying the check.
        restest::LogCapture log;
        EXPECT_EQ(TextureCache::shared().addImage(file), nullptr) << file;
        EXPECT_TRUE(log.contains(std::string(file) + ": ")) << file;
    }
    EXPECT_EQ(TextureCache::shared().count(), 0u);
}

TEST_F(ResourceCacheTest, RemoveUnusedTexturesKeepsThoseStillHeld) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(encodePng(restest::patternImage(2, 2), png));
    res.write("x.png", png);
    res.write("y.png", png);
    // This reference makes x.png held from outside the cache. The result for y.png is dropped,
    // leaving the cache as its sole owner, so the sweep may take it.
    RefPtr<Texture2D> held(TextureCache::shared().addImage("x.png"));
    TextureCache::shared().addImage("y.png");
    TextureCache::shared().removeUnusedTextures();
    EXPECT_EQ(TextureCache::shared().textureForKey("x.png"), held.get());
    EXPECT_EQ(TextureCache::shared().textureForKey("y.png"), nullptr);
}

TEST_F(ResourceCacheTest, SheetLoadsItsFramesWithTheirTexture) {
    writeSheetWithOneFrame("menu_sheet_000", 16, Rect(2, 2, 8, 8));
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("menu_sheet_000.plist"));
    EXPECT_TRUE(SpriteFrameCache::shared().hasFrame("menu_sheet_000_frame.png"));
    EXPECT_EQ(SpriteFrameCache::shared().loadedSheets(), std::vector<std::string>{"menu_sheet_000.plist"});
    SpriteFrame* f = SpriteFrameCache::shared().spriteFrameByName("menu_sheet_000_frame.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getTexture(), TextureCache::shared().textureForKey("menu_sheet_000.pvr.ccz"));
    // Loading again changes nothing.
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("menu_sheet_000.plist"));
    EXPECT_EQ(SpriteFrameCache::shared().frameCount(), 1u);
}

TEST_F(ResourceCacheTest, TextureNameDefaultsToThePlistBaseName) {
    writeSheetWithOneFrame("sin_nombre", 16, Rect(0, 0, 4, 4));
    PlistSheet sheet;
    PlistFrame f;
    f.name = "a.png";
    f.frame = Rect(0, 0, 4, 4);
    f.sourceSize = Size(4, 4);
    sheet.frames = {f};
    std::string text = writeSpriteSheetPlist(sheet);
    // The writer leaves an empty texture name out, as old packers did.
    ASSERT_EQ(text.find("<key>textureFileName</key>"), std::string::npos);
    // Replaces the list written by the helper but leaves its image in place. With no texture named
    // in the list, the load can succeed only by finding the image through the base name
    // sin_nombre.
    res.write("sin_nombre.plist", text);
    EXPECT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("sin_nombre.plist"));
    EXPECT_TRUE(SpriteFrameCache::shared().hasFrame("a.png"));
}

TEST_F(ResourceCacheTest, BrokenSheetsAddNothingAndNameTheFile) {
    writeSheetWithOneFrame("pequena", 8, Rect(0, 0, 4, 4));
    // A frame list whose frames do not fit the texture it names.
    PlistSheet big;
    big.textureFileName = "pequena.pvr.ccz";
    PlistFrame f;
    f.name = "grande.png";
    // Starting at 4 and 8 wide, the frame reaches 12 on both axes, while the texture has a side of
    // 8.
    f.frame = Rect(4, 4, 8, 8);
    f.sourceSize = Size(8, 8);
    big.frames = {f};
    res.write("fuera.plist", writeSpriteSheetPlist(big));
    big.textureFileName = "no_esta.pvr.ccz";
    res.write("sin_textura.plist", writeSpriteSheetPlist(big));
    // This name climbs out of the resource folder, and the sheet must be refused.
    big.textureFileName = "../pequena.pvr.ccz";
    res.write("escapa.plist", writeSpriteSheetPlist(big));
    res.write("roto.plist", std::string("<plist><dict><key>frames</key>"));

    for (const char* file :
         {"fuera.plist", "sin_textura.plist", "escapa.plist", "roto.plist", "no_existe.plist"}) {
        restest::LogCapture log;
        EXPECT_FALSE(SpriteFrameCache::shared().addSpriteFramesWithFile(file)) << file;
        EXPECT_TRUE(log.contains(std::string(file) + ": ")) << file;
    }
    // Counting after all five failures also catches a sheet that added some frames before it gave
    // up.
    EXPECT_EQ(SpriteFrameCache::shared().frameCount(), 0u);
    EXPECT_TRUE(SpriteFrameCache::shared().loadedSheets().empty());
}

TEST_F(ResourceCacheTest, FramesKeepTheirTextureAliveAfterThePurge) {
    // Taken after SetUp has emptied the caches, so the final comparison covers just what this test
    // creates.
    long before = Ref::liveCount();
    writeSheetWithOneFrame("vivo", 16, Rect(1, 1, 4, 4));
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile("vivo.plist"));
    {
        RefPtr<SpriteFrame> frame(SpriteFrameCache::shared().spriteFrameByName("vivo_frame.png"));
        ASSERT_TRUE(frame);
        // Both caches let go here. The frame survives through the local reference, and the texture
        // through the frame: 16 x 16 pixels of 4 bytes.
        clear();
        ASSERT_NE(frame->getTexture(), nullptr);
        EXPECT_EQ(frame->getTexture()->pixels().size(), 16u * 16u * 4u);
    }
    // Once the local frame is gone nothing else may hold it or its texture, so the count returns
    // to its start.
    EXPECT_EQ(Ref::liveCount(), before);
}
