// The settings drawer's pop-up panels on the panel base: version information, contact (company
// web site, hot line), clear cache and feedback; and the system share sheet of the application.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/controls/SetupBaseView.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
class Button;
class Control;
class ImageView;
class Label;
class ViewController;
}  // namespace platform::ui

namespace app {

class PLWTextView;

class VersionView : public SetupBaseView {
  public:
    static std::shared_ptr<VersionView> create();
    static void showVersionView(const std::shared_ptr<platform::ui::ViewController>& presenter);
    std::string kind() const override { return "VersionView"; }
    void close(platform::ui::Control&) { SetupBaseView::close(); }

    std::shared_ptr<platform::ui::ImageView> icon;
    std::shared_ptr<platform::ui::Label> appName;
    std::shared_ptr<platform::ui::Label> version;
    std::shared_ptr<platform::ui::Label> cRight;
    std::shared_ptr<platform::ui::View> backview;
};

class ContractView : public SetupBaseView {
  public:
    static std::shared_ptr<ContractView> create();
    static void showVersionView(const std::shared_ptr<platform::ui::ViewController>& presenter);
    std::string kind() const override { return "ContractView"; }

    // Closes the panel, then opens the company's web site on the selected tab, drawer closed.
    void gotoWebview(platform::ui::Control&);
    // Dials the customer-service hot line.
    void telephone(platform::ui::Control&);
    void closeContractView(platform::ui::Control&) { close(); }

    std::shared_ptr<platform::ui::View> backview;
    std::shared_ptr<platform::ui::Label> telephoneLabel;
    std::shared_ptr<platform::ui::Label> website;
};

class ClearUpView : public SetupBaseView {
  public:
    // Removes one path; false (with the reason) when it could not be removed.
    using Remover = std::function<bool(const std::filesystem::path&, std::string*)>;

    static std::shared_ptr<ClearUpView> create();
    static void showVersionView(const std::shared_ptr<platform::ui::ViewController>& presenter);
    std::string kind() const override { return "ClearUpView"; }

    // Forgets "intro_screen_viewed" and empties the caches folder on the global queue (links
    // are removed, never followed); back on the main thread a message box says whether
    // everything went.
    void clearUp(platform::ui::Control&);
    void closeClearUpView(platform::ui::Control&) { close(); }
    // How paths are removed (the file manager unless replaced).
    void setRemover(Remover remover) { remover_ = std::move(remover); }

    std::shared_ptr<platform::ui::View> backview;

  private:
    Remover remover_;
};

class FeedBackView : public SetupBaseView, public platform::ui::TextViewDelegate {
  public:
    static constexpr std::size_t kLimit = 300;

    static std::shared_ptr<FeedBackView> create();
    static void showVersionView(const std::shared_ptr<platform::ui::ViewController>& presenter);
    std::string kind() const override { return "FeedBackView"; }

    // The counter and the length limit follow every change of the text.
    void textViewDidChange(platform::ui::TextView& textView) override;
    // Closes the panel; the text goes nowhere.
    void commedUPSure(platform::ui::Control&) { close(); }

    std::shared_ptr<platform::ui::View> viewBack;
    std::shared_ptr<platform::ui::Button> commedUP;
    std::shared_ptr<PLWTextView> textView;
    std::shared_ptr<platform::ui::Label> numLabel;
};

class ShareView {
  public:
    // The system share sheet: the display name, the image "icon" and the session's download
    // address (empty when none), printing, copying and mail left out.
    static void showShareView(const std::shared_ptr<platform::ui::ViewController>& presenter);
};

}  // namespace app
