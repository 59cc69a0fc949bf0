// The director runs one scene at a time, drives the scheduler and drawing once per frame
// (Director::mainLoop), routes touches, and knows the window size. The View stands for
// the drawing surface the host made. Application is the base of the game's app object.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Layer.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

namespace engine {

class Menu;

// The host's drawing surface: its size in points (what the game lays out in) and pixels.
class View {
  public:
    static View* shared();
    void setFrameSize(float widthPoints, float heightPoints);
    Size getFrameSize() const { return frame_; }
    void setPixelScale(float s) { pixelScale_ = s; }
    float getPixelScale() const { return pixelScale_; }

  private:
    Size frame_{480, 320};
    float pixelScale_ = 1;
};

class Director {
  public:
    static Director* getInstance();

    // ---- the surface
    void setView(View* view);
    View* getView() const { return view_; }
    Size getWinSize() const;
    void setRenderer(Renderer* r); // not owned; defaults to an internal NullRenderer
    Renderer* getRenderer() const;
    void setDisplayStats(bool on) { displayStats_ = on; }
    void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
    double getAnimationInterval() const { return animationInterval_; }

    // ---- scenes. runWithScene starts the first; replaceScene swaps at the end of the
    // scheduler phase of the current (or next) frame. Pass a TransitionFade to fade.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    template <class T> void runWithScene(const RefPtr<T>& s) { runWithScene(static_cast<Scene*>(s.get())); }
    template <class T> void replaceScene(const RefPtr<T>& s) { replaceScene(static_cast<Scene*>(s.get())); }
    Scene* getRunningScene() const { return running_.get(); }
    Scene* getNextScene() const { return next_.get(); }

    // ---- clock
    void pause(); // stops the scheduler; drawing and touches go on
    void resume();
    bool isPaused() const { return paused_; }
    void end(); // the main loop stops; the running scene is released
    bool isEnded() const { return ended_; }

    // ---- one frame: scheduler (unless paused), pending scene swap, drawing.
    // Hosts deliver input first (handleTouches*), then call mainLoop.
    void mainLoop(float dt);
    void drawScene();
    unsigned long getTotalFrames() const { return frames_; }
    double getTotalTime() const { return totalTime_; } // scheduler time advanced so far

    Scheduler* getScheduler() { return &scheduler_; }

    // ---- touches, in window points. Menus take a touch that begins on one of their
    // visible, enabled items; the rest go to the touch-enabled layers of the running
    // scene, front-most first. No touch is delivered while a transition runs.
    void handleTouchesBegan(const std::vector<int>& ids, const std::vector<Vec2>& points);
    void handleTouchesMoved(const std::vector<int>& ids, const std::vector<Vec2>& points);
    void handleTouchesEnded(const std::vector<int>& ids, const std::vector<Vec2>& points);
    void handleTouchesCancelled(const std::vector<int>& ids, const std::vector<Vec2>& points);
    // Touches still down that began under an earlier scene: a scene change leaves them
    // with nobody to hear of them. Ids and current locations, in id order.
    std::vector<std::pair<int, Vec2>> heldTouchesFromEarlierScenes() const;
    // A layer of the running scene takes such a touch over: from now on its moves and its
    // end go to the running scene's layers as if it had begun there. False when there is
    // no such touch, or a transition runs (it would orphan the touch again).
    bool adoptHeldTouch(int id);

    // Drops all scenes, schedules and the ended/paused flags: for tests and host restarts.
    void reset();

    // A hook called at the end of every drawn frame (hosts draw dialogs and screenshots).
    void setPostDrawHook(std::function<void(Renderer&)> hook) { postDraw_ = std::move(hook); }

  private:
    Director();
    void setNextScene();
    void collectTouchTargets(Node* node, std::vector<Layer*>& layers, std::vector<Menu*>& menus);

    View* view_ = nullptr;
    Renderer* renderer_ = nullptr;
    std::unique_ptr<NullRenderer> nullRenderer_;
    RefPtr<Scene> running_, next_;
    Scheduler scheduler_;
    bool paused_ = false, ended_ = false, displayStats_ = false;
    double animationInterval_ = 1.0 / 60;
    unsigned long frames_ = 0;
    double totalTime_ = 0;
    struct TouchRoute;
    std::map<int, std::unique_ptr<TouchRoute>> touches_;
    std::function<void(Renderer&)> postDraw_;
};

// Base of the game's application object: the host creates it, then calls run().
class Application {
  public:
    Application();
    virtual ~Application();
    static Application* shared();

    virtual bool initInstance() { return true; }
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Asks initInstance, then the launch handler. Returns the launch handler's result.
    bool run();
};

} // namespace engine
