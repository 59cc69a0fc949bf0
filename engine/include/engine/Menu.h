// Menus of image buttons. A touch that begins on a visible, enabled item is owned by the
// menu: the item shows its selected image while the finger stays on it and is activated
// when the finger lifts over it. Items are positioned relative to the menu's origin (the
// menu has no size of its own, so its anchor does not move them).
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/Layer.h"
#include "engine/Sprite.h"

namespace engine {

class MenuItem : public Node {
  public:
    using Callback = std::function<void()>;
    MenuItem();
    ~MenuItem() override;
    void setCallback(Callback cb) { callback_ = std::move(cb); }
    bool hasCallback() const { return bool(callback_); }
    virtual void activate();
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    // The item's area in its parent's (the menu's) space.
    Rect rect() const { return getBoundingBox(); }

    // Key and controller focus (see Navigator): the focused item draws the highlight ring
    // around its focus frame while the focus is shown.
    void setFocused(bool f) { focused_ = f; }
    bool isFocused() const { return focused_; }
    // The frame the ring goes round, in the item's own space: its content by default (an
    // image button's visible part); a screen widens it to take in a row's caption. The
    // menu draws the ring after all its items, so a neighbour never covers it.
    void setFocusFrame(const Rect& frame) {
        focusFrame_ = frame;
        hasFocusFrame_ = true;
    }
    Rect focusFrame() const;

  protected:
    // Without a frame set: the part of the item a player sees.
    virtual Rect defaultFocusFrame() const;

    Callback callback_;
    bool selected_ = false, enabled_ = true;
    bool focused_ = false, hasFocusFrame_ = false;
    Rect focusFrame_;
};

// Shows its normal sprite, or its selected sprite while pressed.
class MenuItemImage : public MenuItem {
  public:
    static RefPtr<MenuItemImage> create(Sprite* normal, Sprite* selected, Callback cb);
    // Both looks from the sprite-frame cache.
    static RefPtr<MenuItemImage> createWithFrames(const std::string& normalFrame,
                                                  const std::string& selectedFrame, Callback cb);
    // Both looks from image files.
    static RefPtr<MenuItemImage> createWithFiles(const std::string& normalFile,
                                                 const std::string& selectedFile, Callback cb);

    void setNormalImage(Sprite* s);
    void setSelectedImage(Sprite* s);
    Sprite* getNormalImage() const { return normal_; }
    Sprite* getSelectedImage() const { return selected_img_; }
    void selected() override;
    void unselected() override;
    // The frame name (or file) of the normal look, for dumps and tests.
    const std::string& getNormalFrameName() const;

  protected:
    // The normal look's opaque part: art often has clear margins (a button's shadow room,
    // the overlap of a column), and a ring round those would float off the button.
    Rect defaultFocusFrame() const override;

  private:
    mutable Rect opaque_;
    mutable const Sprite* opaqueOf_ = nullptr;
    Sprite* normal_ = nullptr; // children of the item
    Sprite* selected_img_ = nullptr;
    void updateLook();
};

class Menu : public Layer {
  public:
    static RefPtr<Menu> create();
    static RefPtr<Menu> create(std::initializer_list<MenuItem*> items);
    static RefPtr<Menu> create(const std::vector<MenuItem*>& items);
    template <class... T> static RefPtr<Menu> createWith(const RefPtr<T>&... items) {
        return create({static_cast<MenuItem*>(items.get())...});
    }
    Menu();
    bool init() override;

    void addItem(MenuItem* item) { addChild(item); }
    std::vector<MenuItem*> items() const;

    static constexpr float kDefaultPadding = 5;
    // Stacks the items top to bottom in order, centred vertically on the menu's origin,
    // each at x 0, with `padding` points between neighbours (may be negative).
    void alignItemsVertically() { alignItemsVerticallyWithPadding(kDefaultPadding); }
    void alignItemsVerticallyWithPadding(float padding);
    // Lays them out left to right, centred horizontally on the origin, each at y 0.
    void alignItemsHorizontally() { alignItemsHorizontallyWithPadding(kDefaultPadding); }
    void alignItemsHorizontallyWithPadding(float padding);

    // Touch handling for the director's router. Began returns true when it takes the touch.
    void visit(Renderer& renderer, const AffineTransform& parentToWorld) override;
    bool touchBegan(const Touch& t);
    void touchMoved(const Touch& t);
    void touchEnded(const Touch& t);
    void touchCancelled(const Touch& t);
    MenuItem* itemForTouch(const Vec2& worldPoint) const;

  private:
    MenuItem* selectedItem_ = nullptr;
    bool tracking_ = false;
};

} // namespace engine
