/*
 * Drives the refresh logo and the two refresh controls. `RyRefreshAnimation` stacks a red logo
 * over a grey one and masks the red with a layer holding the wave shape. While animating, a
 * display link redraws the wave each frame in `update`, and a repeating position animation lifts
 * the wave layer by the view's height plus 5. The header switches its text and animation with the
 * pull state, while the footer shows its logo and state label only while refreshing.
 */
#include "app/controls/RyRefresh.h"

#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace app {

namespace ui = platform::ui;

namespace {
constexpr double kHeight = 60;
const ui::Color kLightGray = ui::Color::gray(2.0 / 3.0);
}  // namespace

RyRefreshAnimation::RyRefreshAnimation(ui::Rect frame) : View(frame) {}

std::shared_ptr<RyRefreshAnimation> RyRefreshAnimation::initWithFrame(ui::Rect frame,
                                                                      std::shared_ptr<const ui::Image> grayImage,
                                                                      std::shared_ptr<const ui::Image> redImage) {
    auto v = std::make_shared<RyRefreshAnimation>(frame);
    v->grayLogoImage_ = std::move(grayImage);
    v->redLogoImage_ = std::move(redImage);
    // Set-up uses the bounds at creation only; resizing the view later does not rebuild the mask
    // or the wave.
    v->setUpAnimation();
    return v;
}

std::shared_ptr<RyRefreshAnimation> RyRefreshAnimation::initWithFrame(ui::Rect frame) {
    return initWithFrame(frame, nullptr, nullptr);
}

void RyRefreshAnimation::setUpAnimation() {
    double w = bounds().width;
    double h = bounds().height;
    auto mask = std::make_shared<ui::Layer>();
    mask->setFrame(bounds());
    waveLayer_ = std::make_shared<ui::ShapeLayer>();
    // Only the fill's opacity matters: it is a mask.
    waveLayer_->setFillColor(ui::Color::rgb(0, 255, 0));
    // The wave layer is as tall as the view, with its top 5 points above the bottom edge; the rise
    // of h + 5 moves that top to y = -10.
    waveLayer_->setFrame({0, h - 5, w, h});
    // For a 50 x 50 logo: waveHeight is 10 and waveWidth is 50.
    waveHeight = h * 0.2;
    waveWidth = w;
    density = 3.0;
    frequency = 1.5;
    phaseShift = -0.25;
    auto gray = std::make_shared<ui::ImageView>(bounds(), grayLogoImage_);
    gray->setName("grayLogo");
    auto red = std::make_shared<ui::ImageView>(bounds(), redLogoImage_);
    red->setName("redLogo");
    addSubview(gray);
    addSubview(red);
    // Weak references only, since the view's subview list keeps the image views alive.
    grayLogo_ = gray;
    redLogo_ = red;
    mask->addSublayer(waveLayer_);
    // The red logo shows only where the mask's content is drawn, and the grey logo shows through
    // everywhere else.
    red->setMaskLayer(mask);
}

void RyRefreshAnimation::setGrayLogoImage(std::shared_ptr<const ui::Image> image) {
    grayLogoImage_ = std::move(image);
    if (auto v = grayLogo()) v->setImage(grayLogoImage_);
}

void RyRefreshAnimation::setRedLogoImage(std::shared_ptr<const ui::Image> image) {
    redLogoImage_ = std::move(image);
    if (auto v = redLogo()) v->setImage(redLogoImage_);
}

bool RyRefreshAnimation::isAnimating() const { return displayLink_ && displayLink_->isRunning(); }

void RyRefreshAnimation::startAnimating() {
    // Restarting drops the previous link, so only one link drives `update` at a time.
    if (displayLink_) displayLink_->invalidate();
    // The link holds this view while it runs.
    auto self = std::static_pointer_cast<RyRefreshAnimation>(shared_from_this());
    displayLink_ = ui::DisplayLink::create([self] { self->update(); });
    displayLink_->addToRunLoop(platform::RunLoop::main());
    double h = bounds().height;
    auto rise = ui::BasicAnimation::animationWithKeyPath("position");
    ui::Point from = waveLayer_->position();
    rise->fromValue = from;
    rise->toValue = {from.x, from.y - h - 5};
    rise->duration = std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(kRiseSeconds));
    rise->repeatCount = ui::BasicAnimation::kRepeatForever;
    // The rise repeats without end and is kept on the layer until `stopAnimating` removes it.
    rise->removedOnCompletion = false;
    waveLayer_->addAnimation(rise, "position");
}

