// Where resources are found, and the host services the engine passes on: opening a URL,
// and whether keys drive the game.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
  public:
    static FileUtils& shared();
    // The folder that holds the built resources (sheets, images, fonts, sounds).
    void setResourceRoot(const std::string& dir) { root_ = dir; }
    const std::string& getResourceRoot() const { return root_; }
    // Absolute paths pass through; others are joined to the resource root.
    std::string fullPathForFilename(const std::string& file) const;
    bool isFileExist(const std::string& path) const;

  private:
    std::string root_ = ".";
};

// Opening a URL goes through the host (the desktop's browser; headless records it).
// The host also says whether the player has keys or a game controller, so that screens
// show key hints and the controls page only where they mean something.
class Platform {
  public:
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void setUrlOpener(UrlOpener opener);
    // Logs and returns false when no host opener is installed.
    static bool openURL(const std::string& url);

    static void setKeyControls(bool available);
    static bool hasKeyControls(); // false until a host says otherwise
};

} // namespace engine
