// The scene-graph node. Children are kept sorted lazily (z-order, then arrival) and each
// holds one reference; the node's schedules and actions live in the director's scheduler
// and are dropped with the node, so nothing ever calls into a deleted node.
#include "engine/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"

namespace engine {

namespace {

// Keeps a tree in which a parent's list owns its children, and in which entering, leaving, cleanup
// and drawing pass from a node down through that list. A child added to a running parent is
// entered at once; removal makes a running child leave, cleans it up if asked, and only then
// unlinks it. Adding or reordering marks the list dirty, and getChildren and visit sort it before
// use. Transforms are worked out afresh from position, scale, rotation and anchor at each request,
// so the setters have nothing to invalidate.
unsigned long gNextArrival = 1;

Scheduler& scheduler() {
    return *Director::getInstance()->getScheduler();
}

// Children copied with a reference each, for walks during which callbacks may change
// the child list (onEnter of a game layer adding sprites, for example).
std::vector<RefPtr<Node>> heldCopy(const std::vector<Node*>& children) {
    // The copy is a snapshot: a child removed during the walk stays alive and in the copy, which
    // is why onEnter and onExit test parent_ again before each call.
    std::vector<RefPtr<Node>> copy;
    copy.reserve(children.size());
    for (Node* c : children)
        copy.emplace_back(c);
    return copy;
}

} // namespace

RefPtr<Node> Node::create() {
    return makeRef<Node>();
}

Node::Node() = default;

Node::~Node() {
    scheduler().unscheduleAll(this);
    scheduler().removeAllActions(this);
    // The list is emptied first, so anything set off by a release finds no children here. A child
    // that is also held elsewhere outlives this node, so its parent_ is cleared before the
    // reference goes.
    std::vector<Node*> children;
    children.swap(children_);
    for (Node* c : children) {
        c->parent_ = nullptr;
        c->release();
    }
}

// ---- hierarchy

void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child) {
        logWarning("Node :: addChild: null child ignored");
        return;
    }
    // A node has one parent at a time, so moving it means removing it first; this also keeps a
    // child from being listed twice.
    if (child->parent_) {
        logWarning("Node :: addChild: child already has a parent, ignored");
        return;
    }
    if (child == this)
        return;
    child->retain();
    child->parent_ = this;
    child->zOrder_ = zOrder;
    // Passing kInvalidTag keeps the tag the child already had.
    if (tag != kInvalidTag)
        child->tag_ = tag;
    // The counter is shared by all nodes and only counts up, so of two siblings at the same
    // z-order the one added later sorts later and is drawn in front.
    child->orderOfArrival_ = gNextArrival++;
    children_.push_back(child);
    childrenDirty_ = true;
    // This comes last so that the child's onEnter already sees its parent, z-order and tag.
    if (running_)
        child->onEnter();
}

void Node::removeChild(Node* child, bool cleanupChild) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (!child || it == children_.end())
        return;
    // The list may hold the last reference; this one keeps the child alive through its callbacks
    // and the release below.
    RefPtr<Node> hold(child);
    // The child leaves while parent_ is still set, so its onExit can still reach up the tree.
    if (child->isRunning())
        child->onExit();
    if (cleanupChild)
        child->cleanup();
    // onExit may have changed the list, so look again before erasing.
    it = std::find(children_.begin(), children_.end(), child);
    // If a callback has already removed the child, its reference has been given back, and going on
    // would release it twice.
    if (it == children_.end())
        return;
    children_.erase(it);
    child->parent_ = nullptr;
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanupChild) {
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanupChild);
}

void Node::removeAllChildren(bool cleanupChild) {
    // Walks a copy because removeChild erases from the list itself.
    for (auto& child : heldCopy(children_))
        removeChild(child.get(), cleanupChild);
}

void Node::removeFromParent(bool cleanupChild) {
    // When the parent holds the last reference, this node is deleted before the call returns, so
    // no member may be used after it.
    if (parent_)
        parent_->removeChild(this, cleanupChild);
}

Node* Node::getChildByTag(int tag) const {
    // kInvalidTag marks an untagged node, so it matches nothing. Only direct children are
    // searched, and with duplicate tags the first in draw order wins.
    if (tag == kInvalidTag)
        return nullptr;
    for (Node* c : getChildren())
        if (c->tag_ == tag)
            return c;
    return nullptr;
}

const std::vector<Node*>& Node::getChildren() const {
    // The caller gets the live list, not a copy, so a walk that may add or remove children needs
    // heldCopy.
    sortChildrenIfNeeded();
    return children_;
}

void Node::reorderChild(Node* child, int zOrder) {
    if (!child || child->parent_ != this)
        return;
    child->zOrder_ = zOrder;
    // A fresh arrival number moves the child in front of its siblings at that z-order, even when
    // the z-order is unchanged.
    child->orderOfArrival_ = gNextArrival++;
    childrenDirty_ = true;
}

void Node::sortChildrenIfNeeded() const {
    if (!childrenDirty_)
        return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->zOrder_ != b->zOrder_)
            return a->zOrder_ < b->zOrder_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

// ---- geometry

void Node::setPosition(const Vec2& p) {
    position_ = p;
}

