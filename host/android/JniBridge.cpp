#include "JniBridge.h"

#include <atomic>

#include "engine/Log.h"

namespace {

const char* kTag = "libScoreLoopHelper";
const char* kHostClass = "com/ondrava/morvasso/morvasso";

std::atomic<JavaVM*> gJavaVM{nullptr};

// A lookup that fails leaves a Java exception pending; it must be cleared before the next
// JNI call on this thread is legal.
void clearPendingException(JNIEnv* env) {
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

void callHostStaticVoid(const char* method) {
    JavaVM* vm = gJavaVM.load();
    if (!vm) {
        engine::logTagged(kTag, "Failed to get the environment using GetEnv()");
        return;
    }
    JNIEnv* env = nullptr;
    bool attachedHere = false;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        engine::logTagged(kTag, "Failed to get the environment using GetEnv()");
        env = nullptr;
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) < 0 || !env) {
            engine::logTagged(kTag, "Failed to get the environment using AttachCurrentThread()");
            return;
        }
        attachedHere = true;
    }
    jclass hostClass = env->FindClass(kHostClass);
    if (!hostClass) {
        clearPendingException(env);
        engine::logTagged(kTag, "Failed to find class of %s", kHostClass);
    } else {
        jmethodID id = env->GetStaticMethodID(hostClass, method, "()V");
        if (!id) {
            clearPendingException(env);
            engine::logTagged(kTag, "Failed to find static method id of %s", method);
        } else {
            env->CallStaticVoidMethod(hostClass, id);
            // A dialog that throws must not poison the next JNI call of this thread.
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
                engine::logTagged(kTag, "Host method %s threw an exception", method);
            }
        }
        env->DeleteLocalRef(hostClass);
    }
    // A native thread that ends while still attached aborts the runtime on Android, so a
    // thread attached only for this call is let go again.
    if (attachedHere)
        vm->DetachCurrentThread();
}

} // namespace

void setJavaVM(JavaVM* vm) {
    gJavaVM.store(vm);
}

JavaVM* getJavaVM() {
    return gJavaVM.load();
}

extern "C" {
void showProgressDialogJNI() {
    callHostStaticVoid("showProgressDialog");
}
void hideProgressDialogJNI() {
    callHostStaticVoid("hideProgressDialog");
}
void showErrorDialogJNI() {
    callHostStaticVoid("showErrorDialog");
}
void showSubmittingScoreDialogJNI() {
    callHostStaticVoid("showSubmittingScoreDialog");
}
void hideSubmittingScoreDialogJNI() {
    callHostStaticVoid("hideSubmittingScoreDialog");
}
void showScoreloopUserDialogJNI() {
    callHostStaticVoid("showScoreloopUserDialog");
}
void showScoreloopPublishScoreOKDialogJNI() {
    callHostStaticVoid("showScoreloopPublishScoreOKDialog");
}
void showScoreloopPublishScoreErrorDialogJNI() {
    callHostStaticVoid("showScoreloopPublishScoreErrorDialog");
}
}
