// Actions that move a node property from its value at start to a goal over their
// duration: position, opacity, scale and rotation.
#include <cmath>

#include "engine/Actions.h"
#include "engine/Node.h"

namespace engine {

// Moves, fades, scales and rotates a node by interpolating between a value saved at start and a
// goal. Each action reads the node's current value in startWithTarget, and update then computes
// the property afresh from that value and the progress t, so rounding errors do not build up from
// frame to frame. Because update writes absolute values, two actions on the same property of one
// node overwrite each other. Clones carry only the duration and the goal or delta, and read their
// own start value.
RefPtr<MoveTo> MoveTo::create(float d, const Vec2& to) {
    return makeRef<MoveTo>(d, to);
}

MoveTo::MoveTo(float d, const Vec2& to) : FiniteTimeAction(d), end_(to) {}

void MoveTo::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    if (t)
        start_ = t->getPosition();
}

void MoveTo::update(float t) {
    if (!target_)
        return;
    // From 1 on the goal itself is set, so the node lands on it exactly, free of rounding error.
    target_->setPosition(t >= 1 ? end_ : start_ + (end_ - start_) * t);
}

RefPtr<Action> MoveTo::clone() const {
    return MoveTo::create(duration_, end_);
}

RefPtr<MoveBy> MoveBy::create(float d, const Vec2& delta) {
    return makeRef<MoveBy>(d, delta);
}

MoveBy::MoveBy(float d, const Vec2& delta) : FiniteTimeAction(d), delta_(delta) {}

void MoveBy::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    if (t)
        start_ = t->getPosition();
}

void MoveBy::update(float t) {
    if (!target_)
        return;
    // With start x 100 and delta 40, t = 0.5 gives 120. Started again, the action moves on from
    // wherever the node is then.
    target_->setPosition(start_ + delta_ * t);
}

RefPtr<Action> MoveBy::clone() const {
    return MoveBy::create(duration_, delta_);
}

RefPtr<FadeTo> FadeTo::create(float d, uint8_t opacity) {
    return makeRef<FadeTo>(d, opacity);
}

FadeTo::FadeTo(float d, uint8_t opacity) : FiniteTimeAction(d), to_(opacity) {}

void FadeTo::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    if (t)
        from_ = t->getOpacity();
}

void FadeTo::update(float t) {
    if (!target_)
        return;
    float value = float(from_) + (float(to_) - float(from_)) * t;
    // Rounded, not cut off: halfway from 255 to 0 is 127.5, which becomes 128.
    target_->setOpacity(uint8_t(std::lround(value)));
}

RefPtr<Action> FadeTo::clone() const {
    return FadeTo::create(duration_, to_);
}

RefPtr<ScaleTo> ScaleTo::create(float d, float s) {
    return makeRef<ScaleTo>(d, s, s);
}

RefPtr<ScaleTo> ScaleTo::create(float d, float sx, float sy) {
    return makeRef<ScaleTo>(d, sx, sy);
}

ScaleTo::ScaleTo(float d, float sx, float sy) : FiniteTimeAction(d), endX_(sx), endY_(sy) {}

void ScaleTo::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    if (!t)
        return;
    startX_ = t->getScaleX();
    startY_ = t->getScaleY();
}

void ScaleTo::update(float t) {
    if (!target_)
        return;
    target_->setScaleX(t >= 1 ? endX_ : startX_ + (endX_ - startX_) * t);
    target_->setScaleY(t >= 1 ? endY_ : startY_ + (endY_ - startY_) * t);
}

RefPtr<Action> ScaleTo::clone() const {
    return ScaleTo::create(duration_, endX_, endY_);
}

RefPtr<RotateTo> RotateTo::create(float d, float degrees) {
    return makeRef<RotateTo>(d, degrees);
}

RotateTo::RotateTo(float d, float degrees) : FiniteTimeAction(d), end_(degrees) {}

void RotateTo::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    if (!t)
        return;
    // Turn the short way round: the start is folded into (-360, 360) and the turn into
    // [-180, 180].
    start_ = std::fmod(t->getRotation(), 360.0f);
    // Going from 350 to 10 gives -340, which the correction below turns into 20: the node turns
    // forward through 360 instead of almost a full circle back.
    diff_ = std::fmod(end_, 360.0f) - start_;
    if (diff_ > 180)
        diff_ -= 360;
    if (diff_ < -180)
        diff_ += 360;
}

void RotateTo::update(float t) {
    if (!target_)
        return;
    // The short way may pass through 360; the end is the exact angle asked for.
    target_->setRotation(t >= 1 ? end_ : start_ + diff_ * t);
}

RefPtr<Action> RotateTo::clone() const {
    return RotateTo::create(duration_, end_);
}

RefPtr<RotateBy> RotateBy::create(float d, float degrees) {
    return makeRef<RotateBy>(d, degrees);
}

RotateBy::RotateBy(float d, float degrees) : FiniteTimeAction(d), delta_(degrees) {}

void RotateBy::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    if (t)
        start_ = t->getRotation();
}

void RotateBy::update(float t) {
    if (!target_)
        return;
    // Unlike RotateTo, nothing is folded here, so a delta of 720 makes two full turns and a
    // negative one turns the other way.
    target_->setRotation(start_ + delta_ * t);
}

RefPtr<Action> RotateBy::clone() const {
    return RotateBy::create(duration_, delta_);
}

} // namespace engine
