// Puts a race into the states the race tests need: a chosen level, the car moved
// bodily to another x, the hill height under a point.
#pragma once
#include "GameHarness.h"
#include "race/GameScene.h"

// Replaces the running scene by a race of that level (continued when level > 1).
GameScene* startLevel(GameHarness& h, kGameMode mode, int level, int carriedScore = 0);
// Moves chassis and wheels by the same amount so that the chassis sits at (x, y) points,
// upright and crawling forward.
void placeCar(GameScene* race, float x, float y);
// The surface height (points) at world x, from the race's current surface polyline.
float surfaceHeightAt(const GameScene* race, float x);
