// The one reader manager. It watches the headset jack, identifies a plugged reader by trying
// the allowed kinds one after another (each kind's adapter sends its identification request),
// keeps the current adapter, remembers the last kind in "defDeviceType", shows the searching
// HUD while it identifies, and is how the checkout and the balance enquiry start a card read.
//
// The manager belongs to the main loop: its state changes only there. Route changes arrive
// there; reports from adapters, which come on the reader session's threads, and calls from
// other threads are posted there. Each adapter reports through a link of its own, so once an
// adapter is dropped or replaced (and detached from its reader session) nothing it still
// hears reaches the manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSession.h"
#include "platform/core/Clock.h"
#include "platform/events/NotificationCenter.h"
#include "readers/PosAdapters.h"
#include "readers/PosResponse.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class ProgressHUD;
class View;
}  // namespace platform::ui

namespace readers {

class PosManager final : public PosResponse, public std::enable_shared_from_this<PosManager> {
  public:
    static constexpr const char* kDefDeviceTypeKey = "defDeviceType";
    static constexpr const char* kDeviceTypeKey = "deviceType";
    static constexpr const char* kCloseHUD = "closeHUD";
    static constexpr const char* kPipiNo = "pipiNo";
    static constexpr const char* kNoMatchingReader = "未搜索到匹配的蓝牙";
    static constexpr const char* kSearchingText = "正在搜索读卡器...";
    static constexpr const char* kIdentificationFailed = "识别失败，请重新插入。";
    // The searching HUD and the timer that ends an unfinished identification.
    static constexpr platform::Duration kPlugTime = std::chrono::seconds(20);
    // The pause before an identification request, so the reader settles after the switch.
    static constexpr platform::Duration kProbeDelay = std::chrono::milliseconds(600);
    static constexpr platform::Duration kToastTime = std::chrono::milliseconds(2000);
    // The serial-number prefix of the Itavo BLE readers ("SerialNumber" of the bound reader).
    static constexpr const char* kItavoSerialPrefix = "KT";

    // The allowed-kinds text of the session record (0/1 digits), or none.
    using KindsSource = std::function<std::optional<std::string>()>;

    // The shared manager (every adapter of this build; no allowed kinds until a source is set).
    static std::shared_ptr<PosManager> getInstance();
    // A manager of its own (tests).
    static std::shared_ptr<PosManager> create(PosAdapters adapters, KindsSource kinds);
    // The manager the screens start reads on: getInstance() until another is installed (tests
    // install their own; none puts getInstance() back). Any thread.
    static std::shared_ptr<PosManager> current();
    static void setCurrent(std::shared_ptr<PosManager> manager);
    ~PosManager() override;

    void setAdapters(PosAdapters adapters);
    PosAdapters adapters() const;
    void setAllowedKindsSource(KindsSource kinds);

    // Starts watching the audio route and records whether a reader is in the jack now; such a
    // reader is identified as a plugged one, after the next getDevice.
    void posNotification();
    // Takes the allowed kinds and tries the first one (the remembered kind, else the lowest
    // allowed; a plug tries the audio kinds before the BLE kind; the BLE kind is passed over
    // when the bound reader is not an Itavo one; a search with no plug passes over the audio
    // kinds while the jack is empty). While a reader found in the jack by
    // posNotification waits for its identification, it only starts that identification, after
    // the calling task (which reads the allowed kinds as a plug does).
    void getDevice(const std::optional<std::string>& kinds);
    // Sets up the adapter of an accepted kind.
    void initDeviceWithType(int kind);
    // Starts a card read on the current adapter; its records go to `delegate`. `amountFen` is
    // the order's amount (0 for a balance enquiry), handed to the adapter with the read.
    // While a reader is being identified, or when none is set up but one is in the jack (its
    // identification is started then), the read waits and starts on the reader identified;
    // `delegate` hears -1 when none is, and at once when there is no reader to read on. Only
    // the last screen's read waits: an earlier one of another screen hears -1.
    void cswipecardTransLogNo(const std::string& transLogNo, const std::string& orderId,
                              std::shared_ptr<PosResponse> delegate,
                              std::optional<std::int64_t> amountFen = std::nullopt);
    // A reader is plugged in or set up.
    bool getPluggedType() const { return pluggedType_.load(); }
    // Whether a card read has a reader to go to: one set up, one being identified, or one in
    // the jack that the allowed kinds let identify. Main thread.
    bool canRead();
    // The printer reader's flag: receipts may be printed on it.
    bool getBigType() const { return posBigType_.load(); }
    // The BLE link was closed.
    void ResetBlue();
    // The merchant bound or chose another reader ("SerialNumber" changed): a BLE search under
    // way for the reader bound before, or the open of the link to it, ends at once, as a search
    // that found nothing (start-up's search goes on to the next kind, a screen's reader fails
    // as its search would); the link is never announced. A link that is up stays. Any thread.
    void boundReaderChanged();
    // The current adapter (the screens ask it `hasHeadset` and `stop`).
    std::shared_ptr<Pos> pos() const;
    // The route-change handler: reason 1 plugs, 2 unplugs, others are ignored.
    void outputDevice(platform::audio::RouteChangeReason reason);
    void onGetKsnCompleted(const std::string& ksn);

