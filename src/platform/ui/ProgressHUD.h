// The progress HUD: a view covering its superview with a centred panel (an activity
// indicator and a label), shown until hidden; optionally dims what lies behind it and removes
// itself when hidden.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ProgressHUD;

class ProgressHUDDelegate {
  public:
    virtual ~ProgressHUDDelegate() = default;
    virtual void hudWasHidden(ProgressHUD&) {}
};

enum class HUDMode { Indeterminate, Determinate, Text, CustomView };

class ProgressHUD : public View {
  public:
    explicit ProgressHUD(Rect frame = {});

    std::string kind() const override { return "ProgressHUD"; }
    std::string displayText() const override { return labelText_; }

    // A new HUD sized to `view`, added as its topmost subview and shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // Hides and removes the topmost HUD of `view`; false when it has none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);
    // Hides and removes every HUD of `view`; returns how many.
    static int hideAllHUDsForView(const std::shared_ptr<View>& view, bool animated);
    static std::shared_ptr<ProgressHUD> HUDForView(const std::shared_ptr<View>& view);
    static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(const std::shared_ptr<View>& view);

    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` of clock time (a timer on the main loop).
    void hide(bool animated, Duration delay);
    bool isShown() const { return shown_; }

    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string t) { labelText_ = std::move(t); }
    const std::string& detailsLabelText() const { return details_; }
    void setDetailsLabelText(std::string t) { details_ = std::move(t); }
    HUDMode mode() const { return mode_; }
    void setMode(HUDMode m) { mode_ = m; }
    double progress() const { return progress_; }
    void setProgress(double p) { progress_ = p; }
    bool dimBackground() const { return dim_; }
    void setDimBackground(bool on) { dim_ = on; }
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool on) { removeOnHide_ = on; }
    // Not retained.
    void setDelegate(std::weak_ptr<ProgressHUDDelegate> d) { delegate_ = std::move(d); }

    void layoutSubviews() override;
    void draw(Canvas& canvas) const override;

  private:
    Rect panel() const;

    std::string labelText_;
    std::string details_;
    HUDMode mode_ = HUDMode::Indeterminate;
    double progress_ = 0;
    bool dim_ = false;
    bool removeOnHide_ = false;
    bool shown_ = false;
    std::weak_ptr<ProgressHUDDelegate> delegate_;
};

}  // namespace platform::ui
