// The JNI form of the dialog helper in a real JVM. The process starts one JVM with the
// class path given on the command line; CTest runs each class-path variant on its own.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Delegates.h"
#include "JniBridge.h"
#include "JniHostDialogs.h"
#include "ScoreLoopHelper.h"
#include "engine/Log.h"

namespace {

// Both are set by main before any test runs. A JNIEnv belongs to one thread, so gEnv may be used
// on the main thread only; other threads must ask gVm for their own.
JavaVM* gVm = nullptr;
JNIEnv* gEnv = nullptr;

const char* kClass = "com/ondrava/morvasso/morvasso";

// Runs a static helper of the test host class from the main thread.
std::string recordedCalls() {
    // A failed FindClass leaves a Java exception pending, which has to be cleared before further
    // JNI calls. The marker text cannot be mistaken for an empty call list.
    jclass c = gEnv->FindClass(kClass);
    if (!c) {
        gEnv->ExceptionClear();
        return "<no class>";
    }
    jmethodID m = gEnv->GetStaticMethodID(c, "calls", "()Ljava/lang/String;");
    auto s = static_cast<jstring>(gEnv->CallStaticObjectMethod(c, m));
    const char* chars = gEnv->GetStringUTFChars(s, nullptr);
    // Copied before the release below, after which chars is no longer valid.
    std::string out = chars;
    gEnv->ReleaseStringUTFChars(s, chars);
    gEnv->DeleteLocalRef(s);
    gEnv->DeleteLocalRef(c);
    return out;
}

// Does nothing when the host class is absent, so the same SetUp also serves the run whose class
// path lacks it.
void resetCalls() {
    jclass c = gEnv->FindClass(kClass);
    if (!c) {
        gEnv->ExceptionClear();
        return;
    }
    gEnv->CallStaticVoidMethod(c, gEnv->GetStaticMethodID(c, "reset", "()V"));
    gEnv->DeleteLocalRef(c);
}

// Sets the host class's failNext flag. The class is not checked for null, so use this only where
// the class path has the host class.
void failNextCall() {
    jclass c = gEnv->FindClass(kClass);
    gEnv->SetStaticBooleanField(c, gEnv->GetStaticFieldID(c, "failNext", "Z"), JNI_TRUE);
    gEnv->DeleteLocalRef(c);
}

// One fixture under three names. The alias becomes the suite name, so each CTest run can select
// the tests that fit its class path; a Jni_missing test run with the full host class would fail.
class JniFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set again for each test, since one of them takes the VM away.
        setJavaVM(gVm);
        resetCalls();
        HostDialogs::install(std::make_shared<JniHostDialogs>());
        // The sink captures this fixture, so TearDown has to put the old one back before the
        // fixture is destroyed.
        old_ =
            engine::setLogSink([this](const engine::LogLine& l) { lines_.push_back(l.tag + "|" + l.text); });
    }
    void TearDown() override {
        engine::setLogSink(old_);
        HostDialogs::install(nullptr);
    }
    std::vector<std::string> lines_;
    engine::LogSink old_;
};

using Jni_full = JniFixture;
using Jni_missing = JniFixture;
using Jni_empty = JniFixture;

} // namespace

TEST_F(Jni_full, EveryOperationCallsItsHostMethodInOrder) {
    ScoreLoopHelper* h = ScoreLoopHelper::sharedHelper();
    h->showScoreloopUserDialog();
    h->showProgressDialog();
    h->hideProgressDialog();
    h->showErrorDialog();
    h->showSubmittingScoreDialog();
    // Each of the three results hides the submitting dialog. Result 0 then shows the OK dialog, -1
    // shows the error dialog, and 3 shows nothing more, which gives the last five names in the
    // list.
    Delegates::SubmitScoreHandler(0);
    Delegates::SubmitScoreHandler(-1);
    Delegates::SubmitScoreHandler(3);
    EXPECT_EQ(recordedCalls(),
              "showScoreloopUserDialog,showProgressDialog,hideProgressDialog,showErrorDialog,"
              "showSubmittingScoreDialog,hideSubmittingScoreDialog,"
              "showScoreloopPublishScoreOKDialog,hideSubmittingScoreDialog,"
              "showScoreloopPublishScoreErrorDialog,hideSubmittingScoreDialog");
    EXPECT_TRUE(lines_.empty());
}

TEST_F(Jni_full, TheExportedFunctionsCallTheHostDirectly) {
    showErrorDialogJNI();
    hideProgressDialogJNI();
    EXPECT_EQ(recordedCalls(), "showErrorDialog,hideProgressDialog");
}

