// One JSON line describing what the game shows and holds right now: the frame, the screen,
// every GameApp field, the tappable menu items and, during a race, the car and counters.
// Bots, replays and tests read it, so field names follow the game's own.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

class StateDump {
  public:
    static nlohmann::json state();
    // The same on one line, without a line feed, with the keys in the documented order
    // (frame, scene, app, menuItems, race) so that people can read it.
    static std::string line();

  private:
    static nlohmann::ordered_json ordered();
    static nlohmann::ordered_json app();
    static nlohmann::ordered_json menuItems();
    static nlohmann::ordered_json race();
};
