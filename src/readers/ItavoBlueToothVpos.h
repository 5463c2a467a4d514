// The adapter of the Itavo BLE reader (kind 2). Created, it searches for the merchant's bound
// reader (the advertised name equal to the "SerialNumber" default) for up to 15 s, opens the
// link to it and announces the open link with "startswipe"; the screen then starts the read
// (02 A0 over BLE) through the reader manager, and the card data come back as the audio IC
// adapter builds them, with the plain card number. A search that finds nothing reports the
// kind −1; a link that does not open posts "closeHUD" without user info. "closeBluetooth"
// closes the link once. The audio reader session is set up beside it (communication mode 1)
// as the audio adapters do, and its reports are handled alike.
//
// The search is for the reader bound when it began: a result links only when its advertised
// name is that serial and the serial is an Itavo reader's ("KT…"); another family's reader of
// that name, or any reader once another one is bound, is never linked. A change of the bound
// reader ends the search under way as one that found nothing, at once when the reader manager
// is told of it, else at the next result. So does a change while the link to the reader found
// is being opened: the open is given up (at once when the manager is told, else when the
// attempt under way ends), a link that came up is closed, and the adapter posts neither
// "startswipe" nor the failed open's "closeHUD". A link announced before the change stays.
//
// Search results arrive on the main thread. The link is opened on a worker of its own (the
// open holds its thread until the link is up or given up, up to three attempts of 16 s), and
// its outcome is posted from there; the BLE session reports the rest on its own threads, and
// those notices are posted there. Observers move their view and manager work to the main
// thread. Both sessions hold the adapter weakly: whoever keeps the adapter (the reader
// manager) keeps it listening. Detached, it leaves both sessions' listener slots and stops
// observing "closeBluetooth"; an open it asked for is given up (dropped while it waits for its
// turn, ended at once while under way), posts nothing, and a link it brought up is closed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/NotificationCenter.h"
#include "readers/ItavoAudioPos.h"
#include "sdk/itavo/CommunicationCallBack.h"

namespace itavo {
class ItavoCommunicationManagerBase;
}

