// The shop and workshop: buy and fit engines and tires; gauges rate the combination.
// Every change rebuilds the whole scene.
#pragma once
#include <engine/Engine.h>

#include <vector>

class GarageScene : public engine::Layer {
  public:
    static constexpr int kButtonMenuTag = 902;
    static constexpr int kDialogTag = 111;
    static constexpr int kDialogZOrder = 200;

    static engine::RefPtr<engine::Scene> scene();
    static engine::RefPtr<GarageScene> create();
    ~GarageScene() override;
    bool init() override;

    void loadSpritesSheets();
    void createButtonsMenu();
    void showCurrentCar();
    void generateStatics(int battery, int speed, int traction);
    void goBack();
    void selectEngine1();
    void selectEngine2();
    void selectEngine3();
    void selectTires1();
    void selectTires2();
    void selectTires3();
    void okBuy();
    void cancelBuy();
    void showConfirmBuyDialog();
    void showNoMoneyDialog();
    void restart();

    // The second or third engine (isEngine) or tires: fit it when owned, else offer it.
    void selectItem(int index, bool isEngine);
    // Shows a dialog frame with its buttons centred on its bottom edge.
    void showDialog(const char* frame, const engine::RefPtr<engine::Menu>& buttons);

    // Keys: Back cancels an open dialog, else leaves; while a dialog is open the focus
    // stays on its buttons; after a rebuild it comes back to the button last pressed.
    bool navigationKey(engine::NavKey key) override;
    void navigationItems(std::vector<engine::MenuItem*>& out) override;
    engine::MenuItem* defaultNavigationItem(const std::vector<engine::MenuItem*>& items) override;

    engine::LabelAtlas* moneyLabel = nullptr;
    int pendingPurchase = 0;

  private:
    int pressedSlot_ = 0; // the row button pressed last (0 back ... 6 tires 3)
    int focusSlot_ = 0;   // the row button keys start on
};