void RyRefreshAnimation::update() {
    // The phase drops by 0.25 per frame, which shifts the sine sideways and makes the wave travel.
    phase += phaseShift;
    waveMid = waveWidth / 2;
    maxAmplitude = waveHeight - 4;
    ui::Path path;
    double lastX = 0;
    if (waveWidth + density > 0) {
        // With width 50 and density 3, x runs 0, 3, ..., 51: 18 points, the last one just past the
        // width.
        for (double x = 0; x < waveWidth + density; x += density) {
            // The bell factor is 0 at both ends and 1 in the middle: at width 50, x = 25 gives
            // amplitude 6 around y = 5, so y ranges from -1 to 11.
            double bell = 1 - std::pow(x / waveMid - 1, 2);
            double y = maxAmplitude * bell * std::sin(2 * M_PI * (x / 50) * frequency + phase) + waveHeight / 2;
            if (x == 0) {
                path.moveTo({x, y});
            } else {
                path.addLineTo({x, y});
            }
            lastX = x;
        }
    }
    double h = bounds().height;
    // The outline closes downwards below the view and back up at x = 0, so the fill covers
    // everything under the wave line.
    path.addLineTo({lastX, h + 15});
    path.addLineTo({0, h + 15});
    path.addLineTo({0, 5.0});
    waveLayer_->setPath(std::move(path));
}

void RyRefreshAnimation::stopAnimating() {
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
    waveLayer_->removeAllAnimations();
    // With an empty shape the mask reveals no red, leaving only the grey logo.
    waveLayer_->setPath({});
}

void RyRefreshHeader::prepare() {
    RefreshHeader::prepare();
    // The control is 60 points tall whatever height the base class set.
    setFrame({frame().x, frame().y, frame().width, kHeight});
    auto label = std::make_shared<ui::Label>(ui::Rect{}, kIdleText);
    label->setName("refreshLabel");
    label->setFont(ui::Font::system(9));
    label->setTextColor(kLightGray);
    addSubview(label);
    label_ = label;
    // This frame is only a placeholder; `placeSubviews` recentres the logo.
    auto logo = RyRefreshAnimation::initWithFrame({100, 100, 50, 50}, ui::Image::named(RyRefreshAnimation::kGrayLogo),
                                                  ui::Image::named(RyRefreshAnimation::kRedLogo));
    addSubview(logo);
    logoView_ = logo;
}

void RyRefreshHeader::placeSubviews() {
    double w = frame().width;
    double h = frame().height;
    if (auto label = label_.lock()) {
        label->setFrame({0, 0, 100, 30});
        // At 320 x 60, the label is centred at (160, 53) and the logo at (160, 22).
        label->setCenter({w / 2, h / 2 + 23});
    }
    if (auto logo = logoView_.lock()) logo->setCenter({w / 2, h / 2 - 8});
}

void RyRefreshHeader::setState(ui::RefreshState state) {
    // A repeated state is ignored, so the wave is not restarted while already refreshing.
    if (state == this->state()) return;
    RefreshHeader::setState(state);
    auto label = label_.lock();
    auto logo = logoView_.lock();
    // If the label or the logo is gone, the state change only reaches the base class.
    if (!label || !logo) return;
    switch (state) {
        case ui::RefreshState::Refreshing:
            label->setText(kRefreshingText);
            logo->startAnimating();
            break;
        case ui::RefreshState::Pulling:
            logo->stopAnimating();
            label->setText(kPullingText);
            break;
        case ui::RefreshState::Idle:
            logo->stopAnimating();
            label->setText(kIdleText);
            break;
        default:
            break;
    }
}

void RyRefreshAutoStateFooter::prepare() {
    RefreshAutoStateFooter::prepare();
    setFrame({frame().x, frame().y, frame().width, kHeight});
    // Idle: neither logo nor state text.
    setFooterHidden(true);
}

std::shared_ptr<RyRefreshAnimation> RyRefreshAutoStateFooter::logoView() {
    // The logo is created lazily; `prepare`'s call to `setFooterHidden` is the first to create it.
    if (auto logo = logoView_.lock()) return logo;
    auto logo = RyRefreshAnimation::initWithFrame({100, 100, 50, 50}, ui::Image::named(RyRefreshAnimation::kGrayLogo),
                                                  ui::Image::named(RyRefreshAnimation::kRedLogo));
    addSubview(logo);
    logoView_ = logo;
    return logo;
}

void RyRefreshAutoStateFooter::placeSubviews() {
    RefreshAutoStateFooter::placeSubviews();
    double w = frame().width;
    double h = frame().height;
    // The state label comes from the base class and may be null, in which case only the logo is
    // placed.
    if (auto& label = stateLabel()) {
        label->setFrame({0, 0, w, 30});
        // At a height of 60, the label centre sits at y = 55, below the logo centred at y = 22.
        label->setCenter({w / 2, h / 2 + 25});
        label->setFont(ui::Font::system(9));
        label->setTextColor(kLightGray);
    }
    logoView()->setCenter({w / 2, h / 2 - 8});
}

void RyRefreshAutoStateFooter::setFooterHidden(bool hidden) {
    logoView()->setHidden(hidden);
    if (auto& label = stateLabel()) label->setHidden(hidden);
}

void RyRefreshAutoStateFooter::setState(ui::RefreshState state) {
    if (state == this->state()) return;
    RefreshAutoStateFooter::setState(state);
    switch (state) {
        case ui::RefreshState::Idle:
        // Both idle and no-more-data stop the wave and hide the logo together with the label.
        case ui::RefreshState::NoMoreData:
            logoView()->stopAnimating();
            setFooterHidden(true);
            break;
        case ui::RefreshState::Refreshing:
            logoView()->startAnimating();
            setFooterHidden(false);
            break;
        default:
            break;
    }
}

}  // namespace app
