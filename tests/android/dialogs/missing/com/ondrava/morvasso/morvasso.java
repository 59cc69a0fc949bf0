// A host activity from an older build: it lacks showScoreloopUserDialog.
package com.ondrava.morvasso;

public class morvasso {
    private static final StringBuilder calls = new StringBuilder();
    public static boolean failNext = false;

    private static void record(String name) {
        if (calls.length() > 0) calls.append(',');
        calls.append(name);
    }

    public static String calls() { return calls.toString(); }
    public static void reset() { calls.setLength(0); }

    public static void showProgressDialog() { record("showProgressDialog"); }
    public static void hideProgressDialog() { record("hideProgressDialog"); }
    public static void showErrorDialog() { record("showErrorDialog"); }
    public static void showSubmittingScoreDialog() { record("showSubmittingScoreDialog"); }
    public static void hideSubmittingScoreDialog() { record("hideSubmittingScoreDialog"); }
    public static void showScoreloopPublishScoreOKDialog() { record("showScoreloopPublishScoreOKDialog"); }
    public static void showScoreloopPublishScoreErrorDialog() { record("showScoreloopPublishScoreErrorDialog"); }
}
