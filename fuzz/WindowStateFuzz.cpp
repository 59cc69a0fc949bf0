// Feeds arbitrary text to the remembered window state's reader. Whatever the file holds,
// the state read has either no size or one within the bounds, and what it writes reads
// back to the same state without a warning.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "WindowState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> warnings;
    const WindowState s = WindowState::parse(in, "window.conf", warnings);
    if ((s.width == 0) != (s.height == 0) || s.width < 0 || s.height < 0 || s.width > WindowState::kMaxSide ||
        s.height > WindowState::kMaxSide)
        std::abort();
    std::istringstream again(s.text());
    std::vector<std::string> none;
    const WindowState back = WindowState::parse(again, "window.conf", none);
    if (!none.empty() || back.width != s.width || back.height != s.height ||
        back.fullscreen != s.fullscreen || back.maximized != s.maximized)
        std::abort();
    return 0;
}
