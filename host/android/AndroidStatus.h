// A small read-out of the native side for instrumentation tests on the device and on the
// desktop JVM: whether the game exists, how many frames ran, how often textures were
// reloaded. Looked up with dlsym, so it is plain C.
#pragma once

extern "C" {

struct MorvassoAndroidStatus {
    int hasApp;           // a GameApp exists
    const void* app;      // its address, to see that it is the same one
    unsigned long frames; // frames the director has run
    int textureReloads;   // reloadTextures calls seen by the null renderer, or -1
    float windowWidth;    // the view's size in points
    float windowHeight;
    int directorPaused;
    int javaVmStored; // the load entry kept the VM handle
};

__attribute__((visibility("default"))) void morvassoAndroidStatus(MorvassoAndroidStatus* out);
}
