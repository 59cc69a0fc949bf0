// Frame lists: what the art builder writes reads back exactly, what packers write (format 2
// with spaces, format 3 keys) reads, and damaged lists give an error naming the file.
#include <gtest/gtest.h>

#include "engine/SpriteFrame.h"
#include "resource_fixtures.h"

using namespace engine;
using restest::startsWith;

namespace {

// Two frames that strain the writer in different ways. The plain one has no offset, so it shows
// the simplest output. The rotated one has a name with &, < and >, which XML text must escape,
// plus a negative and a fractional offset. The fractions -1.5 and 2.25 are exact in binary, so
// text and back can be compared for equality.
PlistSheet sampleSheet() {
    PlistSheet s;
    s.textureFileName = "garage_sheet_000-480x320.pvr.ccz";
    s.textureSize = Size(256, 128);
    PlistFrame plain;
    plain.name = "boton_normal.png";
    plain.frame = Rect(2, 3, 40, 20);
    plain.sourceSize = Size(40, 20);
    PlistFrame rotated;
    rotated.name = "rueda & <llanta>.png";
    // The rectangle keeps the upright size even though the frame is stored turned, so the space it
    // takes runs to x 150 and y 40, inside the 256 x 128 texture.
    rotated.frame = Rect(100, 10, 30, 50); // occupies 50 x 30 in the sheet
    rotated.rotated = true;
    rotated.offset = Vec2(-1.5f, 2.25f);
    rotated.sourceSize = Size(35, 55);
    s.frames = {plain, rotated};
    return s;
}

// The base text for the reading and damage tests, which edit it by literal search, so a change to
// its spacing or values must be carried into their patterns. The frame is 12 x 8 but rotated, so
// it covers 8 x 12 in the sheet, from (4, 6) to (12, 18), within 32 x 32.
const char* kPackerList = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
    <dict>
        <key>frames</key>
        <dict>
            <key>coche.png</key>
            <dict>
                <key>frame</key>
                <string>{{ 4, 6 }, { 12, 8 }}</string>
                <key>offset</key>
                <string>{1,-2}</string>
                <key>rotated</key>
                <true/>
                <key>sourceColorRect</key>
                <string>{{3,4},{12,8}}</string>
                <key>sourceSize</key>
                <string>{16,12}</string>
            </dict>
        </dict>
        <key>metadata</key>
        <dict>
            <key>format</key>
            <integer>2</integer>
            <key>textureFileName</key>
            <string>coche.pvr.ccz</string>
            <key>size</key>
            <string>{32,32}</string>
        </dict>
    </dict>
</plist>
)";

// Works on its own copy and changes the first match only. A pattern that is not found fails the
// test, because the unchanged text would otherwise pass for a damaged one.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    // EXPECT rather than ASSERT: the fatal form returns without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

TEST(SpriteSheetPlist, WrittenSheetReadsBackExactly) {
    PlistSheet in = sampleSheet();
    std::string text = writeSpriteSheetPlist(in);
    PlistSheet out;
    std::string error;
    ASSERT_TRUE(parseSpriteSheetPlist(text, "g.plist", out, error)) << error;
    EXPECT_EQ(out.textureFileName, in.textureFileName);
    EXPECT_EQ(out.textureSize, in.textureSize);
    ASSERT_EQ(out.frames.size(), 2u);
    for (const PlistFrame& expected : in.frames) {
        // Frames are matched by name, not by position, so the test does not tie the writer or the
        // reader to an order.
        const PlistFrame* got = nullptr;
        for (const PlistFrame& f : out.frames)
            if (f.name == expected.name)
                got = &f;
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(got, nullptr) << expected.name;
        EXPECT_EQ(got->frame, expected.frame) << expected.name;
        EXPECT_EQ(got->offset, expected.offset) << expected.name;
        EXPECT_EQ(got->rotated, expected.rotated) << expected.name;
        EXPECT_EQ(got->sourceSize, expected.sourceSize) << expected.name;
    }
}

