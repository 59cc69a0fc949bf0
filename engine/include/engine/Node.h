// The scene-graph node: a transform (position of the anchor point in the parent, anchor as
// fractions of the content size, rotation in degrees clockwise, scale), visibility,
// opacity, colour, z-order, tag, children, actions and schedules.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/Types.h"

namespace engine {

class Action;
class Renderer;

class Node : public Ref {
  public:
    static constexpr int kInvalidTag = -1;

    static RefPtr<Node> create();
    Node();
    ~Node() override;

    // ---- hierarchy. A parent holds one reference to each child.
    virtual void addChild(Node* child, int zOrder, int tag);
    void addChild(Node* child) { addChild(child, child ? child->getZOrder() : 0, kInvalidTag); }
    void addChild(Node* child, int zOrder) { addChild(child, zOrder, kInvalidTag); }
    template <class T> void addChild(const RefPtr<T>& child, int zOrder = 0, int tag = kInvalidTag) {
        addChild(static_cast<Node*>(child.get()), zOrder, tag);
    }
    // cleanup stops the child's actions and schedules (recursively) before it is released.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* getChildByTag(int tag) const;
    // Children in drawing order: by z-order, then by the order they were added.
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    void reorderChild(Node* child, int zOrder);
    int getZOrder() const { return zOrder_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // ---- geometry
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    virtual void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return contentSize_; }
    virtual void setRotation(float degreesClockwise);
    float getRotation() const { return rotation_; }
    void setScale(float s);
    void setScaleX(float s);
    void setScaleY(float s);
    float getScale() const { return scaleX_; } // x scale; equal to y unless set apart
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Layers and scenes place their bottom-left corner at the position whatever the
    // anchor; the anchor still is the centre of their rotation and scale.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchorForPosition_; }

    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t getOpacity() const { return opacity_; }
    virtual void setColor(const Color3B& c) { color_ = c; }
    const Color3B& getColor() const { return color_; }

    // Content rectangle transformed into the parent's space (axis-aligned bounds).
    Rect getBoundingBox() const;
    AffineTransform nodeToParentTransform() const;
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;

    // ---- actions
    Action* runAction(Action* action);
    template <class T> T* runAction(const RefPtr<T>& action) {
        runAction(static_cast<Action*>(action.get()));
        return action.get();
    }
    void stopAllActions();
    void stopAction(Action* action);
    size_t getNumberOfRunningActions() const;

    // ---- schedules (see Scheduler::schedule for the timing rule)
    void schedule(const std::string& key, ScheduleCallback fn, float interval = 0,
                  unsigned repeat = Scheduler::kRepeatForever, float delay = 0);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Pauses or resumes this node's own schedules and actions (not its children's).
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();
    bool isPaused() const { return paused_; }

    // ---- lifecycle
    virtual void onEnter(); // called when the node joins the running scene
    virtual void onExit();  // called when it leaves it
    bool isRunning() const { return running_; }
    // Stops actions and schedules of this node and all its descendants.
    virtual void cleanup();

    // ---- drawing: visit draws children with z < 0, then draw(), then the others.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld);
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld);

    // A free-form name for tools and tests (frame names of sprites are separate).
    void setName(const std::string& n) { name_ = n; }
    const std::string& getName() const { return name_; }

  protected:
    void sortChildrenIfNeeded() const;

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenDirty_ = false;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float rotation_ = 0, scaleX_ = 1, scaleY_ = 1;
    bool ignoreAnchorForPosition_ = false;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    Color3B color_;
    int zOrder_ = 0;
    int tag_ = kInvalidTag;
    unsigned long orderOfArrival_ = 0;
    bool running_ = false;
    bool paused_ = false;
    std::string name_;
};

} // namespace engine
