// morvasso.js: the game in a browser page. The page (index.html and page.js) mounts the
// saved game's IndexedDB folder and fills it before main runs; main hands the page's
// animation frames to the host. A few functions are exported for the page and its tests.
#include <emscripten.h>
#include <engine/Log.h>
#include <engine/Types.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "WebHost.h"
#include "app/AvailableRes.h"
#include "app/ProfileAssets.h"

namespace {

WebHost* host = nullptr;

void animationFrame(void*) {
    host->animationFrame();
}

// The leaderboard service's base URL as the page gives it: the origin that served it.
std::string pageLeaderboard() {
    const int size = EM_ASM_INT({
        const url = Module.morvassoLeaderboard ? Module.morvassoLeaderboard() : "";
        return lengthBytesUTF8(url) + 1;
    });
    std::string url(size_t(size), '\0');
    EM_ASM(
        {
            const url = Module.morvassoLeaderboard ? Module.morvassoLeaderboard() : "";
            stringToUTF8(url, $0, $1);
        },
        url.data(), size);
    url.resize(size_t(size - 1));
    return url;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

extern "C" {

// The headless host's JSON state line: what the game shows and holds now.
EMSCRIPTEN_KEEPALIVE const char* morvasso_state() {
    static std::string line;
    line = host ? host->stateLine() : std::string("{}");
    return line.c_str();
}

// {"frames":N,"p50":ms,"p99":ms,"max":ms,"firstFrameMs":ms,"width":W,"height":H} over the
// frames kept: the main thread's time per game frame, simulation plus drawing.
EMSCRIPTEN_KEEPALIVE const char* morvasso_frame_stats() {
    static std::string text;
    char buffer[256];
    const std::vector<double> none;
    const std::vector<double>& times = host ? host->frameTimes() : none;
    std::snprintf(buffer, sizeof buffer,
                  "{\"frames\":%ld,\"kept\":%zu,\"p50\":%.3f,\"p99\":%.3f,\"max\":%.3f,\"firstFrameMs\":%.1f,"
                  "\"width\":%d,\"height\":%d}",
                  host ? host->frames() : 0L, times.size(), percentile(times, 0.5), percentile(times, 0.99),
                  times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()),
                  host ? host->firstFrameAt() : 0.0, host ? host->width() : 0, host ? host->height() : 0);
    text = buffer;
    return text.c_str();
}

// Text typed into the page's name field while the name panel is open.
EMSCRIPTEN_KEEPALIVE void morvasso_type_text(const char* utf8) {
    if (host && utf8)
        host->typeText(utf8);
}

// The profile width whose art a window of that size in points loads: the page fetches that
// profile's pack before the game starts, by the game's own rule.
EMSCRIPTEN_KEEPALIVE int morvasso_art_profile(int width, int height) {
    const AvailableRes profile(AvailableRes::forWindow(engine::Size(float(width), float(height))));
    return profile_assets::profileWidthFor(profile.getWidth());
}

// The page's visibility: 1 hidden, 0 shown again.
EMSCRIPTEN_KEEPALIVE void morvasso_set_hidden(int hidden) {
    if (host)
        host->background(hidden != 0);
}
}

int main() {
    WebHost::Settings settings;
    settings.leaderboard = pageLeaderboard();
    host = new WebHost(settings); // lives as long as the page
    engine::log("web: leaderboard at %s",
                settings.leaderboard.empty() ? "(none)" : settings.leaderboard.c_str());
    emscripten_set_main_loop_arg(animationFrame, nullptr, 0, 0);
    return 0;
}
