// The surface-created entry every host calls (desktop, headless, Android, tests), and the
// shutdown that lets one process start the game afresh.
#pragma once

// First call: sizes the view, creates the GameApp and launches it. Later calls (the
// surface was re-created) only reload the textures; no state or scene changes.
void morvassoSurfaceCreated(int width, int height);

// Ends the director, deletes the GameApp and empties the engine's caches so that the
// next morvassoSurfaceCreated starts a fresh game.
void morvassoShutdown();
