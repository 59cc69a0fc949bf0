// The Android form of the leaderboard dialogs: each exported function calls the static
// void method of the same name (without "JNI") on the host activity class. The library
// load entry hands over the Java VM first.
#pragma once
#include <jni.h>

void setJavaVM(JavaVM* vm);
JavaVM* getJavaVM();

extern "C" {
void showProgressDialogJNI();
void hideProgressDialogJNI();
void showErrorDialogJNI();
void showSubmittingScoreDialogJNI();
void hideSubmittingScoreDialogJNI();
void showScoreloopUserDialogJNI();
void showScoreloopPublishScoreOKDialogJNI();
void showScoreloopPublishScoreErrorDialogJNI();
}
