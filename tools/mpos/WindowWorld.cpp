/*
 * Emulates what a person at the simulated window does with function keys: which audio reader is at
 * hand, whether it sits in the simulated jack, and what the simulated camera sees. The constructor
 * reads the kept jack state. start() writes a generated photo and a payer's QR code as documents,
 * fills the address book, installs the jack as the audio back-end and plugs the reader in. key()
 * handles F2 to F6, saving the jack state after each jack change, and returns false for any other
 * key so the caller can report it. A polling timer puts the photo back in front of the camera once
 * a scanner stops; the destructor cancels it and unplugs the jack.
 */
#include "WindowWorld.h"

#include <chrono>

#include "DemoWalk.h"
#include "platform/audio/AudioBackend.h"
#include "platform/device/Camera.h"
#include "platform/device/Contacts.h"
#include "platform/device/QrCodeImage.h"
#include "platform/image/Jpeg.h"
#include "platform/image/Png.h"
#include "platform/store/AtomicFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScanViewController.h"
#include "platform/ui/Window.h"

namespace mpos {
namespace {

using platform::device::Camera;

// Where the jack's state is kept, beside the application's own folders.
constexpr const char* kJackFile = "emulated-jack.json";
// A customer's payment code, as a wallet shows it; the simulated platform takes any.
constexpr const char* kPayerCode = "285566778899001122";

// The scanner the person sees, from the window's root through presentations and containers.
std::shared_ptr<platform::ui::ScanViewController> scannerShown() {
    auto window = platform::ui::Application::shared().keyWindow();
    std::shared_ptr<platform::ui::ScanViewController> scanner;
    // Each match overwrites `scanner`, so when several are on the chain the one furthest from the
    // root is returned; with no key window the result is null.
    for (auto vc = window ? window->rootViewController() : nullptr; vc;) {
        if (auto scan = std::dynamic_pointer_cast<platform::ui::ScanViewController>(vc)) scanner = scan;
        if (auto presented = vc->presentedViewController())
            vc = presented;
        else
            vc = vc->contentViewController();
    }
    return scanner;
}

const char* nameOf(WindowWorld::AudioReader reader) {
    return reader == WindowWorld::AudioReader::mx ? "MX-series reader" : "Itavo audio reader";
}

}  // namespace

WindowWorld::WindowWorld(std::ostream& out, std::filesystem::path settingsFolder)
    : out_(out), file_(std::move(settingsFolder) / kJackFile), jack_(platform::audio::SimulatedJack::shared()) {
    // When no object is read, the defaults stand (Itavo, in the jack); only a "reader" of "mx"
    // picks the MX reader, and a non-boolean "inJack" is ignored.
    if (auto kept = platform::store::readJsonObject(file_)) {
        if (auto reader = kept->find("reader"); reader != kept->end() && *reader == "mx") atHand_ = AudioReader::mx;
        if (auto in = kept->find("inJack"); in != kept->end() && in->is_boolean()) inJack_ = in->get<bool>();
    }
}

WindowWorld::~WindowWorld() {
    // The watch's callback captures `this`, so it is invalidated here rather than left to fire
    // after destruction.
    if (codeWatch_) codeWatch_->invalidate();
    jack_->unplug();
}

void WindowWorld::start() {
    // The camera sees a plain photo (a face-coloured oval on a pale ground), so the screens that
    // take one (head photo, identity, goods) can be walked to their end.
    auto photo = twoColourPicture(400, 560,
                                  [](int x, int y) {
                                      // An ellipse centred at (200, 260) with radii 120 and 170:
                                      // pixel (200, 90) gives dy = -1, a sum of 1, not below 1, so
                                      // it takes the ground colour.
                                      double dx = (x - 200) / 120.0, dy = (y - 260) / 170.0;
                                      return dx * dx + dy * dy < 1;
                                  },
                                  {235, 190, 160}, {210, 225, 240});
    // Only the file paths are kept; the camera is fed them by path, here and on each F6.
    photo_ = writeDocument("camera-photo.jpg", platform::image::encodeJPEG(photo, 0.9)).string();
    payerCode_ =
        writeDocument("payer-code.png", platform::image::encodePNG(platform::device::qrCodeImage(kPayerCode, 8)))
            .string();
    Camera::feedImageFiles({photo_});
    // The address book holds a few people with mobile numbers, for the top-ups' 通讯录.
    platform::device::Contacts::setPeople({{"同事", {"+86 139-0013-9000"}},
                                           {"家里", {"137-0013-7000"}},
                                           {"邻居", {"13600136000"}},
                                           {"朋友", {"13500135000"}},
                                           {"老师", {"13300133000"}}});

    platform::audio::installBackend(jack_);
    // Plugged before the message below, so the message describes the jack as it now is.
    if (inJack_) plug();
    out_ << "the emulated " << nameOf(atHand_) << " is "
         << (inJack_ ? "in the simulated jack" : "at hand, out of the jack") << "\nkeys: " << kJackKey
         << " the reader into the jack or out, " << kSwapReaderKey << " the Itavo or the MX-series reader, "
         << kSwipeKey << " a card swiped on the MX-series reader, " << kChipKey << " a chip card inserted into it, "
         << kPayerCodeKey << " a payer's code held up to the open scanner\n";
}

// Each reader is made once and reused, so swapping back and forth keeps the same emulated device.
std::shared_ptr<platform::audio::JackDevice> WindowWorld::device(AudioReader reader) {
    if (reader == AudioReader::itavo) {
        if (!itavo_) itavo_ = makeAudioIcReader();
        return itavo_;
    }
    if (!mx_) mx_ = std::make_unique<NolvarAudioReader>();
    return mx_->audio;
}

void WindowWorld::plug() {
    jack_->plug(device(atHand_));
    inJack_ = true;
}

void WindowWorld::keep() const {
    // The same "mx" and "itavo" spellings the constructor reads back.
    nlohmann::ordered_json kept = {{"reader", atHand_ == AudioReader::mx ? "mx" : "itavo"}, {"inJack", inJack_}};
    // A failed save is only reported; the run goes on with the state held in memory.
    if (!platform::store::writeFileAtomically(file_, kept.dump(), 0644, platform::store::Durability::fileSystem))
        out_ << "the jack's state could not be kept in " << file_.string() << std::endl;
}

bool WindowWorld::key(const std::string& name) {
    if (name == kJackKey) {
        // Decides by what the jack actually holds, not by inJack_.
        if (jack_->device()) {
            jack_->unplug();
            inJack_ = false;
            out_ << kJackKey << ": the emulated " << nameOf(atHand_) << " is out of the jack" << std::endl;
        } else {
            plug();
            out_ << kJackKey << ": the emulated " << nameOf(atHand_) << " is in the jack" << std::endl;
        }
        keep();
    } else if (name == kSwapReaderKey) {
        // The other reader takes the place of this one: in the jack if this one was in it.
        const AudioReader before = atHand_;
        atHand_ = atHand_ == AudioReader::mx ? AudioReader::itavo : AudioReader::mx;
        if (jack_->device()) {
            plug();
            out_ << kSwapReaderKey << ": the emulated " << nameOf(atHand_) << " is in the jack in place of the "
                 << nameOf(before) << std::endl;
        } else {
            out_ << kSwapReaderKey << ": the emulated " << nameOf(atHand_) << " is at hand (" << kJackKey
                 << " puts it into the jack)" << std::endl;
        }
        keep();
    } else if (name == kSwipeKey || name == kChipKey) {
        const bool swipe = name == kSwipeKey;
        // Both refusals still return true: the key is taken, it just has no effect.
        if (!inJack_ || atHand_ != AudioReader::mx) {
            out_ << name << ": the MX-series reader is not in the jack" << std::endl;
            return true;
        }
        // swipe and insert report false when the reader is not waiting for a card.
        if (!(swipe ? mx_->va11->swipe(nolvarSwipedCard()) : mx_->va11->insert(nolvarChipCard()))) {
            out_ << name << ": the MX-series reader is not waiting for a card" << std::endl;
            return true;
        }
        out_ << name << (swipe ? ": a card is swiped on" : ": a chip card is inserted into") << " the MX-series reader"
             << std::endl;
    } else if (name == kPayerCodeKey) {
        holdUpPayerCode();
    } else {
        return false;
    }
    return true;
}

void WindowWorld::holdUpPayerCode() {
    auto scanner = scannerShown();
    // A scanner that is shown but not scanning counts as none open.
    if (!scanner || !scanner->isScanning()) {
        out_ << kPayerCodeKey << ": no scanner is open" << std::endl;
        return;
    }
    Camera::feedImageFiles({payerCode_});
    out_ << kPayerCodeKey << ": a payer's code is held up to the camera" << std::endl;
    // Once the scanner has stopped the code is taken away, and the camera sees the photo again.
    if (codeWatch_) codeWatch_->invalidate();
    // Held weakly so the watch does not keep a dismissed scanner alive; a scanner already gone
    // counts as stopped.
    std::weak_ptr<platform::ui::ScanViewController> weak = scanner;
    // Checked every 200 ms until scanning ends, when the photo returns and the timer invalidates
    // itself.
    codeWatch_ = platform::Timer::scheduled(std::chrono::milliseconds(200), true, [this, weak](platform::Timer& timer) {
        if (auto scanning = weak.lock(); scanning && scanning->isScanning()) return;
        Camera::feedImageFiles({photo_});
        timer.invalidate();
    });
}

}  // namespace mpos
