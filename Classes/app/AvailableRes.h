// One of the five screen profiles the artwork is made for, with its physics scale and
// the two constants of the battery-bonus placement.
#pragma once
#include <engine/Types.h>

enum ResolutionType {
    kRes320x240 = 0,
    kRes480x320 = 1,
    kRes800x480 = 2,
    kRes1024x768 = 3,
    kRes1280x768 = 4,
};

class AvailableRes {
  public:
    explicit AvailableRes(ResolutionType type);
    // The profile a window of that size in points plays in: the one of exactly its size,
    // else the one whose diagonal is nearest its own.
    static ResolutionType forWindow(engine::Size window);
    engine::Size getDeviceSize() const;
    float getDiagonal() const;
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    float getPMT_RATIO() const { return PTM_RATIO; }
    int getDISTANCE_FACTOR_BATTERIES() const { return DISTANCE_FACTOR_BATTERIES; }
    int getMAX_COUNTER_BETTERIES() const { return MAX_COUNTER_BETTERIES; }

    int width = 0;
    int height = 0;
    float PTM_RATIO = 0;
    int DISTANCE_FACTOR_BATTERIES = 0;
    int MAX_COUNTER_BETTERIES = 0;
};
