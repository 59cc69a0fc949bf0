// The native entries the Android host calls: library load, surface creation, frames,
// lifecycle and touches. The Java side is com.ondrava.morvasso.MorvassoRenderer.
#include <jni.h>

#include <engine/Engine.h>

#include "AndroidStatus.h"
#include "EmbeddedTransport.h"
#include "JniBridge.h"
#include "JniHostDialogs.h"
#include "ScoreloopClient.h"
#include "app/AppEntry.h"
#include "app/FileOperation.h"
#include "app/GameApp.h"

namespace {

// A second copy beside the one in the JNI bridge, kept so that morvassoAndroidStatus can compare
// the two.
JavaVM* gStoredVm = nullptr;

// Android hands view coordinates (origin top-left, y down); the engine wants window
// points with the origin bottom-left.
engine::Vec2 toWindowPoint(float x, float y) {
    // The size is asked for at each touch instead of being cached. With a frame 320 high, a touch
    // at y 10 becomes 310, and x stays as it is.
    const engine::Size frame = engine::View::shared()->getFrameSize();
    return engine::Vec2(x, frame.height - y);
}

} // namespace

extern "C" {

// The runtime calls this while it loads the library, before any other entry can run, so the VM
// handle and the dialogs are in place by the time the game starts. The version returned is the one
// the bridge later asks GetEnv for.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    gStoredVm = vm;
    setJavaVM(vm);
    HostDialogs::install(std::make_shared<JniHostDialogs>());
    return JNI_VERSION_1_4;
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeInit(JNIEnv*, jclass, jint w,
                                                                             jint h) {
    // A surface can be created more than once in the life of the process. The leaderboard client
    // is set up only while the director has no view and the client is not initialized yet; the new
    // size is passed on every time.
    const bool first = engine::Director::getInstance()->getView() == nullptr;
    if (first && !ScoreloopClient::isInitialized())
        ScoreloopClient::initialize(std::make_shared<EmbeddedTransport>(FileOperation::getDataDirectory()));
    morvassoSurfaceCreated(w, h);
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeRender(JNIEnv*, jclass) {
    // Frames that arrive before there is a view, or after the director has ended, are dropped.
    engine::Director* director = engine::Director::getInstance();
    if (!director->getView() || director->isEnded())
        return;
    // The step is the director's own interval and not the time measured since the last frame.
    director->mainLoop(static_cast<float>(director->getAnimationInterval()));
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeOnPause(JNIEnv*, jclass) {
    // Pause and resume may come while no game exists, and are then ignored.
    if (GameApp* app = GameApp::sharedDelegate())
        app->applicationDidEnterBackground();
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeOnResume(JNIEnv*, jclass) {
    if (GameApp* app = GameApp::sharedDelegate())
        app->applicationWillEnterForeground();
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id,
                                                                                     jfloat x, jfloat y) {
    // Each call carries one finger, passed as lists of one. The id links this touch to its later
    // moves and its end.
    engine::Director::getInstance()->handleTouchesBegan({id}, {toWindowPoint(x, y)});
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeTouchesMove(JNIEnv*, jclass, jint id,
                                                                                    jfloat x, jfloat y) {
    engine::Director::getInstance()->handleTouchesMoved({id}, {toWindowPoint(x, y)});
}

JNIEXPORT void JNICALL Java_com_ondrava_morvasso_MorvassoRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id,
                                                                                   jfloat x, jfloat y) {
    engine::Director::getInstance()->handleTouchesEnded({id}, {toWindowPoint(x, y)});
}

void morvassoAndroidStatus(MorvassoAndroidStatus* out) {
    engine::Director* director = engine::Director::getInstance();
    out->hasApp = GameApp::sharedDelegate() != nullptr;
    out->app = GameApp::sharedDelegate();
    out->frames = director->getTotalFrames();
    // The cast yields null for any other renderer, so -1 means that reloads are not counted, while
    // 0 means that none happened.
    auto* null = dynamic_cast<engine::NullRenderer*>(director->getRenderer());
    out->textureReloads = null ? null->reloadCount() : -1;
    const engine::Size frame = engine::View::shared()->getFrameSize();
    out->windowWidth = frame.width;
    out->windowHeight = frame.height;
    out->directorPaused = director->isPaused();
    // True only if the load entry has run and the bridge still holds the same handle.
    out->javaVmStored = gStoredVm != nullptr && getJavaVM() == gStoredVm;
}

} // extern "C"
