// The four power-up positions of a level, in profile points.
#pragma once
#include <engine/Types.h>

struct PowerUpsData {
    engine::Point points[4];
};
