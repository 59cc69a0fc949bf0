// The action base classes and the two actions without a visible effect: the delay and
// the call. Finished means within 1e-4 s of the duration, so float sums of 1/60 s frames
// end on the frame a person would expect.
#include "engine/Actions.h"

namespace engine {

namespace {
constexpr float kTolerance = 1e-4f;
}

Action::~Action() = default;

void Action::startWithTarget(Node* target) {
    target_ = target;
}

void Action::stop() {
    target_ = nullptr;
}

FiniteTimeAction::FiniteTimeAction(float duration) : duration_(duration > 0 ? duration : 0) {}

void FiniteTimeAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
}

void FiniteTimeAction::step(float dt) {
    firstTick_ = false;
    elapsed_ += dt;
    float t = isDone() ? 1.0f : elapsed_ / duration_;
    update(t < 0 ? 0 : (t > 1 ? 1 : t));
}

bool FiniteTimeAction::isDone() const {
    return elapsed_ >= duration_ - kTolerance;
}

RefPtr<DelayTime> DelayTime::create(float seconds) {
    return makeRef<DelayTime>(seconds);
}

RefPtr<Action> DelayTime::clone() const {
    return DelayTime::create(duration_);
}

RefPtr<CallFunc> CallFunc::create(std::function<void()> fn) {
    return makeRef<CallFunc>(std::move(fn));
}

CallFunc::CallFunc(std::function<void()> fn) : FiniteTimeAction(0), fn_(std::move(fn)) {}

void CallFunc::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    called_ = false;
}

void CallFunc::update(float t) {
    if (t < 1 || called_)
        return;
    called_ = true;
    // A copy, because the call may remove the node and with it the last owner of this action.
    std::function<void()> fn = fn_;
    if (fn)
        fn();
}

RefPtr<Action> CallFunc::clone() const {
    return CallFunc::create(fn_);
}

} // namespace engine