// Looks for literal text, so numbers must come out compact, without spaces or trailing zeros. The
// second rectangle belongs to the rotated frame: x is (35 - 30) / 2 - 1.5 = 1, and y, counted from
// the top, is (55 - 50) / 2 - 2.25 = 0.25.
TEST(SpriteSheetPlist, WriterProducesPackerStyleFormatTwo) {
    std::string text = writeSpriteSheetPlist(sampleSheet());
    EXPECT_NE(text.find("<key>format</key>"), std::string::npos);
    EXPECT_NE(text.find("<integer>2</integer>"), std::string::npos);
    EXPECT_NE(text.find("<string>{{2,3},{40,20}}</string>"), std::string::npos);
    // The trimmed rectangle inside the untrimmed image, y measured from the top.
    EXPECT_NE(text.find("<string>{{1,0.25},{30,50}}</string>"), std::string::npos) << text;
}

TEST(SpriteSheetPlist, ReadsWhatPackersWrite) {
    PlistSheet out;
    std::string error;
    ASSERT_TRUE(parseSpriteSheetPlist(kPackerList, "coche.plist", out, error)) << error;
    ASSERT_EQ(out.frames.size(), 1u);
    const PlistFrame& f = out.frames[0];
    EXPECT_EQ(f.name, "coche.png");
    // The size stays 12 x 8 as listed; the reader does not swap it for a rotated frame.
    EXPECT_EQ(f.frame, Rect(4, 6, 12, 8));
    EXPECT_EQ(f.offset, Vec2(1, -2));
    EXPECT_TRUE(f.rotated);
    EXPECT_EQ(f.sourceSize, Size(16, 12));
    EXPECT_EQ(out.textureFileName, "coche.pvr.ccz");
    EXPECT_EQ(out.textureSize, Size(32, 32));
}

TEST(SpriteSheetPlist, ReadsFormatThreeKeys) {
    // Starts from the format 2 list and renames keys one by one. Each pattern includes its tags,
    // so replacing the frame key cannot hit the frames key that comes before it.
    std::string text = kPackerList;
    text = replaced(text, "<integer>2</integer>", "<integer>3</integer>");
    text = replaced(text, "<key>frame</key>", "<key>textureRect</key>");
    text = replaced(text, "<key>offset</key>", "<key>spriteOffset</key>");
    text = replaced(text, "<key>rotated</key>", "<key>textureRotated</key>");
    text = replaced(text, "<key>sourceSize</key>", "<key>spriteSourceSize</key>");
    PlistSheet out;
    std::string error;
    ASSERT_TRUE(parseSpriteSheetPlist(text, "c3.plist", out, error)) << error;
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].frame, Rect(4, 6, 12, 8));
    EXPECT_TRUE(out.frames[0].rotated);
    EXPECT_EQ(out.frames[0].sourceSize, Size(16, 12));
}

