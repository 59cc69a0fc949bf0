// Menus driven by keys and game controllers. A host turns its keys and buttons into
// NavKeys; the front-most navigation layer of the running scene sees each key first
// (Layer::navigationKey) and what it leaves moves the focus between its items or presses
// the focused one. The focused item draws a highlight ring while the focus is shown,
// which hosts switch on with key or controller input and off with the mouse or a touch,
// so a game played by touch never shows it.
#pragma once
#include <vector>

#include "engine/Types.h"

namespace engine {

class Layer;
class MenuItem;
class Node;
class Renderer;

enum class NavKey { Up, Down, Left, Right, Next, Previous, Activate, Back, Pause };

class Navigator {
  public:
    static Navigator& shared();

    // One key press. False when no layer took it and no item could be focused or pressed.
    bool handleKey(NavKey key);

    void setFocusShown(bool shown);
    bool isFocusShown() const { return shown_; }

    // Once a frame, before drawing: while the focus is shown and none of the front-most
    // layer's items has it, its default item gets it.
    void update();

    // The navigation layer keys reach now: the front-most running, visible one of the
    // running scene; null when there is none or a transition runs.
    Layer* frontLayer() const;
    MenuItem* focusedItem() const { return focused_; }
    void focus(MenuItem* item); // null takes the focus away

    // Top to bottom by the items' centres on screen, left to right within a row (items
    // whose centres lie within half the lower one's height count as one row).
    static void sortInReadingOrder(std::vector<MenuItem*>& items);
    // The item's focus frame in window points.
    static Rect screenRect(const MenuItem* item);

    void forget(const MenuItem* item); // an item going away
    void reset();                      // no focus, not shown

  private:
    MenuItem* step(NavKey key, const std::vector<MenuItem*>& items) const;
    void press(MenuItem* item);

    MenuItem* focused_ = nullptr;
    bool shown_ = false;
    std::vector<MenuItem*> items_; // reused every frame
};

// The highlight drawn around a focused item, in window points: a bright band between two
// dark edges, a little outside the item's frame.
void drawFocusRing(Renderer& renderer, const Rect& frame, float windowHeight);

} // namespace engine
