// The director: one running scene, the frame loop, scene swaps (plain or through a fade)
// and the touch router. A touch is routed once, when it begins, and keeps that route for
// its whole life; a scene swap orphans the routes of touches that began before it.
#include "engine/Director.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Menu.h"

namespace engine {

struct Director::TouchRoute {
    TouchRoute(int id, const Vec2& p) : touch(id, p) {}
    Touch touch;
    RefPtr<Menu> menu;    // set when the touch began on one of the menu's items
    bool tracked = false; // the menu follows it (a busy menu only swallows it)
    bool orphan = false;  // began in a scene that has gone: nobody hears of it again
};

namespace {

// While touches are being handed out, a reset from a handler must not free the routes
// the dispatch loop is still reading; it is done once the dispatch unwinds.
int gDispatchDepth = 0;
bool gClearRoutesAfterDispatch = false;

struct DispatchGuard {
    explicit DispatchGuard(std::function<void()> clear) : clear_(std::move(clear)) { ++gDispatchDepth; }
    ~DispatchGuard() {
        if (--gDispatchDepth == 0 && gClearRoutesAfterDispatch) {
            gClearRoutesAfterDispatch = false;
            clear_();
        }
    }
    std::function<void()> clear_;
};

bool isTransition(Scene* scene) {
    return dynamic_cast<TransitionFade*>(scene) != nullptr;
}

// Takes a scene off the stage: it leaves and its tree stops; for a fade, the scene it
// shows leaves as well.
void leaveStage(Scene* scene) {
    if (!scene)
        return;
    if (auto* fade = dynamic_cast<TransitionFade*>(scene)) {
        RefPtr<Scene> shown(fade->releaseShownScene());
        fade->onExit();
        fade->cleanup();
        leaveStage(shown.get());
        return;
    }
    if (scene->isRunning())
        scene->onExit();
    scene->cleanup();
}

size_t pairedCount(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    if (ids.size() != points.size())
        logWarning("Director :: touches: %zu ids but %zu points", ids.size(), points.size());
    return std::min(ids.size(), points.size());
}

} // namespace

Director* Director::getInstance() {
    // Never destroyed: nodes held by other static objects release their schedules here
    // during process exit.
    static Director* instance = new Director();
    return instance;
}

Director::Director() : nullRenderer_(new NullRenderer()) {}

void Director::setView(View* view) {
    view_ = view;
}

Size Director::getWinSize() const {
    return view_ ? view_->getFrameSize() : Size(480, 320);
}

void Director::setRenderer(Renderer* r) {
    renderer_ = r;
}

Renderer* Director::getRenderer() const {
    return renderer_ ? renderer_ : nullRenderer_.get();
}

// ---- scenes

void Director::runWithScene(Scene* scene) {
    if (!scene) {
        logWarning("Director :: runWithScene: null scene ignored");
        return;
    }
    if (running_) {
        replaceScene(scene);
        return;
    }
    next_ = RefPtr<Scene>(scene);
    setNextScene();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        logWarning("Director :: replaceScene: null scene ignored");
        return;
    }
    next_ = RefPtr<Scene>(scene);
}

void Director::setNextScene() {
    RefPtr<Scene> incoming = std::move(next_);
    next_.reset();
    if (!incoming)
        return;
    // Keeps a finishing or abandoned fade (and the old scene it holds) alive to the end.
    RefPtr<Scene> previous = running_;
    RefPtr<Scene> shown = running_;
    if (auto* fade = dynamic_cast<TransitionFade*>(running_.get())) {
        shown = RefPtr<Scene>(fade->releaseShownScene());
        fade->onExit();
        fade->cleanup();
    }
    for (auto& entry : touches_) {
        entry.second->orphan = true;
        if (entry.second->menu && entry.second->tracked)
            entry.second->menu->touchCancelled(entry.second->touch);
        entry.second->menu.reset();
    }
    if (shown == incoming) {
        // A fade ended: its new scene entered half-way through and simply stays.
        running_ = incoming;
        return;
    }
    if (auto* fade = dynamic_cast<TransitionFade*>(incoming.get())) {
        // The current scene stays entered and visible under the first half of the fade.
        fade->setOutScene(shown.get());
        running_ = incoming;
        if (!fade->isRunning())
            fade->onEnter();
        return;
    }
    leaveStage(shown.get());
    running_ = incoming;
    if (!incoming->isRunning())
        incoming->onEnter();
}

// ---- clock

