// The Android entries inside a real JVM: the library is loaded by Java and called through
// its native methods, as the device's host does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AndroidStatus.h"

namespace fs = std::filesystem;

namespace {

// One JVM per process (JNI allows no second one), shared by the tests of this process.
class Jvm {
  public:
    // Built on the first call and kept for the life of the process. A failed start is not retried:
    // the object exists with env null, and SetUp reports that in each test.
    static Jvm& shared() {
        static Jvm instance;
        return instance;
    }
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    // A global reference, so it stays valid across tests; null when the class path holds no such
    // class.
    jclass driver = nullptr;

  private:
    // A constructor cannot report failure through gtest here, so it leaves env or driver null and
    // SetUp turns either null into a failed assertion.
    Jvm() {
        std::string classPath = std::string("-Djava.class.path=") + MORVASSO_ANDROID_CLASSES;
        JavaVMOption options[1];
        // The option only points into classPath, so the string has to live until JNI_CreateJavaVM
        // returns.
        options[0].optionString = classPath.data();
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 1;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK)
            return;
        jclass local = env->FindClass("com/ondrava/morvasso/EntryDriver");
        if (local)
            driver = static_cast<jclass>(env->NewGlobalRef(local));
    }
};

class AndroidEntries : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The game's data folder on the desktop follows XDG_DATA_HOME: keep it private.
        static std::string dir = (fs::temp_directory_path() / "morvasso-android-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so dir then holds the real path. The variable must
        // be set before the first surface launches the game, which creates its saved file under
        // this folder.
        if (mkdtemp(dir.data()))
            setenv("XDG_DATA_HOME", dir.c_str(), 1);
        dataHome = dir;
    }
    static void TearDownTestSuite() { fs::remove_all(dataHome); }

    void SetUp() override {
        Jvm& jvm = Jvm::shared();
        ASSERT_NE(jvm.env, nullptr) << "the JVM did not start";
        ASSERT_NE(jvm.driver, nullptr) << "EntryDriver not found in " << MORVASSO_ANDROID_CLASSES;
        env = jvm.env;
        call("load", "(Ljava/lang/String;)V", env->NewStringUTF(MORVASSO_ANDROID_LIB));
        // RTLD_NOLOAD gives a handle only for a library already in the process. A plain dlopen
        // would load it here and hide a failed load on the Java side.
        library = dlopen(MORVASSO_ANDROID_LIB, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "Java did not load " << MORVASSO_ANDROID_LIB;
        // Looked up through that handle, so the status comes from the same copy of the library
        // that Java calls into.
        statusFn =
            reinterpret_cast<void (*)(MorvassoAndroidStatus*)>(dlsym(library, "morvassoAndroidStatus"));
        ASSERT_NE(statusFn, nullptr);
    }

    // The arguments go through C varargs, where the signature string alone tells the VM their
    // types. Callers therefore cast to jint or jfloat to match it. A failed assertion leaves only
    // this helper, not the test that called it.
    template <class... A> void call(const char* method, const char* signature, A... args) {
        jmethodID id = env->GetStaticMethodID(Jvm::shared().driver, method, signature);
        ASSERT_NE(id, nullptr) << method;
        env->CallStaticVoidMethod(Jvm::shared().driver, id, args...);
        // With an exception pending, most JNI calls are not allowed, so it is printed and cleared
        // before the failure is recorded. Otherwise the next call would break too.
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            FAIL() << "Java threw in " << method;
        }
    }

    MorvassoAndroidStatus status() {
        MorvassoAndroidStatus s{};
        statusFn(&s);
        return s;
    }

    static std::string dataHome;
    JNIEnv* env = nullptr;
    void* library = nullptr;
    void (*statusFn)(MorvassoAndroidStatus*) = nullptr;
};

std::string AndroidEntries::dataHome;

TEST_F(AndroidEntries, LoadEntryAnswersVersion14AndKeepsTheVm) {
    EXPECT_EQ(status().javaVmStored, 1) << "System.load ran JNI_OnLoad";
    auto onLoad = reinterpret_cast<jint (*)(JavaVM*, void*)>(dlsym(library, "JNI_OnLoad"));
    ASSERT_NE(onLoad, nullptr);
    // Java's load has already run the entry once; this second call by hand is there to see the
    // version it returns.
    EXPECT_EQ(onLoad(Jvm::shared().vm, nullptr), JNI_VERSION_1_4);
}

TEST_F(AndroidEntries, FirstSurfaceLaunchesTheGameAndLaterOnesOnlyReloadTextures) {
    // Needs a process in which no surface has been created yet. Run after the lifecycle test in
    // the same process, this line fails because the app is already there.
    ASSERT_EQ(status().hasApp, 0);
    call("surfaceCreated", "(II)V", jint(480), jint(320));
    const MorvassoAndroidStatus first = status();
    ASSERT_EQ(first.hasApp, 1);
    EXPECT_EQ(first.windowWidth, 480);
    EXPECT_EQ(first.windowHeight, 320);
    EXPECT_TRUE(fs::exists(dataHome + "/morvasso/tmpfile"))
        << "the launch loaded (and created) the saved game";

    call("drawFrames", "(I)V", jint(10));
    EXPECT_EQ(status().frames, first.frames + 10);

    call("surfaceCreated", "(II)V", jint(800), jint(480));
    // Compared with the first snapshot: same app pointer, one more texture reload, the frame count
    // still at first + 10, and the width still 480 although the new surface is 800 wide.
    const MorvassoAndroidStatus second = status();
    EXPECT_EQ(second.app, first.app) << "no second GameApp";
    EXPECT_EQ(second.textureReloads, first.textureReloads + 1);
    EXPECT_EQ(second.windowWidth, 480) << "the view keeps its size";
    EXPECT_EQ(second.frames, first.frames + 10) << "nothing else happened";
}

TEST_F(AndroidEntries, FramesTouchesAndLifecycleRun) {
    call("surfaceCreated", "(II)V", jint(480), jint(320));
    // Counts are taken relative to this value, because the app and its frames may be left from an
    // earlier test in the process.
    const unsigned long start = status().frames;
    call("drawFrames", "(I)V", jint(240));
    call("tap", "(FF)V", jfloat(240), jfloat(160));
    // 240 drawn frames plus one that comes with the tap.
    EXPECT_EQ(status().frames, start + 241);

    call("pause", "()V");
    EXPECT_EQ(status().directorPaused, 1);
    call("drawFrames", "(I)V", jint(3));
    call("resume", "()V");
    EXPECT_EQ(status().directorPaused, 0);
    call("drawFrames", "(I)V", jint(3));
    // 241 + 3 + 3: the three frames drawn while the director is paused count as well.
    EXPECT_EQ(status().frames, start + 247);
    EXPECT_EQ(status().hasApp, 1);
}

} // namespace