TEST(SpriteSheetPlist, DamagedListsGiveAnErrorNamingTheFile) {
    const std::string good = kPackerList;
    // The text is a std::string because most cases are built at run time.
    struct Case {
        std::string what, text;
    };
    // Each edit breaks one thing in a list that is otherwise good, so the refusal can only come
    // from that thing. The rotated case depends on the turned size: {{24,6},{8,12}} would just fit
    // as listed, 24 + 8 = 32, but turned it is 12 wide and reaches 36 in a texture of 32.
    std::vector<Case> cases = {
        {"empty", ""},
        {"not XML", "frames = { coche = {} }"},
        {"binary plist", std::string("bplist00\xd1\x01\x02", 11)},
        {"top level array", "<plist><array><string>x</string></array></plist>"},
        {"no frames", replaced(good, "<key>frames</key>", "<key>cuadros</key>")},
        {"frames not a dict", "<plist><dict><key>frames</key><string>x</string></dict></plist>"},
        {"frame entry not a dict",
         "<plist><dict><key>frames</key><dict><key>a</key><string>x</string></dict></dict></plist>"},
        {"missing frame key", replaced(good, "<key>frame</key>", "<key>marco</key>")},
        {"missing offset", replaced(good, "<key>offset</key>", "<key>desfase</key>")},
        {"missing sourceSize", replaced(good, "<key>sourceSize</key>", "<key>tamano</key>")},
        {"rotated not a boolean", replaced(good, "<true/>", "<string>yes</string>")},
        {"frame not a string",
         replaced(good, "<string>{{ 4, 6 }, { 12, 8 }}</string>", "<integer>4</integer>")},
        {"unknown format", replaced(good, "<integer>2</integer>", "<integer>7</integer>")},
        {"texture name not a string",
         replaced(good, "<string>coche.pvr.ccz</string>", "<integer>1</integer>")},
        {"metadata size garbage", replaced(good, "{32,32}", "{32;32}")},
        {"metadata size over 8192", replaced(good, "{32,32}", "{9000,32}")},
        {"frame outside the texture", replaced(good, "{{ 4, 6 }, { 12, 8 }}", "{{30,6},{12,8}}")},
        {"rotated frame outside the texture", replaced(good, "{{ 4, 6 }, { 12, 8 }}", "{{24,6},{8,12}}")},
        {"deeply nested", "<plist>" + std::string(200000, ' ') +
                              [] {
                                  // 100000 arrays opened and none closed. A parser that calls
                                  // itself for each level could run out of stack here, while the
                                  // test wants an ordinary error.
                                  std::string s;
                                  for (int i = 0; i < 100000; ++i)
                                      s += "<array>";
                                  return s;
                              }()},
    };
    // Several of these would get past a plain strtof or sscanf: nan, inf, hexadecimal, a leading
    // plus and trailing characters. 1e40 is well formed but beyond the largest float, about
    // 3.4e38, and -12 is a number but no width.
    const char* badNumbers[] = {
        "{{a,6},{12,8}}",  "{{4,6},{12}}",      "{{4,6},{12,8}}x",  "{{4,6},{-12,8}}",
        "{{4,6},{12,8}",   "{4,6,12,8}",        "{{4,6},{1e40,8}}", "{{nan,6},{12,8}}",
        "{{4,6},{inf,8}}", "{{+4,6},{12,8}}",   "{{4,,6},{12,8}}",  "",
        "{{4 6},{12,8}}",  "{{0x10,6},{12,8}}",
    };
    for (const char* n : badNumbers) {
        cases.push_back({std::string("bad rect ") + n, replaced(good, "{{ 4, 6 }, { 12, 8 }}", n)});
    }
    // Too few and too many values, missing braces, a brace left over and a doubled sign.
    for (const char* n : {"{1}", "{1,2,3}", "1,2", "{1,-2}}", "{--1,2}"}) {
        cases.push_back({std::string("bad offset ") + n, replaced(good, "{1,-2}", n)});
    }
    // The two cuts near the end fall among the closing tags, after every value has been given, so
    // a reader that stops once it has its data would wrongly succeed. The size_t casts give the
    // braced list a single element type.
    for (size_t cut :
         {size_t(10), size_t(100), size_t(300), good.size() / 2, good.size() - 30, good.size() - 12}) {
        cases.push_back({"truncated at " + std::to_string(cut), good.substr(0, cut)});
    }
    for (const Case& c : cases) {
        // Fresh for each case, so a message left by an earlier one cannot satisfy the prefix
        // check.
        PlistSheet out;
        std::string error;
        EXPECT_FALSE(parseSpriteSheetPlist(c.text, "menu_sheet_000.plist", out, error)) << c.what;
        EXPECT_TRUE(startsWith(error, "menu_sheet_000.plist: ")) << c.what << ": " << error;
    }
}

TEST(SpriteSheetPlist, ErrorsSayWhichFrameAndKey) {
    PlistSheet out;
    std::string error;
    // Only the second number of the source size is spoilt, so the message has to name both the
    // frame it was reading and the key.
    std::string text = replaced(kPackerList, "{16,12}", "{16,x}");
    ASSERT_FALSE(parseSpriteSheetPlist(text, "c.plist", out, error));
    EXPECT_NE(error.find("coche.png"), std::string::npos) << error;
    EXPECT_NE(error.find("sourceSize"), std::string::npos) << error;
}