namespace readers {

class ItavoBlueToothVpos : public ItavoAudioPos,
                           public itavo::CommunicationCallBack,
                           public itavo::DeviceSearchListener {
  public:
    static constexpr const char* kSerialNumberKey = "SerialNumber";
    static constexpr const char* kStartSwipe = "startswipe";
    static constexpr const char* kCloseHUD = "closeHUD";
    static constexpr const char* kCloseBluetooth = "closeBluetooth";
    static constexpr long kSearchTimeoutMs = 15000;
    static constexpr long kOpenTimeoutMs = 15000;
    static constexpr int kOwnReaderKind = 6;  // this application's reader variant
    static constexpr unsigned kLinkSound = 1313;

    struct Options {
        // The BLE session; none: the process's one session.
        std::shared_ptr<itavo::ItavoCommunicationManagerBase> session;
        // Told when "closeBluetooth" closed the link; none: the shared reader manager's ResetBlue.
        std::function<void()> resetBlue;
    };

    // Created through here only: both sessions need the shared adapter. Starts the search.
    static std::shared_ptr<ItavoBlueToothVpos> create(std::shared_ptr<PosResponse> delegate, Options options = {});

    // Starts the read on the BLE session; always true.
    bool readcard(int mode, const PosStartData& data) override;
    // Not this reader's test: always false.
    bool hasHeadset() override { return Pos::hasHeadset(); }
    bool readerInJack() override { return Pos::hasHeadset(); }
    void detach() override;

    // "closeBluetooth": closes the link, tells the reader manager and stops observing.
    void closeBlue();
    // Closes the link this adapter's search opened, when it is still open; the reader
    // manager is not told (it asks for this itself).
    void closeOwnLink() override;
    // Ends the search, or gives up the open of the link, under way when the bound reader is no
    // longer the one it is for.
    void boundReaderChanged() override;
    // Whether this adapter's search runs (neither found its reader nor ended).
    bool searching() const;
    // An Itavo BLE reader's serial number ("KT…").
    static bool isItavoSerial(const std::string& serial);
    itavo::ItavoCommunicationManagerBase* cmManager() const { return cmManager_.get(); }
    // The search results that were the bound reader (at most one).
    std::vector<std::map<std::string, std::string>> arrBTDevice() const;
    // An identification answer: reports the kind it names (if any) and answers true.
    bool deviceFindWith(const itavo::SwiperResult& res);

    // DeviceSearchListener
    void discoverOneDevice(const std::shared_ptr<platform::ble::Peripheral>&) override {}
    void discoverComplete() override;
    void discoverBLeDevice(const std::map<std::string, std::string>& device) override;

    // Reports both sessions share.
    void onTimeout() override;
    void onError(int code, const std::string& message) override;
    void onDeviceKind(int kind) override;
    void onGetKsnAndVersionCompleted(const std::vector<std::string>& ksnAndVersion) override;
    void onDecodeCompleted(const std::string& formatID, const std::string& ksn, const std::string& encTracks,
                           int track1Length, int track2Length, int track3Length, const std::string& randomNumber,
                           const std::string& cardNumber, const std::string& pan, const std::string& expiryDate,
                           const std::string& cardHolderName, const std::string& mac, const std::string& qtPlayReadBuf,
                           int cardType, const std::string& cardserial, const std::string& emvDataInfo,
                           const std::string& cvmData) override;
    void dataArrive(itavo::SwiperResult* result, int status) override;
    void onWaitingForCardSwipe() override;
    void EmvOperationWaitiing() override {}
    void onGetKsnCompleted(const std::string&) override {}
    void onLoadParam(const std::string&) override {}
    void onICResponse(int, const std::string&, const std::string&) override {}
    bool didfinishICUpdate() override { return false; }
    // CommunicationCallBack: the link was closed; the audio session goes back to mode 0.
    void closeOk() override;

  private:
    ItavoBlueToothVpos(std::shared_ptr<PosResponse> delegate, Options options);
    std::shared_ptr<ItavoBlueToothVpos> self();
    void initIRonSDK();
    void initBlueTooth();
    void post(const char* name, nlohmann::ordered_json userInfo = nullptr);
    // Opens the link to the bound reader on the link worker; the outcome is told from there.
    void openLink(const std::string& identifier);
    enum class OpenedLink {
        kept,      // the open's outcome is this adapter's to tell, and an open link is its own
        letGo,     // the adapter was let go of meanwhile
        notBound,  // the reader it was for is no longer the bound one
    };
    // On the link worker, as an open ends. When the outcome is not kept, a link that came up
    // is the caller's to close.
    OpenedLink keepOpenedLink(int opened);
    // On the link worker: "startswipe" for an open link, "closeHUD" for one that did not open.
    void linkOpenEnded(int opened);
    // On the link worker, for an open whose reader is no longer the bound one (its link
    // closed): the search ends as one that found nothing (−1), with no notice.
    void endAsFoundNothing();
    // Withdraws this adapter's registration from the BLE session, if it still holds it.
    void leaveSession();
    // The record of a decoded read (none when it holds no track data), with the plain number.
    void reportDecoded(const DecodedRead& read, const std::string& plainNumber);

    // Whether "SerialNumber" still names the reader the search was started for.
    bool searchIsForBoundReader() const;
    // Ends this adapter's search, while it runs, as one that found nothing (discoverComplete).
    void endSearch();
    // Ends the session's search when it is still this adapter's, else tells this adapter at
    // once: either way discoverComplete runs once, reporting what arrBTDevice holds.
    void completeSearch();

    Options options_;
    std::shared_ptr<itavo::ItavoCommunicationManagerBase> cmManager_;

    mutable std::mutex mutex_;  // arrBTDevice_, searching_, searchedSerial_, linkOpened_, closeToken_
    std::vector<std::map<std::string, std::string>> arrBTDevice_;
    bool searching_ = false;
    std::optional<std::string> searchedSerial_;  // "SerialNumber" as the search began
    bool linkOpened_ = false;                    // this adapter's search opened the link, not closed since
    platform::events::ObserverToken closeToken_;
};

}  // namespace readers
