// The headless session's input path as a tool's touch driver.
#pragma once
#include "HeadlessSession.h"
#include "TouchDriver.h"

class SessionTouchDriver : public TouchDriver {
  public:
    explicit SessionTouchDriver(HeadlessSession& session) : session_(session) {}
    void touch(float x, float y) override { session_.touch(x, y); }
    void move(float x, float y) override { session_.move(x, y); }
    void release() override { session_.release(); }

  private:
    HeadlessSession& session_;
};