void Director::pause() {
    paused_ = true;
}

void Director::resume() {
    paused_ = false;
}

void Director::end() {
    ended_ = true;
    RefPtr<Scene> scene = std::move(running_);
    running_.reset();
    next_.reset();
    leaveStage(scene.get());
    if (gDispatchDepth)
        gClearRoutesAfterDispatch = true;
    else
        touches_.clear();
}

void Director::reset() {
    RefPtr<Scene> scene = std::move(running_);
    running_.reset();
    next_.reset();
    leaveStage(scene.get());
    scene.reset();
    scheduler_.clear();
    paused_ = false;
    ended_ = false;
    frames_ = 0;
    totalTime_ = 0;
    Navigator::shared().reset();
    if (gDispatchDepth)
        gClearRoutesAfterDispatch = true;
    else
        touches_.clear();
}

void Director::mainLoop(float dt) {
    if (ended_)
        return;
    if (!paused_) {
        scheduler_.update(dt);
        totalTime_ += dt;
    }
    if (next_ && !ended_)
        setNextScene();
    Navigator::shared().update();
    if (!ended_)
        drawScene();
}

void Director::drawScene() {
    Renderer& r = *getRenderer();
    const Size win = getWinSize();
    const float scale = view_ ? view_->getPixelScale() : 1.0f;
    r.beginFrame(win, Size(win.width * scale, win.height * scale));
    r.clear(Color4F(0, 0, 0, 1));
    RefPtr<Scene> scene = running_;
    if (scene)
        scene->visit(r, AffineTransform::identity());
    r.endFrame();
    if (postDraw_)
        postDraw_(r);
    ++frames_;
}

// ---- touches

void Director::collectTouchTargets(Node* node, std::vector<Layer*>& layers, std::vector<Menu*>& menus) {
    const std::vector<Node*>& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i)
        collectTouchTargets(children[i], layers, menus);
    if (auto* menu = dynamic_cast<Menu*>(node)) {
        if (menu->isTouchEnabled() && menu->isRunning())
            menus.push_back(menu);
    } else if (auto* layer = dynamic_cast<Layer*>(node)) {
        if (layer->isTouchEnabled() && layer->isRunning())
            layers.push_back(layer);
    }
    for (; i < children.size(); ++i)
        collectTouchTargets(children[i], layers, menus);
}

namespace {

// Front-most first, each held so that a handler may remove any of them.
template <class T> std::vector<RefPtr<T>> frontFirst(const std::vector<T*>& drawOrder) {
    std::vector<RefPtr<T>> held;
    for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it)
        held.emplace_back(*it);
    return held;
}

enum class Phase { Began, Moved, Ended, Cancelled };

void deliverToLayers(const std::vector<RefPtr<Layer>>& layers, const TouchSet& touches, Phase phase) {
    if (touches.empty())
        return;
    for (auto& layer : layers) {
        if (!layer->isRunning() || !layer->isTouchEnabled())
            continue;
        switch (phase) {
        case Phase::Began:
            layer->touchesBegan(touches);
            break;
        case Phase::Moved:
            layer->touchesMoved(touches);
            break;
        case Phase::Ended:
            layer->touchesEnded(touches);
            break;
        case Phase::Cancelled:
            layer->touchesCancelled(touches);
            break;
        }
    }
}

} // namespace

void Director::handleTouchesBegan(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    if (!running_ || isTransition(running_.get()))
        return;
    DispatchGuard guard([this] { touches_.clear(); });
    std::vector<Layer*> layerList;
    std::vector<Menu*> menuList;
    collectTouchTargets(running_.get(), layerList, menuList);
    const auto layers = frontFirst(layerList);
    const auto menus = frontFirst(menuList);

    TouchSet forLayers;
    const size_t n = pairedCount(ids, points);
    for (size_t i = 0; i < n; ++i) {
        auto old = touches_.find(ids[i]);
        if (old != touches_.end()) {
            // The same id began again without ending: the host lost the end; drop the old one.
            if (old->second->menu && old->second->tracked)
                old->second->menu->touchCancelled(old->second->touch);
            touches_.erase(old);
        }
        auto route = std::make_unique<TouchRoute>(ids[i], points[i]);
        for (auto& menu : menus) {
            if (!menu->isRunning())
                continue;
            if (menu->touchBegan(route->touch)) {
                route->menu = menu;
                route->tracked = true;
                break;
            }
            if (menu->itemForTouch(points[i])) {
                route->menu = menu; // on an item of a menu busy with another finger
                break;
            }
        }
        if (!route->menu)
            forLayers.push_back(&route->touch);
        touches_[ids[i]] = std::move(route);
    }
    deliverToLayers(layers, forLayers, Phase::Began);
}

