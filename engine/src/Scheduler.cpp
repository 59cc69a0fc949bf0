// Schedules and actions live in flat lists in the order they were added. Entries are
// only marked dead while a frame is being run and swept afterwards, so callbacks may add
// or remove schedules, actions and whole nodes without invalidating the walk.
#include "engine/Scheduler.h"

#include <algorithm>

#include "engine/Actions.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

namespace {
constexpr float kTolerance = 1e-4f;

bool isActive(const Node* target) {
    return target->isRunning() && !target->isPaused();
}
} // namespace

struct Scheduler::Impl {
    struct Timer {
        Node* target = nullptr; // null for global schedules
        std::string key;
        ScheduleCallback fn;
        float interval = 0;
        unsigned repeatsLeft = kRepeatForever; // calls still allowed after the next one
        float delay = 0;
        bool waitingForDelay = false;
        float accumulated = 0; // time towards the next call, carried over exactly
        float sinceLastCall = 0;
        bool dead = false;
    };
    struct ActionEntry {
        RefPtr<Action> action;
        Node* target = nullptr;
        bool dead = false;
    };

    std::vector<std::shared_ptr<Timer>> timers;
    std::vector<std::shared_ptr<ActionEntry>> actions;
    int updating = 0;

    Timer* findTimer(const Node* target, const std::string& key) const {
        for (auto& t : timers)
            if (!t->dead && t->target == target && t->key == key)
                return t.get();
        return nullptr;
    }

    void sweep() {
        if (updating)
            return;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [](auto& t) { return t->dead; }),
                     timers.end());
        actions.erase(std::remove_if(actions.begin(), actions.end(), [](auto& a) { return a->dead; }),
                      actions.end());
    }

    void killAction(ActionEntry& e) {
        if (e.dead)
            return;
        e.dead = true;
        // stop() detaches the action from its target, so an action stopped in the middle
        // of its own step (a CallFunc removing its node) touches the node no more.
        e.action->stop();
    }

    void runTimer(const std::shared_ptr<Timer>& t, float dt);
};

void Scheduler::Impl::runTimer(const std::shared_ptr<Timer>& t, float dt) {
    t->accumulated += dt;
    t->sinceLastCall += dt;
    bool firstCallThisFrame = true;
    for (;;) {
        if (t->dead)
            return;
        float due = t->waitingForDelay ? t->delay : t->interval;
        if (t->accumulated < due - kTolerance)
            return;
        t->accumulated = due > 0 ? t->accumulated - due : 0;
        t->waitingForDelay = false;
        float passed = firstCallThisFrame ? t->sinceLastCall : 0.0f;
        firstCallThisFrame = false;
        t->sinceLastCall = 0;
        if (t->repeatsLeft == 0) {
            t->dead = true;
        } else if (t->repeatsLeft != kRepeatForever) {
            --t->repeatsLeft;
        }
        // The timer is held by `t`, so its callback survives being unscheduled by itself.
        ScheduleCallback fn = t->fn;
        fn(passed);
        // An every-frame schedule runs once per frame however long the frame was.
        if (t->interval <= 0)
            return;
    }
}

Scheduler::Scheduler() : impl_(new Impl) {}

Scheduler::~Scheduler() = default;

void Scheduler::schedule(Node* target, const std::string& key, ScheduleCallback fn, float interval,
                         unsigned repeat, float delay) {
    if (!fn)
        return;
    if (Impl::Timer* existing = impl_->findTimer(target, key)) {
        existing->interval = std::max(0.0f, interval);
        return;
    }
    auto t = std::make_shared<Impl::Timer>();
    t->target = target;
    t->key = key;
    t->fn = std::move(fn);
    t->interval = std::max(0.0f, interval);
    t->repeatsLeft = repeat;
    t->delay = delay;
    t->waitingForDelay = delay > 0;
    impl_->timers.push_back(std::move(t));
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    for (auto& t : impl_->timers)
        if (t->target == target && t->key == key)
            t->dead = true;
    impl_->sweep();
}

void Scheduler::unscheduleAll(Node* target) {
    if (!target)
        return;
    for (auto& t : impl_->timers)
        if (t->target == target)
            t->dead = true;
    impl_->sweep();
}

bool Scheduler::isScheduled(Node* target, const std::string& key) const {
    return impl_->findTimer(target, key) != nullptr;
}

void Scheduler::scheduleGlobal(const std::string& key, ScheduleCallback fn, float interval) {
    schedule(nullptr, key, std::move(fn), interval);
}

void Scheduler::unscheduleGlobal(const std::string& key) {
    unschedule(nullptr, key);
}

void Scheduler::addAction(Action* action, Node* target) {
    if (!action || !target)
        return;
    for (auto& e : impl_->actions) {
        if (!e->dead && e->action.get() == action) {
            logWarning("Scheduler :: addAction: the action already runs; run a clone() instead");
            return;
        }
    }
    auto e = std::make_shared<Impl::ActionEntry>();
    e->action = RefPtr<Action>(action);
    e->target = target;
    action->startWithTarget(target);
    impl_->actions.push_back(std::move(e));
}

void Scheduler::removeAction(Action* action) {
    for (auto& e : impl_->actions)
        if (e->action.get() == action)
            impl_->killAction(*e);
    impl_->sweep();
}

void Scheduler::removeAllActions(Node* target) {
    for (auto& e : impl_->actions)
        if (e->target == target)
            impl_->killAction(*e);
    impl_->sweep();
}

size_t Scheduler::numberOfRunningActions(const Node* target) const {
    return size_t(std::count_if(impl_->actions.begin(), impl_->actions.end(),
                                [target](auto& e) { return !e->dead && e->target == target; }));
}

void Scheduler::update(float dt) {
    ++impl_->updating;
    // Entries added during this frame wait for the next one, whether a schedule or an
    // action added them: this frame's time passed before they existed, so a delay of N
    // frames' worth of seconds started now ends N whole frames later.
    const size_t timerCount = impl_->timers.size();
    const size_t actionCount = impl_->actions.size();
    for (size_t i = 0; i < timerCount; ++i) {
        std::shared_ptr<Impl::Timer> t = impl_->timers[i];
        if (t->dead || (t->target && !isActive(t->target)))
            continue;
        impl_->runTimer(t, dt);
    }
    for (size_t i = 0; i < actionCount; ++i) {
        std::shared_ptr<Impl::ActionEntry> e = impl_->actions[i];
        if (e->dead || !isActive(e->target))
            continue;
        RefPtr<Action> action = e->action;
        action->step(dt);
        if (!e->dead && action->isDone())
            impl_->killAction(*e);
    }
    --impl_->updating;
    impl_->sweep();
}

void Scheduler::clear() {
    for (auto& t : impl_->timers)
        t->dead = true;
    for (auto& e : impl_->actions)
        impl_->killAction(*e);
    impl_->sweep();
}

} // namespace engine
