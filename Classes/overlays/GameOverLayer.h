// The game-over overlay: the race's final score and one accept button that starts a new
// race of the same mode.
#pragma once
#include <engine/Engine.h>

class GameOverLayer : public engine::LayerColor {
  public:
    static constexpr int kMenuTag = 321;
    static engine::RefPtr<GameOverLayer> create(); // null when initialisation fails
    ~GameOverLayer() override;
    bool init() override;
    void close();
    // Back leaves for the main menu: the race is over and nothing of it is pending.
    void backToMenu();
    bool navigationKey(engine::NavKey key) override;
};
