// The native methods of the Android renderer, as the real host declares them.
package com.ondrava.morvasso;

public class MorvassoRenderer {
    public static native void nativeInit(int width, int height);
    public static native void nativeRender();
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesMove(int id, float x, float y);
    public static native void nativeTouchesEnd(int id, float x, float y);
}
