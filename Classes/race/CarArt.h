// The sprite frames the car is drawn with: the chassis and each set of tires. The race's
// car and the ghost car both take them from here.
#pragma once

namespace CarArt {

constexpr const char* kChassisFrame = "game_car.png";

// tires 0, 1 or 2 (anything else shows the first set).
inline const char* tireFrame(int tires, bool back) {
    static const char* const kBack[] = {"game_car_tires_back_000.png", "game_car_tires_back_001.png",
                                        "game_car_tires_back_002.png"};
    static const char* const kFront[] = {"game_car_tires_front_000.png", "game_car_tires_front_001.png",
                                         "game_car_tires_front_002.png"};
    if (tires < 0 || tires > 2)
        tires = 0;
    return back ? kBack[tires] : kFront[tires];
}

} // namespace CarArt
