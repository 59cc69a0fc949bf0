// The surface-created entry every host calls (desktop, headless, Android, tests), the
// shutdown that lets one process start the game afresh, and the desktop's focus loss.
#pragma once

// First call: sizes the view, creates the GameApp and launches it. Later calls (the
// surface was re-created) only reload the textures; no state or scene changes.
void morvassoSurfaceCreated(int width, int height);

// Ends the director, deletes the GameApp and empties the engine's caches so that the
// next morvassoSurfaceCreated starts a fresh game.
void morvassoShutdown();

// The window lost the player's attention (another window took the focus, or it was
// minimised) on a platform where the game keeps running: a race in progress is paused
// as its pause button would, and stays paused until the player resumes it. Anything
// else is left as it is. Hosts may call it every frame while the focus is away, so that
// a race that begins meanwhile (the next level) is paused too.
void morvassoFocusLost();
