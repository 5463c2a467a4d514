/*
 * Three reusable controls. ROllLabel::rollLabelTitle measures the title and caps its height at 40
 * to get the scroll content size, then puts a centred label inside. XYSwitch keeps its flag and
 * its background image in step through setOn, and setUp resets it to off and registers the tap
 * once. PLWTextView draws its placeholder lazily: setPlaceholder and size changes mark it dirty,
 * layoutSubviews runs drawRect once per mark, and the text-change observer flips the alpha of the
 * label it finds by tag.
 */
#include "app/controls/SmallControls.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextMetrics.h"

namespace app {

namespace ui = platform::ui;

ROllLabel::ROllLabel(ui::Rect frame, ui::Size contentSize) : ScrollView(frame) {
    setContentSize(contentSize);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setBackgroundColor(ui::Color::clear());
}

void ROllLabel::rollLabelTitle(const std::string& title, const ui::Color& color, const ui::Color& backgroundColor,
                               const ui::Font& font, const std::shared_ptr<ui::View>& superView, ui::Rect fram) {
    if (!superView) return;
    // A missing title measures nothing.
    ui::Size size = title.empty() ? ui::Size{} : ui::TextMetrics::measure(title, font, 10000);
    // Only the height is capped: a title measuring 600 x 55 gives content of 600 x 40, so it
    // scrolls sideways inside a narrower frame.
    size.height = std::min(size.height, 40.0);
    auto scroll = std::make_shared<ROllLabel>(fram, size);
    scroll->setName("rollLabel");
    const ui::Rect& s = superView->frame();
    // The label takes the superview's size, not the content size or `fram`, so the title is
    // centred across the superview's width.
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, s.width, s.height}, title);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(backgroundColor);
    label->setTextAlignment(ui::TextAlignment::Center);
    scroll->addSubview(label);
    superView->addSubview(scroll);
}

XYSwitch::XYSwitch(ui::Rect frame) : Button(frame) {}

std::shared_ptr<XYSwitch> XYSwitch::initWithFrame(ui::Rect frame) {
    auto s = std::make_shared<XYSwitch>(frame);
    s->setUp();
    return s;
}

std::shared_ptr<XYSwitch> XYSwitch::initWithFrame(ui::Rect frame, std::shared_ptr<const ui::Image> onImage,
                                                  std::shared_ptr<const ui::Image> offImage) {
    auto s = std::make_shared<XYSwitch>(frame);
    s->onImage_ = std::move(onImage);
    s->offImage_ = std::move(offImage);
    s->setUp();
    return s;
}

void XYSwitch::setOnImage(std::shared_ptr<const ui::Image> onImage, std::shared_ptr<const ui::Image> offImage) {
    offImage_ = std::move(offImage);
    onImage_ = std::move(onImage);
    setUp();
}

void XYSwitch::setOn(bool on, bool) {
    on_ = on;
    setBackgroundImage(on ? onImage_ : offImage_, ui::ControlStateNormal);
}

void XYSwitch::setUp() {
    setOn(false);
    // One registration of the tap, however often setUp runs.
    if (!clickAction_) {
        // shared_from_this needs an existing owner, so setUp runs after make_shared in the
        // factories and not in the constructor. The action holds only a weak pointer, so it never
        // keeps the switch alive, and it does nothing once the switch is gone.
        std::weak_ptr<XYSwitch> weak = std::static_pointer_cast<XYSwitch>(shared_from_this());
        clickAction_ = addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control& c) {
            if (auto me = weak.lock()) me->didClickButton(c);
        });
    }
}

void XYSwitch::didClickButton(ui::Control&) {
    // Toggling first means ValueChanged listeners read the new state from on().
    setOn(!on_);
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

PLWTextView::PLWTextView(ui::Rect frame) : TextView(frame) {
    setCornerRadius(4);
    setBorder(0.5, ui::Color::rgb(227, 224, 216));
    setEditable(true);
}

std::shared_ptr<PLWTextView> PLWTextView::initWithFrame(ui::Rect frame) {
    auto v = std::make_shared<PLWTextView>(frame);
    // The observer holds a weak pointer. The handler ignores which text view posted and re-checks
    // this view's own text.
    std::weak_ptr<PLWTextView> weak = v;
    v->changes_ = platform::events::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, [weak](const platform::events::Notification& n) {
            if (auto me = weak.lock()) me->textChanged(n);
        });
    return v;
}

void PLWTextView::setPlaceholder(const std::string& placeholder) {
    if (placeholder == placeholder_) return;
    placeholder_ = placeholder;
    // Dropping the label makes drawRect build a fresh one. An empty placeholder leaves no label at
    // all.
    if (placeHolderLabel_) placeHolderLabel_->removeFromSuperview();
    placeHolderLabel_.reset();
    setNeedsDisplay();
}

void PLWTextView::textChanged(const platform::events::Notification&) {
    if (placeholder_.empty()) return;
    // The label is found by kPlaceholderTag among the subviews. Before the first drawing there is
    // none, so nothing changes.
    if (auto label = viewWithTag(kPlaceholderTag)) label->setAlpha(text().empty() ? 1 : 0);
}

void PLWTextView::layoutSubviews() {
    TextView::layoutSubviews();
    // needsDisplay_ starts true, so the first layout draws. Later layouts draw only after
    // setNeedsDisplay or a size change.
    if (!needsDisplay_) return;
    needsDisplay_ = false;
    drawRect();
}

void PLWTextView::drawRect() {
    if (!placeholder_.empty()) {
        if (!placeHolderLabel_) {
            // The label is inset 8 on each side: bounds 300 wide give a label 284 wide, and
            // sizeToFit then sets its height.
            placeHolderLabel_ = std::make_shared<ui::Label>(ui::Rect{8, 8, bounds().width - 16, 0});
            placeHolderLabel_->setName("placeHolderLabel");
            placeHolderLabel_->setNumberOfLines(0);
            placeHolderLabel_->setFont(font());
            placeHolderLabel_->setBackgroundColor(ui::Color::clear());
            placeHolderLabel_->setTextColor(placeholderColor_);
            placeHolderLabel_->setAlpha(0);
            placeHolderLabel_->setTag(kPlaceholderTag);
            addSubview(placeHolderLabel_);
        }
        placeHolderLabel_->setText(placeholder_);
        placeHolderLabel_->sizeToFit(bounds().width - 16);
        sendSubviewToBack(*placeHolderLabel_);
    }
    if (text().empty() && !placeholder_.empty()) {
        if (auto label = viewWithTag(kPlaceholderTag)) label->setAlpha(1);
    }
}

}  // namespace app
