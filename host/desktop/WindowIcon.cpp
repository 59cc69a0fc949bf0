#include "WindowIcon.h"

#include <engine/Texture.h>

bool setWindowIcon(SDL_Window* window, const std::string& pngFile, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!engine::readFileBytes(pngFile, bytes)) {
        error = pngFile + ": cannot read";
        return false;
    }
    engine::Image image;
    if (!engine::decodePng(bytes, pngFile, image, error))
        return false;
    // The pixels are bytes R, G, B, A in memory order whatever the machine's endianness.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.rgba.data(), image.width, image.height,
                                                              32, image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        error = pngFile + ": " + SDL_GetError();
        return false;
    }
    SDL_SetWindowIcon(window, surface); // SDL copies the pixels
    SDL_FreeSurface(surface);
    return true;
}
