// Plays the part of the Android activity and its GL thread for the native-entry tests:
// loads the library the way the host does and calls the entries in the host's order.
package com.ondrava.morvasso;

public class EntryDriver {
    public static void load(String libraryPath) {
        System.load(libraryPath);
    }

    public static void surfaceCreated(int width, int height) {
        MorvassoRenderer.nativeInit(width, height);
    }

    public static void drawFrames(int count) {
        for (int i = 0; i < count; ++i) MorvassoRenderer.nativeRender();
    }

    public static void pause() {
        MorvassoRenderer.nativeOnPause();
    }

    public static void resume() {
        MorvassoRenderer.nativeOnResume();
    }

    public static void tap(float x, float y) {
        MorvassoRenderer.nativeTouchesBegin(0, x, y);
        MorvassoRenderer.nativeTouchesMove(0, x + 1, y);
        MorvassoRenderer.nativeRender();
        MorvassoRenderer.nativeTouchesEnd(0, x + 1, y);
    }
}
