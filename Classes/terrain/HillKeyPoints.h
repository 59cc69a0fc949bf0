// The built-in hill key points of the levels (design space 480 x 320). Each operation
// writes entries 0 to 999 of the destination; the count is accepted for the callers'
// sake and does not change that.
#pragma once
#include <engine/Types.h>

void PopulateHillKeyPointsLevel1(engine::Point* dest, int count);
void PopulateHillKeyPointsLevel2(engine::Point* dest, int count);
void PopulateHillKeyPointsLevel3(engine::Point* dest, int count);
void PopulateHillKeyPointsLevel5(engine::Point* dest, int count);
