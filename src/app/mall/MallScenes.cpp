/*
 * Registers a factory for each of the mall's three screens under the storyboard "Main". Each
 * factory makes a new controller, and the scene names must match the names MallViewController
 * passes to Storyboard::instantiate for the cart and the editor.
 */
#include "app/mall/MallScenes.h"

#include "app/mall/EditMallViewController.h"
#include "app/mall/MallViewController.h"
#include "app/mall/ShoppingCartViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

void registerMallScenes() {
    ui::Storyboard::registerScene("Main", "MallViewController", [] { return std::make_shared<MallViewController>(); });
    ui::Storyboard::registerScene("Main", "ShoppingCartViewController",
                                  [] { return std::make_shared<ShoppingCartViewController>(); });
    ui::Storyboard::registerScene("Main", "EditMallViewController",
                                  [] { return std::make_shared<EditMallViewController>(); });
}

}  // namespace app
