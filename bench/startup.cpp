// Start-up: CPU time from the host's surface-created call to an interactive main menu,
// per profile: the launch, the two splashes (their sheets, fonts and timers) and the
// menu's own sheets. The splashes wait on timers, so the frames are counted too.
#include <engine/Engine.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "HeadlessSession.h"
#include "SceneQuery.h"

namespace {
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
} // namespace

int main() {
    engine::setLogSink(nullptr);
    const int sizes[][2] = {{320, 240}, {480, 320}, {800, 480}, {1024, 768}, {1280, 768}};
    std::printf("%-9s %12s %8s %16s\n", "profile", "cpu ms", "frames", "cpu ms / frame");
    for (const auto& size : sizes) {
        char dirTemplate[] = "/tmp/morvasso-bench-XXXXXX";
        const std::string dataDir = mkdtemp(dirTemplate);
        double cpu = 0;
        int frames = 0;
        bool reached = false;
        {
            HeadlessSession::Options so;
            so.width = size[0];
            so.height = size[1];
            so.dataDir = dataDir;
            HeadlessSession session(so);
            const double start = cpuSeconds();
            session.launch();
            while (frames < 60 * 30) {
                session.advance(1);
                ++frames;
                if (SceneQuery::runningLayerClass() == "MainMenuScene" && !SceneQuery::menuItems().empty()) {
                    reached = true;
                    break;
                }
            }
            cpu = cpuSeconds() - start;
        }
        std::filesystem::remove_all(dataDir);
        char profile[16];
        std::snprintf(profile, sizeof profile, "%dx%d", size[0], size[1]);
        std::printf("%-9s %12.1f %8d %16.3f%s\n", profile, 1e3 * cpu, frames, 1e3 * cpu / frames,
                    reached ? "" : "  (main menu not reached)");
    }
    return 0;
}
