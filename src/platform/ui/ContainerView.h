// The root view of a container controller: its layout is the controller's.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

class ContainerView : public View {
  public:
    ContainerView(Rect frame, std::string kind, std::function<void()> layout)
        : View(frame), kind_(std::move(kind)), layout_(std::move(layout)) {}

    std::string kind() const override { return kind_; }
    void layoutSubviews() override {
        if (layout_) layout_();
    }

  private:
    std::string kind_;
    std::function<void()> layout_;
};

}  // namespace platform::ui
