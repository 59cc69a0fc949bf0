// Runs per-node schedules, global schedules and the actions of every node, once per frame.
// A paused node's schedules and actions stand still; the director stops the whole
// scheduler while it is paused.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;
class Action;

using ScheduleCallback = std::function<void(float dt)>;

class Scheduler {
  public:
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    Scheduler();
    ~Scheduler();

    // Calls fn every `interval` seconds of accumulated dt (every frame when interval is 0),
    // `repeat` more times after the first (kRepeatForever for no end). The first call comes
    // once `delay` seconds have accumulated when delay > 0, otherwise once `interval` has.
    // fn receives the time since its previous call. Time carries over exactly (no drift),
    // with a 1e-4 s tolerance so that 60 steps of 1/60 s make one second. Re-scheduling
    // the same key on the same target only changes the interval.
    void schedule(Node* target, const std::string& key, ScheduleCallback fn, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void unschedule(Node* target, const std::string& key);
    void unscheduleAll(Node* target);
    bool isScheduled(Node* target, const std::string& key) const;

    // Schedules that belong to no node (leaderboard polling, host work). They run even
    // while every node is paused, but not while the director is paused.
    void scheduleGlobal(const std::string& key, ScheduleCallback fn, float interval = 0);
    void unscheduleGlobal(const std::string& key);

    // Actions: used by Node::runAction and friends.
    void addAction(Action* action, Node* target); // retains the action
    void removeAction(Action* action);
    void removeAllActions(Node* target);
    size_t numberOfRunningActions(const Node* target) const;

    // One frame: schedules first, then actions, in the order they were added. Schedules
    // and actions added during the frame (by a callback or an action) start with the next.
    void update(float dt);

    // Drops every schedule and action (end of the director).
    void clear();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
