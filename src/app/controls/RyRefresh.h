// The branded pull-to-refresh control of the lists that load pages from the server: a 50 x 50
// logo that fills with a red, waving liquid while the list refreshes, a small grey state text
// below it; a header for pull-down refresh and an automatic footer for loading more.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/View.h"

namespace platform::ui {
class DisplayLink;
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

// The logo with its wave: the red logo shows only inside the wave's filled shape, which
// rises from the bottom edge to above the top every 3 s while animating.
class RyRefreshAnimation : public platform::ui::View {
  public:
    // The logo images: "33" (grey) and "22" (red).
    static constexpr const char* kGrayLogo = "33";
    static constexpr const char* kRedLogo = "22";
    static constexpr double kRiseSeconds = 3.0;

    static std::shared_ptr<RyRefreshAnimation> initWithFrame(platform::ui::Rect frame,
                                                             std::shared_ptr<const platform::ui::Image> grayImage,
                                                             std::shared_ptr<const platform::ui::Image> redImage);
    static std::shared_ptr<RyRefreshAnimation> initWithFrame(platform::ui::Rect frame);

    std::string kind() const override { return "RyRefreshAnimation"; }

    void startAnimating();
    void stopAnimating();
    // One frame of the wave (the display link calls it).
    void update();
    bool isAnimating() const;

    void setGrayLogoImage(std::shared_ptr<const platform::ui::Image> image);
    void setRedLogoImage(std::shared_ptr<const platform::ui::Image> image);
    const std::shared_ptr<const platform::ui::Image>& grayLogoImage() const { return grayLogoImage_; }
    const std::shared_ptr<const platform::ui::Image>& redLogoImage() const { return redLogoImage_; }
    std::shared_ptr<platform::ui::ImageView> grayLogo() const { return grayLogo_.lock(); }
    std::shared_ptr<platform::ui::ImageView> redLogo() const { return redLogo_.lock(); }
    const std::shared_ptr<platform::ui::ShapeLayer>& waveLayer() const { return waveLayer_; }
    const std::shared_ptr<platform::ui::DisplayLink>& displayLink() const { return displayLink_; }

    double waveWidth = 0;
    double waveHeight = 0;
    double density = 3.0;
    double frequency = 1.5;
    double phaseShift = -0.25;
    double phase = 0;
    double waveMid = 0;
    double maxAmplitude = 0;

    explicit RyRefreshAnimation(platform::ui::Rect frame);

  private:
    // Set-up with the bounds of the moment: mask, wave layer, the two logo views.
    void setUpAnimation();

    std::shared_ptr<const platform::ui::Image> grayLogoImage_;
    std::shared_ptr<const platform::ui::Image> redLogoImage_;
    std::weak_ptr<platform::ui::ImageView> grayLogo_;
    std::weak_ptr<platform::ui::ImageView> redLogo_;
    std::shared_ptr<platform::ui::ShapeLayer> waveLayer_;
    std::shared_ptr<platform::ui::DisplayLink> displayLink_;
};

class RyRefreshHeader : public platform::ui::RefreshHeader {
  public:
    static constexpr const char* kIdleText = "下拉可以刷新";
    static constexpr const char* kPullingText = "松开立即刷新";
    static constexpr const char* kRefreshingText = "正在刷新数据中...";

    std::string kind() const override { return "RyRefreshHeader"; }
    void setState(platform::ui::RefreshState state) override;

    std::shared_ptr<platform::ui::Label> label() const { return label_.lock(); }
    std::shared_ptr<RyRefreshAnimation> logoView() const { return logoView_.lock(); }

  protected:
    void prepare() override;
    void placeSubviews() override;

  private:
    std::weak_ptr<platform::ui::Label> label_;
    std::weak_ptr<RyRefreshAnimation> logoView_;
};

class RyRefreshAutoStateFooter : public platform::ui::RefreshAutoStateFooter {
  public:
    std::string kind() const override { return "RyRefreshAutoStateFooter"; }
    void setState(platform::ui::RefreshState state) override;
    // Hides or shows the logo and the state label together.
    void setFooterHidden(bool hidden);
    // Made on first access.
    std::shared_ptr<RyRefreshAnimation> logoView();

  protected:
    void prepare() override;
    void placeSubviews() override;

  private:
    std::weak_ptr<RyRefreshAnimation> logoView_;
};

}  // namespace app
