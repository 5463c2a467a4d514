/*
 * Registers the scenes of the storyboard "Main" and sets up start-up. installShell draws the shell
 * images first, then registers the shell's own scenes, then runs each registrar handed in through
 * addSceneRegistrar, in the order they were added. Last, it installs the handler that ends a
 * session. makeMainWindow instantiates the initial scene of "Main", so it relies on installShell
 * having run before it.
 */
#include "app/shell/Shell.h"

#include <algorithm>
#include <vector>

#include "app/gateway/Request.h"
#include "app/shell/ChangePasswordViewController.h"
#include "app/shell/FeedbackHUD.h"
#include "app/shell/LoginViewController.h"
#include "app/shell/MarovellNavigationController.h"
#include "app/shell/MarovellTabBarController.h"
#include "app/shell/Placeholders.h"
#include "app/shell/SetupViewController.h"
#include "app/shell/ShellImages.h"
#include "app/shell/SigninViewController.h"
#include "app/shell/WebViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace app {

namespace ui = platform::ui;

namespace {

// A function-local static is built on first use, so registrars added from other translation units
// during static initialisation find the list ready.
std::vector<void (*)()>& registrars() {
    static std::vector<void (*)()> list;
    return list;
}

}  // namespace

void addSceneRegistrar(void (*registrar)()) {
    auto& list = registrars();
    // Null pointers are ignored. A linear search keeps each function once, at the place where it
    // was first added.
    if (registrar && std::find(list.begin(), list.end(), registrar) == list.end()) list.push_back(registrar);
}

// Only the list is cleared; scenes that registrars have already registered with the storyboard are
// left as they are.
void resetSceneRegistrars() { registrars().clear(); }

void registerShellScenes() {
    // The root navigation controller instantiates a fresh login scene each time it is created. The
    // trailing true is what makes this the scene makeMainWindow gets from instantiateInitial.
    ui::Storyboard::registerScene(
        "Main", "MarovellNavigationController",
        [] {
            return std::make_shared<MarovellNavigationController>(
                ui::Storyboard::instantiate("Main", "LoginViewController"));
        },
        true);
    ui::Storyboard::registerScene("Main", "LoginViewController",
                                  [] { return std::make_shared<LoginViewController>(); });
    // Each of the three tabs falls back to a PlaceholderViewController when its scene is not
    // registered, so the tab bar always gets exactly three entries.
    ui::Storyboard::registerScene("Main", "MarovellTabBarController", [] {
        auto tab = std::make_shared<MarovellTabBarController>();
        // The service home when it is in the build.
        std::shared_ptr<ui::ViewController> services =
            ui::Storyboard::hasScene("Main", "ConvenientServiceViewController")
                ? ui::Storyboard::instantiate("Main", "ConvenientServiceViewController")
                : std::make_shared<PlaceholderViewController>("ServiceViewController", "服务");
        // The mall when it is in the build.
        std::shared_ptr<ui::ViewController> mall =
            ui::Storyboard::hasScene("Main", "MallViewController")
                ? ui::Storyboard::instantiate("Main", "MallViewController")
                : std::make_shared<PlaceholderViewController>("MallViewController", "商城");
        // The account area's hub when it is in the build.
        std::shared_ptr<ui::ViewController> account =
            ui::Storyboard::hasScene("Main", "MyAccountViewController")
                ? ui::Storyboard::instantiate("Main", "MyAccountViewController")
                : std::make_shared<PlaceholderViewController>("AccountViewController", "我的");
        // These names are indexed by i in the same order as services, mall and account below, so
        // the order of both lists must stay matched.
        const char* images[] = {"tab_serve", "tab_shop", "tab_account"};
        std::vector<std::shared_ptr<ui::ViewController>> tabs;
        int i = 0;
        for (std::shared_ptr<ui::ViewController> vc :
             std::initializer_list<std::shared_ptr<ui::ViewController>>{services, mall, account}) {
            vc->tabBarItem().image = ui::Image::named(images[i++]);
            tabs.push_back(std::make_shared<MarovellNavigationController>(vc));
            // The icon is set on the inner controller, then its item is copied onto the navigation
            // wrapper, so the controller placed in the tab bar carries the same item.
            tabs.back()->tabBarItem() = vc->tabBarItem();
        }
        tab->setViewControllers(tabs);
        return tab;
    });
    ui::Storyboard::registerScene("Main", "SetupViewController",
                                  [] { return std::make_shared<SetupViewController>(); });
    ui::Storyboard::registerScene("Main", "SigninViewController",
                                  [] { return std::make_shared<SigninViewController>(); });
    ui::Storyboard::registerScene("Main", "MyCreditCardMachineVC",
                                  [] { return std::make_shared<MyCreditCardMachineVC>(); });
    ui::Storyboard::registerScene("Main", "ChangePasswordViewController",
                                  [] { return std::make_shared<ChangePasswordViewController>(); });
    ui::Storyboard::registerScene("Main", "WebViewController", [] { return std::make_shared<WebViewController>(); });
    ui::Storyboard::registerScene("Main", "UserAgreementViewController",
                                  [] { return std::make_shared<UserAgreementViewController>(); });
}

void installShell() {
    installShellImages();
    registerShellScenes();
    for (auto registrar : registrars()) registrar();
    // The reply's description is shown only when there is a key window with a root controller.
    // Either way, the tab root, if one exists, is sent back to login.
    Request::setSessionEndHandler([](const std::string& respDesc) {
        if (auto w = ui::Application::shared().keyWindow(); w && w->rootViewController()) {
            FeedbackHUD::showHUDAddedTo(w->rootViewController()->view(), respDesc);
        }
        if (auto tab = MarovellTabBarController::getMarovellTabBarController()) tab->gotoLoginViewCtrl();
    });
}

std::shared_ptr<ui::Window> makeMainWindow() {
    // The window takes the screen bounds as they are when this call is made.
    auto w = std::make_shared<ui::Window>(ui::Application::shared().screenBounds());
    w->setRootViewController(ui::Storyboard::instantiateInitial("Main"));
    w->makeKeyAndVisible();
    return w;
}

}  // namespace app
