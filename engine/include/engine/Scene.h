// Scenes are the roots the director runs. TransitionFade replaces one scene by another
// through black: the old scene darkens for the first half, the new one is shown from the
// half-way point and brightens until the end.
#pragma once
#include "engine/Node.h"

namespace engine {

class Scene : public Node {
  public:
    static RefPtr<Scene> create();
    Scene();
};

class TransitionFade : public Scene {
  public:
    static RefPtr<TransitionFade> create(float duration, Scene* next,
                                         const Color3B& colour = Color3B(0, 0, 0));
    TransitionFade(float duration, Scene* next, const Color3B& colour);
    ~TransitionFade() override;

    void onEnter() override;
    void onExit() override;
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;

    Scene* getInScene() const { return in_.get(); }
    Scene* getOutScene() const { return out_.get(); }
    float getDuration() const { return duration_; }
    float getElapsed() const { return elapsed_; }
    bool isShowingInScene() const { return showingIn_; }

    // Used by the director. setOutScene gives the fade the scene it starts from (still
    // entered). releaseShownScene stops the fade and hands back the scene it shows now,
    // still entered: the in scene at the normal end, either one when a fade is replaced.
    void setOutScene(Scene* outgoing);
    Scene* releaseShownScene();

  private:
    void tick(float dt);
    RefPtr<Scene> in_, out_;
    float duration_;
    Color3B colour_;
    float elapsed_ = 0;
    bool showingIn_ = false;
    bool finished_ = false;
};

} // namespace engine
