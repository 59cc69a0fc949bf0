// What a host tells the tools that watch it: each touch just before the director gets it,
// and the end of each frame (after Director::mainLoop).
#pragma once
#include "Replay.h"

class HostObserver {
  public:
    virtual ~HostObserver() = default;
    virtual void touchDelivered(Replay::Touch kind, float x, float y) = 0;
    virtual void frameEnded() = 0;
};
