// morvasso-headless writes real screenshots: with --gl from the start, and without it by
// switching GL on at the first screenshot command.
#include <gtest/gtest.h>

#include <engine/Texture.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs the headless program through the shell and judges it from outside: by its exit status, the
// PNG it leaves and the text it logs. Each test keeps its files in a fresh directory under /tmp
// and removes it as the last step, so a failed ASSERT returns early and leaves the log there to
// read. A ShotCase pairs a test-name suffix with the flags spliced into the command.
struct ShotCase {
    const char* name;
    const char* flags;
};

} // namespace

class HeadlessScreenshot : public ::testing::TestWithParam<ShotCase> {};

TEST_P(HeadlessScreenshot, RaceFrameIsWrittenAsAPngWithTheSky) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/morvasso-shot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path png = dir / "race.png";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the program starts.
    std::ofstream(dir / "script.txt") << "race juice\nwait 10\nscreenshot " << png.string() << "\n";
    const std::string command = std::string("'") + MORVASSO_HEADLESS + "' " + GetParam().flags +
                                " --size 480x320 --script '" + (dir / "script.txt").string() + "' > '" +
                                (dir / "log.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << (dir / "log.txt").string();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(engine::readFileBytes(png.string(), bytes));
    engine::Image image;
    std::string error;
    ASSERT_TRUE(engine::decodePng(bytes, png.string(), image, error)) << error;
    ASSERT_EQ(image.width, 480);
    ASSERT_EQ(image.height, 320);
    // Top row (the image's first row) in the middle: the race's sky.
    const uint8_t* p = &image.rgba[size_t(240) * 4];
    // p points at byte 960 (pixel 240 of row 0, four bytes each); with a tolerance of 12, red
    // passes from 0 to 22 and blue from 241 to 255.
    EXPECT_NEAR(p[0], 10, 12);
    EXPECT_NEAR(p[1], 157, 12);
    EXPECT_NEAR(p[2], 253, 12);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Modes, HeadlessScreenshot,
                         ::testing::Values(ShotCase{"gl_from_start", "--gl"}, ShotCase{"gl_on_demand", ""}),
                         [](const ::testing::TestParamInfo<ShotCase>& info) {
                             // gtest accepts only letters, digits and underscores here, and each
                             // name must be unique.
                             return std::string(info.param.name);
                         });

// The bot and replays honour --gl: the log names the GL driver, and the race still runs.
TEST(HeadlessGL, BotAndReplayDrawWithGLWhenAsked) {
    char pattern[] = "/tmp/morvasso-glbot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string exe = std::string("'") + MORVASSO_HEADLESS + "'";
    const std::string replay = (dir / "race.txt").string();
    const struct {
        std::string args;
        const char* name;
    } runs[] = {{"--gl --bot --races 1 --max-frames 120 --record '" + replay + "'", "bot"},
                {"--gl --replay '" + replay + "'", "replay"}};
    // Order matters: the bot run records the race.txt that the replay run then reads.
    for (const auto& run : runs) {
        const fs::path log = dir / (std::string(run.name) + ".txt");
        const std::string command = exe + " --size 480x320 " + run.args + " > '" + log.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << run.name << ": see " << log.string();
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A zero exit status alone would not show that GL was used.
        EXPECT_NE(text.find("headless: drawing with"), std::string::npos) << run.name << ":\n" << text;
    }
    fs::remove_all(dir);
}
