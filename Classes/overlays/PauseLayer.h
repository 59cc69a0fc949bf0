// The pause overlay: six buttons in one column over the frozen race.
#pragma once
#include <engine/Engine.h>

class PauseLayer : public engine::Layer {
  public:
    static engine::RefPtr<PauseLayer> create(); // null when initialisation fails
    ~PauseLayer() override;
    bool init() override;

    void resume();
    void restart();
    void menu();
    void garage();
    void settings();

    // Back (and the pause key again) resumes, as the cancel button does.
    bool navigationKey(engine::NavKey key) override;
};