    // PosResponse. A card record goes on to the current adapter's delegate; a kind is an
    // identification result of the current adapter.
    void posResponseDataWithCardInfoModel(std::shared_ptr<CardInfoModel> model) override;
    void onDeviceKind(int kind) override;
    void onDevicePlugged() override;
    void onDeviceUnPlugged() override;

    // State (any thread).
    int deviceType() const { return deviceType_.load(); }
    int device() const { return device_.load(); }
    bool isPlugged() const { return isPlugged_.load(); }
    bool MBPType() const { return MBPType_.load(); }
    // The view that hosts the searching HUD (main thread).
    std::shared_ptr<platform::ui::View> hudView() const { return v_; }

  private:
    class AdapterLink;

    PosManager(PosAdapters adapters, KindsSource kinds);
    void onMain(std::function<void()> work);
    std::string allowedKindsText() const;
    std::shared_ptr<Pos> createAdapter(const PosKind& kind, std::uint64_t& generation);
    void replaceAdapter(std::shared_ptr<Pos> adapter, std::uint64_t generation, int kind = 0);
    // Lets go of the current adapter, and of its own link, before an adapter is made to replace it.
    void letGoOfReplaced();
    bool isCurrent(std::uint64_t generation) const { return generation != 0 && generation == current_.load(); }
    void deviceKindFrom(std::uint64_t generation, int kind);
    void relayFrom(std::uint64_t generation, std::shared_ptr<CardInfoModel> model);
    void relay(std::shared_ptr<CardInfoModel> model);

    void handleDeviceKind(int kind);
    // Asks the audio reader session whether a reader is in the jack (main loop).
    bool readerInJack();
    void armCloseTimer();
    // The bound BLE reader's link opened, or did not, while a reader is being identified.
    void bluetoothLinkOpened();
    void bluetoothLinkFailed();
    // The BLE adapter an identification is trying, unless a screen reads on it.
    std::shared_ptr<Pos> identifyingBluetoothAdapter() const;
    struct Read {
        std::string transLogNo;
        std::string orderId;
        std::shared_ptr<PosResponse> delegate;
        std::optional<std::int64_t> amountFen;
    };
    // The identification of the reader: one at a time, and every step of it checks that it is
    // still the one under way.
    struct Identification {
        enum class Phase {
            idle,           // nothing identified or being identified
            readerAtStart,  // a reader found in the jack at start-up waits for the allowed kinds
            searching,      // kinds tried with no plug (start-up's search for the bound BLE reader)
            plug,           // kinds tried for the reader plugged into the jack
            identified,     // the adapter of an accepted kind, or the one a screen asked for
        };
        Phase phase = Phase::idle;
        int trial = 0;               // the kind under trial (searching, plug)
        bool plugScheduled = false;  // readerAtStart: its plug is posted
        std::uint64_t round = 0;     // counts phases: work posted for an earlier one is void
        // A read waiting for the reader being identified; it starts once the reader has
        // settled, and only the last screen's read waits.
        std::optional<Read> heldRead;

        bool identifying() const { return phase == Phase::searching || phase == Phase::plug; }
    };
    using Phase = Identification::Phase;

    void startRead(const Read& read);
    // The identification moves on to `phase`; what an earlier phase posted is void from now.
    void enter(Phase phase);
    // A read waits for the reader being identified. The one place a new read ends the read
    // that waited: another screen's hears -1, the same screen's is simply replaced.
    void holdRead(Read read);
    // The held read starts on the reader just identified, once it has settled.
    void startHeldRead();
    // The held read ends without a card: -1, or the reader's unplug.
    void endHeldRead(bool unplugged);
    // Whether the reader the merchant bound is an Itavo BLE reader ("KT…").
    static bool boundReaderIsItavo();
    void plugged();
    void unplugged();
    void pluggedInitDevice();
    void getDeviceKind();
    void getDevice();
    void switchDevice(int kind);
    void setUpAdapter(int kind);
    void MBPclose();
    void setDefDeviceType(int kind);
    void identificationFailed();
    void hideHUD();

    mutable std::mutex mutex_;  // adapters_, kinds_, pos_
    PosAdapters adapters_;
    KindsSource kinds_;
    std::shared_ptr<Pos> pos_;
    std::atomic<std::uint64_t> current_{0};  // the link generation of `pos_` (0: none)
    std::uint64_t nextGeneration_ = 1;       // main loop
    std::uint64_t setUps_ = 0;               // main loop: initDeviceWithType's set-ups begun

    std::atomic<int> deviceType_{0};
    std::atomic<int> device_{0};
    std::atomic<bool> isPlugged_{false};
    std::atomic<bool> pluggedType_{false};
    std::atomic<bool> posBigType_{false};
    std::atomic<bool> MBPType_{false};

    // Main loop only.
    Identification id_;
    int currentKind_ = 0;  // the kind of `pos_` (0: none)
    // Counts plugs and unplugs handled: what a plug posted for its turn is void once it changed.
    std::uint64_t plugs_ = 0;
    platform::events::ObserverToken linkOpenToken_, linkFailedToken_;
    std::shared_ptr<platform::ui::View> v_;
    std::shared_ptr<platform::Timer> time_;
    std::weak_ptr<platform::ui::ProgressHUD> searchingHud_;  // shown with the close timer
    platform::audio::AudioSession::ListenerToken routeToken_ = 0;
};

}  // namespace readers
