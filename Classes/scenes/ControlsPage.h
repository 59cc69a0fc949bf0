// The controls page over the settings screen: which key and which controller button does
// what. Its back button (or Back) closes it and hands the screen back to the settings.
#pragma once
#include <engine/Engine.h>

#include <functional>

class ControlsPage : public engine::Layer {
  public:
    static constexpr int kTag = 330;
    static constexpr int kZOrder = 100;

    // closed runs after the page has gone.
    static engine::RefPtr<ControlsPage> create(std::function<void()> closed);
    bool init() override;
    void close();
    bool navigationKey(engine::NavKey key) override;

  private:
    std::function<void()> closed_;
};
