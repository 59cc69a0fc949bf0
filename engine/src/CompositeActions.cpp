// Actions made of actions: one after another, all at once, a number of times, forever.
// Time left over when a part finishes goes on into the next part in the same frame, so
// chains keep frame-exact timing. After every inner step the composite checks whether it
// was stopped from inside (a call removed the node): then it leaves the node alone.
#include <algorithm>

#include "engine/Actions.h"

namespace engine {

namespace {

// Combines finite actions into larger ones that drive their parts through the same start, step and
// stop cycle. Sequence and Repeat run one part at a time and hand its excess time to the next run,
// Spawn steps its unfinished parts side by side, and RepeatForever restarts its part without
// counting. A part is started before it is stepped and stopped once it is done, and a null target
// is the sign of a stop. Cloning builds new actions from the parts without copying their progress.
constexpr float kTolerance = 1e-4f;

RefPtr<FiniteTimeAction> cloneFinite(const RefPtr<FiniteTimeAction>& a) {
    RefPtr<Action> copy = a->clone();
    // The cast relies on a finite action's clone being finite too. The local copy holds the object
    // until the returned pointer has its own reference.
    return RefPtr<FiniteTimeAction>(static_cast<FiniteTimeAction*>(copy.get()));
}

std::vector<RefPtr<FiniteTimeAction>> withoutNulls(const std::vector<RefPtr<FiniteTimeAction>>& in) {
    std::vector<RefPtr<FiniteTimeAction>> out;
    for (auto& a : in)
        if (a)
            out.push_back(a);
    return out;
}

float leftover(const FiniteTimeAction& a) {
    // A part of 0.25 s whose elapsed time reads 0.6 passes on 0.35; one that has not overrun
    // passes on 0.
    return std::max(0.0f, a.getElapsed() - a.getDuration());
}

float sumOfDurations(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    float sum = 0;
    for (auto& a : actions)
        if (a)
            sum += a->getDuration();
    return sum;
}

float longestDuration(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    float longest = 0;
    for (auto& a : actions)
        if (a)
            longest = std::max(longest, a->getDuration());
    return longest;
}

} // namespace

// ---- Sequence

RefPtr<Sequence> Sequence::create(std::initializer_list<RefPtr<FiniteTimeAction>> actions) {
    return makeRef<Sequence>(std::vector<RefPtr<FiniteTimeAction>>(actions));
}

RefPtr<Sequence> Sequence::create(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    return makeRef<Sequence>(actions);
}

Sequence::Sequence(const std::vector<RefPtr<FiniteTimeAction>>& actions)
    : FiniteTimeAction(sumOfDurations(actions)), actions_(withoutNulls(actions)) {}

void Sequence::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    current_ = 0;
    // Only the first part starts here. Later ones start when their turn comes, so they read the
    // node as the earlier parts left it.
    if (!actions_.empty())
        actions_[0]->startWithTarget(t);
}

void Sequence::stop() {
    // After the last part current_ equals the size, and that part was already stopped by step.
    if (current_ < actions_.size())
        actions_[current_]->stop();
    FiniteTimeAction::stop();
}

void Sequence::step(float dt) {
    firstTick_ = false;
    // Counts the whole dt, even time the parts did not use, so that an outer composite can work
    // out this one's leftover.
    elapsed_ += dt;
    float remaining = dt;
    // If a part ends with 0.1 s to spare, the next is started and stepped by 0.1 in this same
    // call. With nothing to spare it is stepped by 0, so a zero-length part can still finish in
    // this frame.
    while (current_ < actions_.size()) {
        RefPtr<FiniteTimeAction> part = actions_[current_];
        part->step(remaining);
        if (!target_)
            return;
        if (!part->isDone())
            return;
        remaining = leftover(*part);
        part->stop();
        ++current_;
        if (current_ < actions_.size())
            actions_[current_]->startWithTarget(target_);
    }
}

bool Sequence::isDone() const {
    // Judged by position rather than elapsed time, so trailing zero-length parts get their run. An
    // empty sequence is done at once.
    return current_ >= actions_.size();
}

RefPtr<Action> Sequence::clone() const {
    std::vector<RefPtr<FiniteTimeAction>> copies;
    for (auto& a : actions_)
        copies.push_back(cloneFinite(a));
    return Sequence::create(copies);
}

// ---- Spawn. A part that finished has been stopped, which is how it is told apart from
// a zero-length part that still has to run.

