// Draw calls per screen with the real GL backend (offscreen EGL): for each screen of the
// game, the draw calls, vertices and sprite quads of one frame, and the mean wall time of a
// frame drawn and finished on the GPU, side by side with the null backend's counts (which
// must match: the null backend stands for the GL one in every headless budget).
//   drawcalls [WxH]      default 800x480
#include <engine/Engine.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "GLRenderer.h"
#include "HeadlessSession.h"
#include "OffscreenContext.h"
#include "SceneQuery.h"
#include "scenes/GarageScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/ScoresScene.h"
#include "scenes/SettingsScene.h"

namespace {

// Measures what a frame of each screen costs to draw and checks the null renderer's counts against
// the GL renderer's, printing one table row per screen. main sets up an offscreen context, the GL
// renderer and one headless session, then walks a list of steps that lead the game from screen to
// screen. After each step both renderers draw the scene without the session being advanced in
// between, so their counts describe the same picture. The steps share the session and build on one
// another, so their order matters.
struct Row {
    const char* screen;
    std::function<void(HeadlessSession&)> reach;
};

// Draws once with the null renderer and then 30 times with GL, and leaves the GL renderer set for
// the next screen. The verdict compares draw calls and vertices; quads and state calls are printed
// but not compared.
void report(const char* screen, engine::GLRenderer& gl, engine::NullRenderer& null) {
    engine::Director* director = engine::Director::getInstance();
    director->setRenderer(&null);
    director->drawScene();
    const engine::RenderStats nullStats = null.lastFrameStats();
    director->setRenderer(&gl);
    constexpr int kFrames = 30;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        director->drawScene();
        // Waits for the GPU, so the time covers finished frames and not just queued commands. 60
        // ms for the 30 frames would print as 2.00.
        glFinish();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
    const engine::RenderStats s = gl.lastFrameStats();
    std::printf(
        "%-10s %10u %10u %10u %11u %12.2f   %s\n", screen, s.drawCalls, s.vertices, s.quads, s.stateCalls, ms,
        s.drawCalls == nullStats.drawCalls && s.vertices == nullStats.vertices ? "same" : "DIFFERENT");
}

void replace(HeadlessSession& session, engine::RefPtr<engine::Scene> scene) {
    engine::Director::getInstance()->replaceScene(scene);
    session.advance(40); // past the fade
}

} // namespace

int main(int argc, char** argv) {
    int width = 800, height = 480;
    const char* usage =
        "usage: drawcalls [WxH]   (default 800x480)\n"
        "Draws each screen of the game with the GL backend offscreen (EGL) and prints, per\n"
        "frame, the draw calls, vertices and sprite quads, the mean time of a frame finished\n"
        "on the GPU, and whether the null backend counted the same.\n";
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    // Both numbers must be read, so "800" alone is refused. Wrong arguments exit with 2, while a
    // failed GL setup further down exits with 1.
    if (argc > 2 || (argc > 1 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 ||
                                  height <= 0 || width > 8192 || height > 8192))) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string error;
    // Comes before the renderer because GL calls need a current context; being declared first, it
    // is also destroyed after it.
    auto context = engine::OffscreenContext::create(width, height, error);
    if (!context) {
        std::fprintf(stderr, "drawcalls: %s\n", error.c_str());
        return 1;
    }
    auto gl = std::make_unique<engine::GLRenderer>();
    if (!gl->init(error)) {
        std::fprintf(stderr, "drawcalls: %s\n", error.c_str());
        return 1;
    }
    engine::NullRenderer null;
    engine::setLogSink(nullptr); // the game's chatter would bury the table
    engine::Director::getInstance()->setRenderer(gl.get());

    const std::filesystem::path data = std::filesystem::temp_directory_path() / "morvasso-drawcalls";
    std::filesystem::create_directories(data);
    {
        // The session lives in its own block so that it ends while the renderer and the data
        // directory still exist.
        HeadlessSession::Options options;
        options.width = width;
        options.height = height;
        options.dataDir = data.string();
        HeadlessSession session(options);
        session.launch();

        std::printf("%s, %dx%d\n", gl->driverDescription().c_str(), width, height);
        std::printf("%-10s %10s %10s %10s %11s %12s   %s\n", "screen", "draws", "vertices", "quads",
                    "state calls", "ms/frame", "null backend");
        const Row rows[] = {
            {"splash", [](HeadlessSession& s) { s.advance(10); }},
            {"menu",
             [](HeadlessSession& s) {
                 // The splash moves on by itself, so this polls in steps of 10 until the menu
                 // runs, then gives it 30 more to settle.
                 while (SceneQuery::runningLayerClass() != "MainMenuScene")
                     s.advance(10);
                 s.advance(30);
             }},
            {"garage", [](HeadlessSession& s) { replace(s, GarageScene::scene()); }},
            {"settings", [](HeadlessSession& s) { replace(s, SettingsScene::scene()); }},
            {"scores", [](HeadlessSession& s) { replace(s, ScoresScene::scene()); }},
            {"race",
             [](HeadlessSession& s) {
                 s.startRace(kGameModeJuice);
                 s.advance(60);
             }},
            {"pause",
             [](HeadlessSession& s) {
                 // Needs the race started by the row before, whose HUD holds this button.
                 s.tapItem("hud_btn_pause_normal.png");
                 s.advance(10);
             }},
        };
        for (const Row& row : rows) {
            row.reach(session);
            report(row.screen, *gl, null);
        }
    }
    // The director was given a plain pointer, so it is cleared before the renderer is destroyed.
    engine::Director::getInstance()->setRenderer(nullptr);
    gl.reset();
    std::filesystem::remove_all(data);
    return 0;
}
