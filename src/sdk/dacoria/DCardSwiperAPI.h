// The public face of the Dacoria BLE reader driver: one shared instance, the link operations
// (scan, connect, disconnect), the requests (a card read, cancel, device information,
// battery, PIN block, MAC, keys) and the card-reading chain that runs by itself after
// startPOS: F1 01, 1D 12, D1 21, then D1 22 or 1C 05 and 1E 05, ending in onDCEMVCardData or
// onDCEMVError. The driver's state lives on the main thread: requests made on other threads
// are carried there in order. Results reach the delegate on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/dacoria/DCAPDU.h"
#include "sdk/dacoria/DCAPDUDelegete.h"
#include "sdk/dacoria/DCTypes.h"
#include "sdk/dacoria/DCardSwiperAPIDelegate.h"

namespace dacoria {

class DCardSwiperAPI : public DCAPDUDelegete, public std::enable_shared_from_this<DCardSwiperAPI> {
  public:
    // Coarse states of getDCEMVState.
    enum State : std::int32_t { kNoLink = -1, kIdle = 1, kBusy = 2 };

    // The process's driver, created (with its command layer, transport and Bluetooth
    // central) on first use. Bluetooth reports its state shortly after; when it is on, a
    // scan starts by itself.
    static std::shared_ptr<DCardSwiperAPI> sharedDCEMV();
    // A driver of its own over a command layer and transport of its own (tests, tools).
    static std::shared_ptr<DCardSwiperAPI> create();

    std::string getApiVersion() const { return "1.0.0"; }
    std::int32_t getDCEMVState() const { return intDeviceBlueState_.load(); }
    bool isBTConnected() const { return isConnectBlue_.load(); }
    std::shared_ptr<DCardSwiperAPIDelegate> delegate() const;
    void setDelegate(std::weak_ptr<DCardSwiperAPIDelegate> delegate);
    bool isConnectBlue() const { return isConnectBlue_.load(); }
    void setIsConnectBlue(bool value) { isConnectBlue_.store(value); }
    // 1 magnetic stripe, 2 chip: the kind the last open-card-reader answer named.
    std::int32_t currentCardType() const { return currentCardType_.load(); }
    void setCurrentCardType(std::int32_t type) { currentCardType_.store(type); }

    // --- Link operations.
    void scanBlueDevice();
    void stopScanBlueDevice();
    // Connects the peripheral found earlier under dictionary["identifier"]; no connect
    // timer. Always true.
    bool connectBlueDevice(const Dictionary& dictionary);
    // Connects a peripheral reported by onFindBluetoothDevice; error 2 when no link is ready
    // within 15 s (the attempt is then given up).
    void connectBluetoothDevice(const PeripheralRef& peripheral);
    void disConnect();

    // --- Requests.
    // Stores the order id, serial (six digits), amount (yuan) and type (1 payment, 2 balance)
    // and, when the link is ready, starts the card-reading chain.
    void startPOS(std::string orderId, std::string transLogo, double cash, std::int32_t transactType);
    // Resets the reader (1D 08); confirmed by onDCEMVPOSCancel.
    void cancelTrade();
    void getDeviceInfo();
    // Sends the device-information request, which continues as a card read does.
    void getDeviceKsn();
    void getDeviceElectric();
    // A card read that only fetches the card number (onDCCardNumber); needs a ready link.
    void getCardNumber();
    // Enciphers a PIN block of 16 hexadecimal digits under the PIN key (PinKey.h) and sends
    // it; another text is refused with error 3.
    void encryptPin(std::string pinBlockHex);
    void getMacValue(std::string text);
    void loadMainKey(std::string key);
    void updateKey(std::string key);
    // Stores the type and amount; sends nothing.
    void readCard(std::int32_t type, double money);

    // The transaction under way.
    std::int32_t TransType() const;
    double Transmoney() const;
    std::string TransLoge() const;
    std::string TransOrderId() const;

    // The command layer (main thread only).
    DCAPDU& blueCommand() { return *blueCommand_; }

    // --- Command layer callbacks (main thread).
    void onFindBluetoothDevice(const PeripheralRef& peripheral) override;
    void onDidConnectBluetoothDevice(const PeripheralRef& peripheral) override;
    void onDisconnectBluetoothDevice(const PeripheralRef& peripheral) override;
    void onDidGetDeviceKsn(const Dictionary& dictionary) override;
    void DCEMVReturnDeviceInfo(const Dictionary& dictionary) override;
    void onDetectCard() override;
    void onDCEMVCardData(const Dictionary& dictionary) override;
    void onDidOnlyReturnCardNumber(const std::string& cardNumber) override;
    void onEncryptPinBlock(const std::string& pinBlock) override;
    void onReturnICNumberFromTrack(const std::string& cardNumber) override;
    void onDidGetMac(const std::string& mac) override;
    void onDidCancelCard() override;
    void onOpenCardReader(const Dictionary& dictionary) override;
    void onAfterOpenCardReader() override;
    void onIfReadCard() override;
    void onResponse(std::int32_t code, std::int32_t detail) override;
    void returnElectric(const std::string& reading) override;
    void dontStarBluetooth() override;
    void onWaitingForCard() override;
    void onDidLoadMainKey(bool loaded) override;
    void onDidUpdateKey(bool updated) override;

    // The level DCEMVBatteryLow reports for a battery reading: 0 for 0, 2 for 3 and more,
    // 1 otherwise.
    static std::int32_t batteryLevel(const std::string& reading);

  private:
    explicit DCardSwiperAPI(std::shared_ptr<DCAPDU> command);
    void setup();
    // Runs `step` with the command layer on the main thread: at once when called there,
    // otherwise queued.
    void now(std::function<void(DCAPDU&)> step);
    // Queues `step` on the main thread, behind what is already queued.
    void later(std::function<void(DCAPDU&)> step);
    // Queues `call` for the delegate on the main thread, when a delegate is set.
    void relay(std::function<void(DCardSwiperAPIDelegate&)> call);

    const std::shared_ptr<DCAPDU> blueCommand_;
    std::atomic<std::int32_t> intDeviceBlueState_{kNoLink};
    std::atomic<bool> isConnectBlue_{false};
    std::atomic<std::int32_t> currentCardType_{1};
    mutable std::mutex mutex_;
    std::weak_ptr<DCardSwiperAPIDelegate> delegate_;
    std::int32_t TransType_ = 0;
    double Transmoney_ = 0.0;
    std::string TransLoge_;
    std::string TransOrderId_;
};

}  // namespace dacoria