std::vector<std::pair<int, Vec2>> Director::heldTouchesFromEarlierScenes() const {
    std::vector<std::pair<int, Vec2>> held;
    for (const auto& entry : touches_)
        if (entry.second->orphan)
            held.emplace_back(entry.first, entry.second->touch.getLocation());
    return held;
}

bool Director::adoptHeldTouch(int id) {
    auto it = touches_.find(id);
    if (it == touches_.end() || !it->second->orphan || !running_ || isTransition(running_.get()))
        return false;
    TouchRoute& route = *it->second;
    route.orphan = false;
    route.menu.reset();
    route.tracked = false;
    return true;
}

void Director::handleTouchesMoved(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    if (!running_)
        return;
    DispatchGuard guard([this] { touches_.clear(); });
    const bool deliver = !isTransition(running_.get());
    TouchSet forLayers;
    std::vector<std::pair<RefPtr<Menu>, Touch*>> forMenus;
    const size_t n = pairedCount(ids, points);
    for (size_t i = 0; i < n; ++i) {
        auto it = touches_.find(ids[i]);
        if (it == touches_.end())
            continue;
        TouchRoute& route = *it->second;
        route.touch.moveTo(points[i]);
        if (!deliver || route.orphan)
            continue;
        if (route.menu) {
            if (route.tracked)
                forMenus.emplace_back(route.menu, &route.touch);
        } else {
            forLayers.push_back(&route.touch);
        }
    }
    for (auto& m : forMenus)
        if (m.first->isRunning())
            m.first->touchMoved(*m.second);
    if (forLayers.empty())
        return;
    std::vector<Layer*> layerList;
    std::vector<Menu*> menuList;
    collectTouchTargets(running_.get(), layerList, menuList);
    deliverToLayers(frontFirst(layerList), forLayers, Phase::Moved);
}

namespace {

// Shared by ended and cancelled. The routes are taken out of the map before anything is
// told, so a handler that resets the director cannot free them under us. (A template, so
// that it may be handed the director's private route type.)
template <class Routes, class CollectLayers>
void finishTouches(Routes& routes, Scene* running, const std::vector<int>& ids,
                   const std::vector<Vec2>& points, bool cancelled, CollectLayers collectLayers) {
    std::vector<typename Routes::mapped_type> finished;
    const size_t n = pairedCount(ids, points);
    for (size_t i = 0; i < n; ++i) {
        auto it = routes.find(ids[i]);
        if (it == routes.end())
            continue;
        it->second->touch.moveTo(points[i]);
        finished.push_back(std::move(it->second));
        routes.erase(it);
    }
    if (!running || isTransition(running))
        return;
    TouchSet forLayers;
    for (auto& route : finished) {
        if (route->orphan)
            continue;
        if (!route->menu) {
            forLayers.push_back(&route->touch);
        } else if (route->tracked) {
            RefPtr<Menu> menu = route->menu;
            if (!cancelled && menu->isRunning())
                menu->touchEnded(route->touch);
            else
                menu->touchCancelled(route->touch);
        }
    }
    if (forLayers.empty())
        return;
    deliverToLayers(collectLayers(), forLayers, cancelled ? Phase::Cancelled : Phase::Ended);
}

} // namespace

void Director::handleTouchesEnded(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    DispatchGuard guard([this] { touches_.clear(); });
    RefPtr<Scene> scene = running_;
    finishTouches(touches_, scene.get(), ids, points, false, [this] {
        std::vector<Layer*> layerList;
        std::vector<Menu*> menuList;
        if (running_)
            collectTouchTargets(running_.get(), layerList, menuList);
        return frontFirst(layerList);
    });
}

void Director::handleTouchesCancelled(const std::vector<int>& ids, const std::vector<Vec2>& points) {
    DispatchGuard guard([this] { touches_.clear(); });
    RefPtr<Scene> scene = running_;
    finishTouches(touches_, scene.get(), ids, points, true, [this] {
        std::vector<Layer*> layerList;
        std::vector<Menu*> menuList;
        if (running_)
            collectTouchTargets(running_.get(), layerList, menuList);
        return frontFirst(layerList);
    });
}

} // namespace engine
