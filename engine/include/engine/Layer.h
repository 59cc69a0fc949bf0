// Layers: full-window nodes that can take touches; colour and gradient layers draw a
// flat or two-colour rectangle under their children.
#pragma once
#include <vector>

#include "engine/Navigation.h"
#include "engine/Node.h"

namespace engine {

// One finger. Locations are window points, origin bottom-left.
class Touch {
  public:
    Touch(int id, const Vec2& location)
        : id_(id), location_(location), previous_(location), start_(location) {}
    int getId() const { return id_; }
    const Vec2& getLocation() const { return location_; }
    const Vec2& getPreviousLocation() const { return previous_; }
    const Vec2& getStartLocation() const { return start_; }
    void moveTo(const Vec2& p) {
        previous_ = location_;
        location_ = p;
    }

  private:
    int id_;
    Vec2 location_, previous_, start_;
};
using TouchSet = std::vector<Touch*>;

class MenuItem;

class Layer : public Node {
  public:
    static RefPtr<Layer> create();
    Layer();
    // Sets the content size to the window size. Subclasses call it first; false on failure.
    virtual bool init();

    // Only touch-enabled layers of the running scene receive touches.
    virtual void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
    bool isTouchEnabled() const { return touchEnabled_; }

    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches); // defaults to touchesEnded

    // ---- keys and controllers (see Navigator). Screens and overlays that can be driven
    // by keys switch navigation on; the front-most such layer is the one keys reach.
    void setNavigationEnabled(bool enabled) { navigationEnabled_ = enabled; }
    bool isNavigationEnabled() const { return navigationEnabled_; }
    // Sees each key before the focus moves; true when the layer took it (going back,
    // pausing). Nothing by default.
    virtual bool navigationKey(NavKey key);
    // The items the focus moves between: the visible, enabled items with an action of the
    // touch-enabled menus under this layer (not under a navigation layer inside it).
    virtual void navigationItems(std::vector<MenuItem*>& out);
    // The item focused when none is; the first in reading order by default.
    virtual MenuItem* defaultNavigationItem(const std::vector<MenuItem*>& items);

  protected:
    bool touchEnabled_ = false;
    bool navigationEnabled_ = false;
};

class LayerColor : public Layer {
  public:
    static RefPtr<LayerColor> create(const Color4B& colour);
    static RefPtr<LayerColor> create(const Color4B& colour, float width, float height);
    LayerColor();
    bool initWithColor(const Color4B& colour);
    bool initWithColor(const Color4B& colour, float width, float height);
    bool init() override; // transparent black, window size
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    void setBlendFunc(const BlendFunc& b) { blend_ = b; }

  protected:
    BlendFunc blend_ = kBlendDefault;
};

// Two colours along a direction; the default direction (0, -1) puts the start colour at
// the top and the end colour at the bottom.
class LayerGradient : public LayerColor {
  public:
    static RefPtr<LayerGradient> create(const Color4B& start, const Color4B& end);
    static RefPtr<LayerGradient> create(const Color4B& start, const Color4B& end, const Vec2& direction);
    bool initWithColors(const Color4B& start, const Color4B& end, const Vec2& direction = Vec2(0, -1));
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    const Color4B& getStartColor() const { return start_; }
    const Color4B& getEndColor() const { return end_; }

  private:
    Color4B start_, end_;
    Vec2 direction_{0, -1};
};

} // namespace engine
