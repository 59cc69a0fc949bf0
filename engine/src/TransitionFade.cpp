// The fade through a colour between two scenes. The fade itself is the director's running
// scene while it lasts; the scenes it joins are held, not children, so that each is
// entered and left exactly once: the old one leaves and the new one enters half-way.
#include <algorithm>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {

namespace {
constexpr float kTolerance = 1e-4f;
const char* const kTickKey = "TransitionFade::tick";
} // namespace

RefPtr<TransitionFade> TransitionFade::create(float duration, Scene* next, const Color3B& colour) {
    if (!next) {
        logWarning("TransitionFade :: create: no scene to fade to");
        return nullptr;
    }
    return makeRef<TransitionFade>(duration, next, colour);
}

TransitionFade::TransitionFade(float duration, Scene* next, const Color3B& colour)
    : in_(next), duration_(std::max(0.0f, duration)), colour_(colour) {}

TransitionFade::~TransitionFade() = default;

void TransitionFade::setOutScene(Scene* outgoing) {
    out_ = RefPtr<Scene>(outgoing);
}

Scene* TransitionFade::releaseShownScene() {
    finished_ = true;
    unschedule(kTickKey);
    return showingIn_ ? in_.get() : out_.get();
}

void TransitionFade::onEnter() {
    Scene::onEnter();
    if (!finished_)
        schedule(kTickKey, [this](float dt) { tick(dt); });
}

void TransitionFade::onExit() {
    unschedule(kTickKey);
    Scene::onExit();
    if (finished_)
        return;
    // Left before it finished (the director ended or was reset): the shown scene leaves too.
    Scene* shown = showingIn_ ? in_.get() : out_.get();
    if (shown && shown->isRunning())
        shown->onExit();
}

void TransitionFade::tick(float dt) {
    elapsed_ += dt;
    if (!showingIn_ && elapsed_ >= duration_ / 2 - kTolerance) {
        if (out_ && out_->isRunning())
            out_->onExit();
        showingIn_ = true;
        if (in_ && !in_->isRunning())
            in_->onEnter();
    }
    if (elapsed_ >= duration_ - kTolerance) {
        unschedule(kTickKey);
        Director::getInstance()->replaceScene(in_.get());
    }
}

void TransitionFade::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    Scene* shown = showingIn_ ? in_.get() : out_.get();
    if (shown)
        shown->visit(renderer, parentToWorld);

    // Opaque at the half-way point, clear at both ends.
    const float half = duration_ / 2;
    float amount = 1;
    if (half > 0)
        amount = showingIn_ ? 1 - (elapsed_ - half) / half : elapsed_ / half;
    amount = std::min(1.0f, std::max(0.0f, amount));
    if (amount <= 0)
        return;

    const Size win = Director::getInstance()->getWinSize();
    const uint8_t alpha = uint8_t(amount * 255 + 0.5f);
    const Color4B colour(uint8_t(colour_.r * amount + 0.5f), uint8_t(colour_.g * amount + 0.5f),
                         uint8_t(colour_.b * amount + 0.5f), alpha);
    const Vertex strip[4] = {
        {0, 0, 0, 0, colour},
        {win.width, 0, 0, 0, colour},
        {0, win.height, 0, 0, colour},
        {win.width, win.height, 0, 0, colour},
    };
    renderer.drawTriangleStrip(nullptr, kBlendDefault, strip, 4);
}

} // namespace engine
