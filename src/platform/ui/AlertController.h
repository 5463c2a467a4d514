// Alerts and action sheets: a title, a message, text fields and actions; presented by a
// controller over its screen and dismissed by any action.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class TextField;

enum class AlertStyle { Alert, ActionSheet };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    std::function<void(const AlertAction&)> handler;
    bool enabled = true;
};

class AlertController : public ViewController {
  public:
    AlertController(std::string title, std::string message, AlertStyle style);
    static std::shared_ptr<AlertController> create(std::string title, std::string message,
                                                   AlertStyle style = AlertStyle::Alert) {
        return std::make_shared<AlertController>(std::move(title), std::move(message), style);
    }

    std::string className() const override { return "AlertController"; }

    const std::string& message() const { return message_; }
    AlertStyle preferredStyle() const { return style_; }
    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return actions_; }
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return fields_; }

    // Taps the action titled `title`: the alert is dismissed, then the handler runs.
    bool tapAction(const std::string& title);

    void loadView() override;
    // Shown with animation, the alert comes into place over kAlertAppearance and takes no tap
    // until it has (a tap meanwhile falls on the dimmed backdrop); shown without, it is there at
    // once.
    void viewWillAppear(bool animated) override;
    // The first text field takes the typing as the alert shows, and gives it up as it goes.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

  private:
    void run(std::size_t index);

    std::string message_;
    AlertStyle style_;
    std::vector<AlertAction> actions_;
    std::vector<std::shared_ptr<TextField>> fields_;
};

}  // namespace platform::ui