RefPtr<Spawn> Spawn::create(std::initializer_list<RefPtr<FiniteTimeAction>> actions) {
    return makeRef<Spawn>(std::vector<RefPtr<FiniteTimeAction>>(actions));
}

RefPtr<Spawn> Spawn::create(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    return makeRef<Spawn>(actions);
}

Spawn::Spawn(const std::vector<RefPtr<FiniteTimeAction>>& actions)
    : FiniteTimeAction(longestDuration(actions)), actions_(withoutNulls(actions)) {}

void Spawn::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    for (auto& a : actions_)
        a->startWithTarget(t);
}

void Spawn::stop() {
    // Parts that finished early were stopped in step and have no target; the check keeps them from
    // being stopped twice.
    for (auto& a : actions_)
        if (a->getTarget())
            a->stop();
    FiniteTimeAction::stop();
}

void Spawn::step(float dt) {
    firstTick_ = false;
    elapsed_ += dt;
    for (size_t i = 0; i < actions_.size(); ++i) {
        RefPtr<FiniteTimeAction> part = actions_[i];
        if (!part->getTarget())
            continue;
        // Every running part gets the full dt, since they all began together.
        part->step(dt);
        if (!target_)
            return;
        if (part->isDone())
            part->stop();
    }
}

bool Spawn::isDone() const {
    return std::none_of(actions_.begin(), actions_.end(), [](auto& a) { return a->getTarget() != nullptr; });
}

RefPtr<Action> Spawn::clone() const {
    std::vector<RefPtr<FiniteTimeAction>> copies;
    for (auto& a : actions_)
        copies.push_back(cloneFinite(a));
    return Spawn::create(copies);
}

// ---- Repeat

RefPtr<Repeat> Repeat::create(const RefPtr<FiniteTimeAction>& action, unsigned times) {
    return makeRef<Repeat>(action, times);
}

Repeat::Repeat(const RefPtr<FiniteTimeAction>& action, unsigned times)
    : FiniteTimeAction(action ? action->getDuration() * float(times) : 0), inner_(action),
      times_(action ? times : 0) {}

void Repeat::startWithTarget(Node* t) {
    FiniteTimeAction::startWithTarget(t);
    done_ = 0;
    if (inner_ && times_ > 0)
        inner_->startWithTarget(t);
}

void Repeat::stop() {
    // Once all rounds are done, step has already stopped the inner action.
    if (inner_ && done_ < times_)
        inner_->stop();
    FiniteTimeAction::stop();
}

void Repeat::step(float dt) {
    firstTick_ = false;
    elapsed_ += dt;
    float remaining = dt;
    while (done_ < times_) {
        RefPtr<FiniteTimeAction> part = inner_;
        part->step(remaining);
        if (!target_)
            return;
        if (!part->isDone())
            return;
        remaining = leftover(*part);
        part->stop();
        ++done_;
        // The same object is started again for each round but not after the last, which leaves it
        // stopped.
        if (done_ < times_)
            part->startWithTarget(target_);
    }
}

bool Repeat::isDone() const {
    return done_ >= times_;
}

RefPtr<Action> Repeat::clone() const {
    // cloneFinite would dereference a null action, so null is handed on as it is and the copy also
    // gets a count of 0.
    return Repeat::create(inner_ ? cloneFinite(inner_) : inner_, times_);
}

// ---- RepeatForever

RefPtr<RepeatForever> RepeatForever::create(const RefPtr<FiniteTimeAction>& action) {
    return makeRef<RepeatForever>(action);
}

RepeatForever::RepeatForever(const RefPtr<FiniteTimeAction>& action) : inner_(action) {}

void RepeatForever::startWithTarget(Node* t) {
    Action::startWithTarget(t);
    if (inner_)
        inner_->startWithTarget(t);
}

void RepeatForever::stop() {
    if (inner_)
        inner_->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!inner_)
        return;
    float remaining = dt;
    for (;;) {
        RefPtr<FiniteTimeAction> part = inner_;
        part->step(remaining);
        if (!target_)
            return;
        if (!part->isDone())
            return;
        remaining = leftover(*part);
        part->stop();
        // Restarted before the exit test below, so the next frame always finds the part ready to
        // step.
        part->startWithTarget(target_);
        // A part with (almost) no length runs once a frame rather than without end.
        if (part->getDuration() <= kTolerance || remaining <= 0)
            return;
    }
}

RefPtr<Action> RepeatForever::clone() const {
    return RepeatForever::create(inner_ ? cloneFinite(inner_) : inner_);
}

} // namespace engine
