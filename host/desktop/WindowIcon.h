// The window's icon, from the PNG the art builder writes next to the game's data.
#pragma once
#include <SDL.h>

#include <string>

// False with the reason when the file cannot be read; the window then keeps the
// desktop's default icon.
bool setWindowIcon(SDL_Window* window, const std::string& pngFile, std::string& error);
