/*
 * Implements the shared keyboard behaviour. `setTextView` binds a text field or text view, and key
 * presses reach it through `insert`, backward deletion and `postChange`; each of these does
 * nothing when the bound view is gone or is of another kind. The subclasses disable touches on
 * character keys, so `touchesBegan` finds the key under the touch by its frame and types at once,
 * and `touchesEnded` clears the highlight. On the first placement into a superview, the keyboard
 * walks up from the input to its controller and adds a tap that ends editing, filtered by
 * `gestureRecognizerShouldReceiveTouch`.
 */
#include "app/controls/CustomKeyBoard.h"

#include <typeinfo>

#include "platform/device/DeviceInfo.h"
#include "platform/device/Sounds.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace app {

namespace ui = platform::ui;

namespace {

constexpr char32_t kDottedCircle = 0x25CC;

ui::TextInput* asInput(ui::View* v) {
    // Only text fields and text views count as inputs; any other view gives null, and callers then
    // skip the action.
    if (dynamic_cast<ui::TextField*>(v) || dynamic_cast<ui::TextView*>(v)) return static_cast<ui::TextInput*>(v);
    return nullptr;
}

}  // namespace

CustomKeyBoard::CustomKeyBoard(ui::Rect frame) : View(frame) { setBackgroundColor(ui::Color::rgb(206, 210, 217)); }

ui::Rect CustomKeyBoard::frameForOrientation() {
    using platform::device::DeviceOrientation;
    auto o = platform::device::DeviceInfo::orientation();
    if (o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight) return {0, 0, 480, 162};
    return {0, 0, 320, 216};
}

std::shared_ptr<ui::Button> CustomKeyBoard::makeKey(const ui::Rect& frame, const std::string& name) {
    auto key = std::make_shared<ui::Button>(frame);
    key->setName(name);
    key->setBackgroundColor(ui::Color::white());
    key->setTitleColor(ui::Color::black());
    addSubview(key);
    return key;
}

void CustomKeyBoard::setTextView(const std::shared_ptr<ui::View>& input) {
    // The keyboard hands itself to the input as a shared pointer while keeping only a weak one
    // back, so the input owns the keyboard.
    if (auto* in = asInput(input.get())) in->setInputView(shared_from_this());
    textView_ = input;
}

void CustomKeyBoard::loadCharactersWithArray(const std::vector<std::string>& titles) {
    // Stops at the shorter list: with 26 keys and 11 titles, keys 12 to 26 keep their old titles.
    for (std::size_t i = 0; i < characterKeys_.size() && i < titles.size(); ++i) {
        auto& key = characterKeys_[i];
        key->setTitle(titles[i]);
        key->setCornerRadius(3);
        key->setTitleFont(ui::Font::boldSystem(22));
    }
}

void CustomKeyBoard::insert(const std::string& text) {
    auto input = textView();
    if (auto* in = asInput(input.get())) in->insertFromInputView(text);
}

void CustomKeyBoard::postChange() {
    auto input = textView();
    if (auto* in = asInput(input.get())) in->postTextDidChange();
}

std::string CustomKeyBoard::keyText(const ui::Button& key) {
    auto cps = ui::codePoints(key.titleForState(ui::ControlStateNormal));
    // At most one circle is dropped, the leading one taking precedence, so a title of a circle
    // plus a combining mark types only the mark.
    if (!cps.empty() && cps.front() == kDottedCircle) {
        cps.erase(cps.begin());
    } else if (!cps.empty() && cps.back() == kDottedCircle) {
        cps.pop_back();
    }
    return ui::toUtf8(cps);
}

void CustomKeyBoard::characterPressed(ui::Button& key) {
    insert(keyText(key));
    postChange();
}

void CustomKeyBoard::deletePressed(ui::Control&) {
    platform::device::Sounds::playInputClick();
    auto input = textView();
    if (auto* in = asInput(input.get())) in->deleteBackwardFromInputView();
    postChange();
}

void CustomKeyBoard::returnPressed(ui::Control&) {
    platform::device::Sounds::playInputClick();
    // Done ends editing first and still posts a text-change notification afterwards.
    remove();
    postChange();
}

// This calls the virtual `remove`, so a subclass's override also handles the dismissing tap.
void CustomKeyBoard::remove(ui::GestureRecognizer&) { remove(); }

void CustomKeyBoard::remove() {
    auto input = textView();
    auto* in = asInput(input.get());
    // Resigning only happens if the input is first responder, so a tap while nothing is being
    // edited has no effect.
    if (in && in->isFirstResponder()) in->resignFirstResponder();
}

std::shared_ptr<ui::ViewController> CustomKeyBoard::getParent() const {
    auto input = textView();
    // The walk starts above the input itself, so a controller whose root view is the input is not
    // found.
    for (auto v = input ? input->superview() : nullptr; v; v = v->superview()) {
        if (auto vc = v->viewController()) return vc;
    }
    return nullptr;
}

std::shared_ptr<ui::GestureRecognizer> CustomKeyBoard::makeDismissTap() {
    auto self = std::static_pointer_cast<CustomKeyBoard>(shared_from_this());
    auto g = ui::GestureRecognizer::tap<CustomKeyBoard>(self, &CustomKeyBoard::remove);
    g->setDelegate(self);
    return g;
}

void CustomKeyBoard::setSuperViewClickRemove() {
    auto parent = getParent();
    // Without a controller no tap is made and `tap_` stays null, so the next superview move tries
    // again.
    if (!parent) return;
    auto& v = parent->view();
    v->setUserInteractionEnabled(true);
    tap_ = makeDismissTap();
    v->addGestureRecognizer(tap_);
}

void CustomKeyBoard::didMoveToSuperview() {
    if (superview() && !tap_) setSuperViewClickRemove();
}

bool CustomKeyBoard::touchesBegan(ui::Point location) {
    for (auto& key : characterKeys_) {
        key->setBackgroundColor(ui::Color::white());
        // Every key loses any subview after its first on each touch, not only the key that was
        // touched.
        if (key->subviews().size() > 1) key->subviews()[1]->removeFromSuperview();
        // Each key whose frame holds the touch point is highlighted and types its text.
        if (key->frame().contains(location)) {
            key->setBackgroundColor(keyColor());
            characterPressed(*key);
        }
    }
    // The keyboard always claims the touch, including touches that land between keys.
    return true;
}

void CustomKeyBoard::touchesEnded(ui::Point) {
    for (auto& key : characterKeys_) key->setBackgroundColor(ui::Color::white());
}

bool CustomKeyBoard::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::View& touched) {
    const std::type_info& type = typeid(touched);
    // The `typeid` comparison matches the exact dynamic class, so subclasses of these views still
    // let the tap through.
    return type != typeid(ui::NavigationBar) && type != typeid(ui::Button) && type != typeid(ui::TextField);
}

}  // namespace app