void Node::setAnchorPoint(const Vec2& a) {
    anchor_ = a;
}

Vec2 Node::getAnchorPointInPoints() const {
    // The anchor is a fraction of the size: (0.5, 0.5) on a 100 by 40 node gives (50, 20).
    return Vec2(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
}

void Node::setContentSize(const Size& s) {
    contentSize_ = s;
}

void Node::setRotation(float degreesClockwise) {
    rotation_ = degreesClockwise;
}

void Node::setScale(float s) {
    scaleX_ = scaleY_ = s;
}

void Node::setScaleX(float s) {
    scaleX_ = s;
}

void Node::setScaleY(float s) {
    scaleY_ = s;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    ignoreAnchorForPosition_ = ignore;
}

AffineTransform Node::nodeToParentTransform() const {
    // Scale, then rotate (clockwise with y up), both about the anchor; then the anchor goes
    // to the position (or, ignoring the anchor, the unscaled bottom-left corner does).
    const float radians = rotation_ * float(M_PI) / 180.0f;
    const float cosR = std::cos(radians), sinR = std::sin(radians);
    AffineTransform t;
    // At 90 degrees and scale 1 this gives a = 0, b = -1, c = 1, d = 0, so the point (1, 0) turns
    // to (0, -1), which is clockwise.
    t.a = cosR * scaleX_;
    t.b = -sinR * scaleX_;
    t.c = sinR * scaleY_;
    t.d = cosR * scaleY_;
    const Vec2 anchor = getAnchorPointInPoints();
    Vec2 pivot = position_;
    if (ignoreAnchorForPosition_)
        pivot += anchor;
    // The shift makes the anchor land on the pivot. With scale 2, no rotation, anchor (50, 20) and
    // position (100, 100), tx = 100 - 100 = 0 and ty = 100 - 40 = 60, so the anchor maps to (100,
    // 100).
    t.tx = pivot.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = pivot.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Each ancestor is applied outside the result so far, from the nearest parent up to the root.
    for (const Node* p = parent_; p; p = p->parent_)
        t = p->nodeToParentTransform().concat(t);
    return t;
}

AffineTransform Node::worldToNodeTransform() const {
    return nodeToWorldTransform().inverse();
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return worldToNodeTransform().apply(worldPoint);
}

Rect Node::getBoundingBox() const {
    // The result is in the parent's coordinates and covers this node's content size only, not
    // children that reach beyond it.
    return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// ---- actions and schedules

Action* Node::runAction(Action* action) {
    if (!action)
        return nullptr;
    scheduler().addAction(action, this);
    return action;
}

void Node::stopAllActions() {
    scheduler().removeAllActions(this);
}

void Node::stopAction(Action* action) {
    // An action aimed at another node is left running.
    if (action && action->getTarget() == this)
        scheduler().removeAction(action);
}

size_t Node::getNumberOfRunningActions() const {
    return scheduler().numberOfRunningActions(this);
}

void Node::schedule(const std::string& key, ScheduleCallback fn, float interval, unsigned repeat,
                    float delay) {
    scheduler().schedule(this, key, std::move(fn), interval, repeat, delay);
}

void Node::unschedule(const std::string& key) {
    scheduler().unschedule(this, key);
}

void Node::unscheduleAllCallbacks() {
    scheduler().unscheduleAll(this);
}

bool Node::isScheduled(const std::string& key) const {
    return scheduler().isScheduled(const_cast<Node*>(this), key);
}

void Node::pauseSchedulerAndActions() {
    // Sets this node's flag only: children keep their own, and nothing is unscheduled.
    paused_ = true;
}

void Node::resumeSchedulerAndActions() {
    paused_ = false;
}

// ---- lifecycle

void Node::onEnter() {
    // Set before the walk, so a child added by a callback is entered by addChild. The running_
    // test below then skips a child that was removed and added again meanwhile.
    running_ = true;
    for (auto& child : heldCopy(getChildren()))
        if (child->parent_ == this && !child->running_)
            child->onEnter();
}

void Node::onExit() {
    // Cleared first, so a child added during the exit is not entered.
    running_ = false;
    for (auto& child : heldCopy(getChildren()))
        if (child->parent_ == this && child->running_)
            child->onExit();
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    // Reaches the whole subtree, whether or not the children are running.
    for (auto& child : heldCopy(children_))
        child->cleanup();
}

// ---- drawing

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld) {
    // Hiding a node hides its whole subtree.
    if (!visible_)
        return;
    const AffineTransform toWorld = parentToWorld.concat(nodeToParentTransform());
    sortChildrenIfNeeded();
    // Children at z-order -1, 0 and 2 are drawn as: -1, this node, 0, 2.
    size_t i = 0;
    // Indexed walk: drawing code must not change the tree, but if it does we skip rather
    // than read freed memory.
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i)
        children_[i]->visit(renderer, toWorld);
    if (renderer.drawsNodes())
        draw(renderer, toWorld);
    for (; i < children_.size(); ++i)
        children_[i]->visit(renderer, toWorld);
}

void Node::draw(Renderer&, const AffineTransform&) {}

} // namespace engine
