// Timed actions run by the scheduler on a target node. Durations are seconds of scheduler
// time (dt), so a paused node or director holds them. An action whose elapsed time comes
// within 1e-4 s of its duration counts as finished in that frame, so a 1.0 s delay at
// 60 frames per second fires on frame 60.
#pragma once
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;

class Action : public Ref {
  public:
    ~Action() override;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    // Advances by dt; the scheduler removes the action once isDone().
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    Node* getTarget() const { return target_; }
    // A fresh copy that can run on another target (Repeat and Sequence use it).
    virtual RefPtr<Action> clone() const = 0;

  protected:
    Node* target_ = nullptr; // not retained: the scheduler drops actions with their node
};

// An action with a fixed duration; update(t) gets the progress t in [0, 1].
class FiniteTimeAction : public Action {
  public:
    explicit FiniteTimeAction(float duration);
    float getDuration() const { return duration_; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    virtual void update(float t) = 0;
    float getElapsed() const { return elapsed_; }

  protected:
    float duration_;
    float elapsed_ = 0;
    bool firstTick_ = true;
};

class DelayTime : public FiniteTimeAction {
  public:
    static RefPtr<DelayTime> create(float seconds);
    explicit DelayTime(float d) : FiniteTimeAction(d) {}
    void update(float) override {}
    RefPtr<Action> clone() const override;
};

// Calls fn once, when it runs (duration 0).
class CallFunc : public FiniteTimeAction {
  public:
    static RefPtr<CallFunc> create(std::function<void()> fn);
    explicit CallFunc(std::function<void()> fn);
    void startWithTarget(Node* target) override; // re-arms the call (Repeat, RepeatForever)
    void update(float t) override;
    RefPtr<Action> clone() const override;

  private:
    std::function<void()> fn_;
    bool called_ = false;
};

class MoveTo : public FiniteTimeAction {
  public:
    static RefPtr<MoveTo> create(float d, const Vec2& to);
    MoveTo(float d, const Vec2& to);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RefPtr<Action> clone() const override;

  protected:
    Vec2 start_, end_;
};

class MoveBy : public FiniteTimeAction {
  public:
    static RefPtr<MoveBy> create(float d, const Vec2& delta);
    MoveBy(float d, const Vec2& delta);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RefPtr<Action> clone() const override;

  private:
    Vec2 delta_, start_;
};

class FadeTo : public FiniteTimeAction {
  public:
    static RefPtr<FadeTo> create(float d, uint8_t opacity);
    FadeTo(float d, uint8_t opacity);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RefPtr<Action> clone() const override;

  private:
    uint8_t from_ = 0, to_;
};

class ScaleTo : public FiniteTimeAction {
  public:
    static RefPtr<ScaleTo> create(float d, float s);
    static RefPtr<ScaleTo> create(float d, float sx, float sy);
    ScaleTo(float d, float sx, float sy);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RefPtr<Action> clone() const override;

  private:
    float startX_ = 1, startY_ = 1, endX_, endY_;
};

class RotateTo : public FiniteTimeAction {
  public:
    static RefPtr<RotateTo> create(float d, float degrees);
    RotateTo(float d, float degrees);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RefPtr<Action> clone() const override;

  private:
    float start_ = 0, end_, diff_ = 0;
};

class RotateBy : public FiniteTimeAction {
  public:
    static RefPtr<RotateBy> create(float d, float degrees);
    RotateBy(float d, float degrees);
    void startWithTarget(Node* t) override;
    void update(float t) override;
    RefPtr<Action> clone() const override;

  private:
    float start_ = 0, delta_;
};

// Runs its actions one after the other; its duration is the sum.
class Sequence : public FiniteTimeAction {
  public:
    static RefPtr<Sequence> create(std::initializer_list<RefPtr<FiniteTimeAction>> actions);
    static RefPtr<Sequence> create(const std::vector<RefPtr<FiniteTimeAction>>& actions);
    explicit Sequence(const std::vector<RefPtr<FiniteTimeAction>>& actions);
    void startWithTarget(Node* t) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;
    void update(float) override {}
    RefPtr<Action> clone() const override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    size_t current_ = 0;
};

// Runs its actions at the same time; its duration is the longest.
class Spawn : public FiniteTimeAction {
  public:
    static RefPtr<Spawn> create(std::initializer_list<RefPtr<FiniteTimeAction>> actions);
    static RefPtr<Spawn> create(const std::vector<RefPtr<FiniteTimeAction>>& actions);
    explicit Spawn(const std::vector<RefPtr<FiniteTimeAction>>& actions);
    void startWithTarget(Node* t) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;
    void update(float) override {}
    RefPtr<Action> clone() const override;

  private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
};

class Repeat : public FiniteTimeAction {
  public:
    static RefPtr<Repeat> create(const RefPtr<FiniteTimeAction>& action, unsigned times);
    Repeat(const RefPtr<FiniteTimeAction>& action, unsigned times);
    void startWithTarget(Node* t) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override;
    void update(float) override {}
    RefPtr<Action> clone() const override;

  private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_, done_ = 0;
};

class RepeatForever : public Action {
  public:
    static RefPtr<RepeatForever> create(const RefPtr<FiniteTimeAction>& action);
    explicit RepeatForever(const RefPtr<FiniteTimeAction>& action);
    void startWithTarget(Node* t) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    RefPtr<Action> clone() const override;

  private:
    RefPtr<FiniteTimeAction> inner_;
};

} // namespace engine