// GetEnv fails on a thread the VM does not know, which is logged once; the bridge then attaches
// the thread, makes the call and detaches it again.
TEST_F(Jni_full, AThreadUnknownToTheVmIsAttachedForTheCallAndLetGo) {
    // Starts as JNI_OK, so the check below passes only if the worker really stored JNI_EDETACHED.
    jint afterwards = JNI_OK;
    std::thread worker([&] {
        showProgressDialogJNI();
        JNIEnv* env = nullptr;
        // Attachment belongs to a thread, so the question must be asked on the worker itself,
        // after the bridge call has returned.
        afterwards = gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    });
    worker.join();
    EXPECT_EQ(recordedCalls(), "showProgressDialog");
    EXPECT_EQ(afterwards, JNI_EDETACHED);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "libScoreLoopHelper|Failed to get the environment using GetEnv()");
}

// The host records the call before it throws, so both names appear. The second call gets through
// only because the bridge clears the exception left by the first.
TEST_F(Jni_full, AHostMethodThatThrowsDoesNotBreakTheNextCall) {
    failNextCall();
    showErrorDialogJNI();
    showProgressDialogJNI();
    EXPECT_FALSE(gEnv->ExceptionCheck());
    EXPECT_EQ(recordedCalls(), "showErrorDialog,showProgressDialog");
}

TEST_F(Jni_full, WithoutAVmTheOperationOnlyLogs) {
    // The log line is the same as for an unknown thread, but with no VM there is nothing to attach
    // to, so no call follows. The VM is put back before the checks, and getJavaVM must return it.
    setJavaVM(nullptr);
    showProgressDialogJNI();
    setJavaVM(gVm);
    EXPECT_EQ(recordedCalls(), "");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "libScoreLoopHelper|Failed to get the environment using GetEnv()");
    EXPECT_EQ(getJavaVM(), gVm);
}

// A failed method lookup leaves a NoSuchMethodError pending. It has to be cleared, or the
// following showProgressDialog would run into it; the one recorded call shows that it does not.
TEST_F(Jni_missing, AMissingMethodIsLoggedByNameAndTheGameGoesOn) {
    ScoreLoopHelper::sharedHelper()->showScoreloopUserDialog();
    ScoreLoopHelper::sharedHelper()->showProgressDialog();
    EXPECT_FALSE(gEnv->ExceptionCheck());
    EXPECT_EQ(recordedCalls(), "showProgressDialog");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "libScoreLoopHelper|Failed to find static method id of showScoreloopUserDialog");
}

TEST_F(Jni_empty, AMissingHostClassIsLoggedAndNothingIsCalled) {
    ScoreLoopHelper::sharedHelper()->showErrorDialog();
    ScoreLoopHelper::sharedHelper()->hideProgressDialog();
    EXPECT_FALSE(gEnv->ExceptionCheck());
    // One line for each of the two operations: the missing class is reported each time.
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], "libScoreLoopHelper|Failed to find class of com/ondrava/morvasso/morvasso");
}

// Takes out its own flag before gtest parses the rest, then starts the VM before RUN_ALL_TESTS,
// because the fixture uses gVm and gEnv from its first line.
int main(int argc, char** argv) {
    std::string classPath;
    std::vector<char*> rest;
    // For example, {"t", "--jni-classpath=/a", "--x"} gives classPath "/a" and rest {"t", "--x"}.
    // If the flag is given twice, the last one wins.
    for (int i = 0; i < argc; ++i) {
        const char* prefix = "--jni-classpath=";
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            classPath = argv[i] + std::strlen(prefix);
        else
            rest.push_back(argv[i]);
    }
    // Counted before the closing null is added, so argc does not include it.
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr); // argv ends with a null entry; the flag parser moves it too
    ::testing::InitGoogleTest(&restCount, rest.data());
    // Must outlive JNI_CreateJavaVM, as the option holds only a pointer to its characters.
    std::string option = "-Djava.class.path=" + classPath;
    JavaVMOption options[2];
    options[0].optionString = const_cast<char*>(option.c_str());
    options[1].optionString = const_cast<char*>("-Xrs"); // leave the test's signals alone
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    if (JNI_CreateJavaVM(&gVm, reinterpret_cast<void**>(&gEnv), &args) != JNI_OK) {
        std::fprintf(stderr, "cannot start a Java VM\n");
        // A failing exit code, so that CTest does not take a run without a VM for a pass.
        return 1;
    }
    return RUN_ALL_TESTS();
}
