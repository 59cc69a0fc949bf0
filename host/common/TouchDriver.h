// Where a tool's touches go: the host's own input path, so that a bot or a replay touches
// the game exactly as a finger would (and a recorder watching that path sees them).
#pragma once

class TouchDriver {
  public:
    virtual ~TouchDriver() = default;
    virtual void touch(float x, float y) = 0;
    virtual void move(float x, float y) = 0;
    virtual void release() = 0;
};
