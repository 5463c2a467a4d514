// One reader-driven EMV transaction. The kernel runs inside the reader: the controller packs a
// context (amount, type, media, the step to stop at, online-PIN settings, the tags it wants),
// runs the reader to each expected step (1C05), reads the execute result (DF75) and either goes
// on, stops at the online request and hands the transaction data to its listener, or ends the
// process (1C07, sent once per transaction) and says how it ended. The issuer's answer comes
// back through secondIssuance (1C06, then 1C07).
//
// Steps: 0 start, 1 application selected, 2 application data read, 3 cardholder verified, 4 run
// to the online request, 5 online request outstanding, 6 second issuance, 7 finished. Execute
// results: 0 step done; 1 approved (at step 4 or after second issuance); 2, 252, 255 declined;
// 3 online (at step 4); 4 declined by the issuer; 254 fallback; anything else an error.
//
// A controller serves one transaction: a second start fails with the error event. The context
// is built only from a card read that reported a chip card (contact or contactless) and from
// amounts in range; otherwise the transaction ends with the error event before any command. The
// issuer's answer is taken only while the online request is outstanding; a cancel ends the
// transaction. Every started transaction ends with one event unless cancelled: expected steps
// that name the online request (5) or the second issuance (6) before the reader ran to step 4
// end it as failed (1C07 01, finished event NO).
//
// Threads: the entry points run the reader commands on the caller's thread and block it (a start
// returns once the reader stopped at the online request or the transaction ended; each 1C05
// waits up to 30 s). Listener events run in the order raised on the controller's own serial
// queue, never on the caller's thread. Each event carries a copy of the transaction data, which
// later answers do not change. The controller's state may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/mx/device/NVAbstractDevice.h"
#include "sdk/mx/device/NVOnlinePinConfig.h"
#include "sdk/mx/emv/NVEmvControllerListener.h"
#include "sdk/mx/emv/NVEmvTransController.h"

namespace platform {
class SerialQueue;
}

namespace mx {

class NVMXEmvModule;
class NVSimpleEmvTransController;

enum NVEmvTransStep : std::int32_t {
    NVEmvTransStepStart = 0,
    NVEmvTransStepAppSelected = 1,
    NVEmvTransStepAppDataRead = 2,
    NVEmvTransStepCvmFinished = 3,
    NVEmvTransStepOnlineRequest = 4,
    NVEmvTransStepOnlineOutstanding = 5,
    NVEmvTransStepSecondIssuance = 6,
    NVEmvTransStepFinished = 7,
};

// The smallest expected step above `current`, or -1; 0 without a set of expected steps.
std::int32_t NVEmvTransStepNextWithArray(const std::optional<std::set<std::int32_t>>& expected, std::int32_t current);

// What a step does once the reader answered it.
class NVEmvStepCompleteCallback {
  public:
    virtual ~NVEmvStepCompleteCallback() = default;
    virtual void onStepFinished(const std::shared_ptr<NVEmvTransInfo>& info,
                                NVSimpleEmvTransController& controller) = 0;
};

class NVDoWhenStepComplete : public NVEmvStepCompleteCallback {
  public:
    // Whether the step raises a listener request for the result; no step does.
    virtual bool requestEvent(std::int32_t executeRslt) const { return false; }
    bool isFallBack(std::int32_t executeRslt) const { return executeRslt == 0xFE; }
    void onStepFinished(const std::shared_ptr<NVEmvTransInfo>& info, NVSimpleEmvTransController& controller) override;
};
class NVDoWhenSelectAppComplete : public NVDoWhenStepComplete {};
class NVDoWhenReadAppDataComplete : public NVDoWhenStepComplete {};
class NVDoWhenReadCVMFinished : public NVDoWhenStepComplete {};
class NVDoWhneOnlineRequestFinished : public NVDoWhenStepComplete {};

class NVSimpleEmvTransController : public NVEmvTransController,
                                   public std::enable_shared_from_this<NVSimpleEmvTransController> {
  public:
    using Decimal = platform::text::Decimal;

    // The payment steps [0, 4] and the card-information steps [0, 2].
    static const std::vector<std::int32_t>& defaultTransSteps();
    static const std::vector<std::int32_t>& defaultQuerySteps();
    // The DF71 value that makes the reader stop after a step; none for steps without one.
    static std::optional<std::int32_t> pbocStepIndicator(std::int32_t step);
    // The tags of the transaction data as bytes: every context asks the reader for them (DF35).
    static const Bytes& requiredTags();
    // An amount in yuan as the digits of fen: rounded to 2 places (halves away from zero). None
    // for no number, and for 1,000,000,000,000 fen or more (then "IllegalArgumentException:amt
    // out of range:<fen>" is pushed).
    static std::optional<std::string> decimalNumber2Amount(const Decimal& amount);
    // The same without pushing: `refusal` gets the text for none ("IllegalArgumentException:amt
    // out of range:<fen>", or "IllegalArgumentException:amt is not a number!").
    static std::optional<std::string> amountText(const Decimal& amount, std::string* refusal);
    // The online-PIN block of a configuration, or none (no configuration; no working key; a
    // padding other than 0 or 10 bytes; a key type outside its table; a key index, maximum
    // length or time-out its byte cannot hold, the default time-out -1 excepted, which goes as
    // FF), each refusal pushed.
    static std::optional<Bytes> parseOnlinePinConfig(const NVOnlinePinConfig* config);

    // A controller on the device's EMV module; no expected steps (a start then ends with "unknown
    // step to execute:0"), or those listed.
    static std::shared_ptr<NVSimpleEmvTransController> initWithDevice(
        std::shared_ptr<NVAbstractDevice> device, std::shared_ptr<NVEmvControllerListener> listener);
    static std::shared_ptr<NVSimpleEmvTransController> initWithDevice(std::shared_ptr<NVAbstractDevice> device,
                                                                      std::shared_ptr<NVEmvControllerListener> listener,
                                                                      const std::vector<std::int32_t>& expectedSteps);
    ~NVSimpleEmvTransController() override;

    // Purchase (processing code 0) or, with a cashback above zero, purchase with cashback (4);
    // inner processing code 1.
    void startEmvWithAmount(const Decimal& amount, const std::optional<Decimal>& cashback, bool forceOnline) override;
    void startEmvWithProcessingCode(std::int32_t processingCode, std::int32_t innerProcessingCode,
                                    const Decimal& amount, bool forceOnline) override;
    void startEmv0(std::int32_t processingCode, std::int32_t innerProcessingCode, const std::optional<Decimal>& amount,
                   const std::optional<Decimal>& cashback, bool forceOnline);
    std::shared_ptr<NVEmvTransInfo> transferInfoWithTags(const std::vector<std::int32_t>& tags) override;
    std::optional<NVEmvCardInfo> cardInfoWithTags(const std::vector<std::int32_t>& tags) override;
    // Not offered: each pushes "UnsupportedOperationException:not support this application yet!".
    void selectApplicationWithAid(const std::any& aid) override;
    void sendPinInputResult(const std::any& result) override;
    void transferConfirm(bool confirmed) override;
    // The issuer's answer (8A, 71, 72, 91), while the online request is outstanding: 1C06, then
    // the end. The merged transaction data, or none (not at step 5, no answer, or an answer with
    // an unexpected result).
    std::shared_ptr<NVEmvTransInfo> secondIssuance(const NVSecondIssuanceRequest& request) override;
    // Ends the transaction as failed (1C07 01, once) without an event; from any thread. Nothing
    // of the transaction reaches the reader or the listener after it, and a controller
    // cancelled before its start does not start.
    void cancelEmv() override;

    std::int32_t currentStep() const { return currentStep_.load(); }
    bool needToOnline() const;
    std::shared_ptr<NVEmvTransInfo> emvTransInfo() const;
    // The context of the transaction (empty before the start).
    NVEmvTransContext context() const;
    const std::shared_ptr<NVEmvControllerListener>& listener() const { return listener_; }

  private:
    friend class NVDoWhenStepComplete;

    NVSimpleEmvTransController(std::shared_ptr<NVAbstractDevice> device,
                               std::shared_ptr<NVEmvControllerListener> listener);
    void initialized();

    // The context of a start, or the error that ends the transaction before any command.
    ErrorPtr initContextWithProcessingCode(std::int32_t processingCode, std::int32_t innerProcessingCode,
                                           const std::optional<Decimal>& amount, const std::optional<Decimal>& cashback,
                                           bool forceOnline);
    std::shared_ptr<NVMXEmvModule> emvModule() const;
    void doStandardEmvStep(const std::shared_ptr<NVEmvTransInfo>& info);
    void doOnlineRequest(const std::shared_ptr<NVEmvTransInfo>& info);
    void doSecondIssuance();
    void doEmvErrorHappens(const ErrorPtr& error);
    void doEmvFallback(const std::shared_ptr<NVEmvTransInfo>& info);
    // False when the transaction had already ended (nothing sent, no event).
    bool doDeviceEmvFinish(bool success);
    // Yes while the transaction is at `step`: the step command's condition for going out.
    std::function<bool()> stillAt(std::int32_t step) const;
    bool doEmvFinish(bool success, const std::shared_ptr<NVEmvTransInfo>& info);
    // 1C06 with the issuer's answer, then the end the card's result says.
    std::shared_ptr<NVEmvTransInfo> finishSecondIssuance(const NVSecondIssuanceRequest& request,
                                                         const std::shared_ptr<NVEmvTransInfo>& info);
    // An error of the controller's own: the text as its domain, code -1; pushed when `push`.
    ErrorPtr fail(const std::string& text, bool push);

    void publishFallbackEvent(const std::shared_ptr<NVEmvTransInfo>& info);
    void publishEmvErrorEvent(const ErrorPtr& error);
    void publishOnlineRequestEvent(const std::shared_ptr<NVEmvTransInfo>& info);
    void publishEmvFinishedEvent(bool success, const std::shared_ptr<NVEmvTransInfo>& info);
    void publish(
        std::function<void(NVEmvControllerListener&, const std::shared_ptr<NVSimpleEmvTransController>&)> event);

    std::shared_ptr<NVEmvControllerListener> listener_;
    std::shared_ptr<NVAbstractDevice> owner_;
    std::weak_ptr<NVMXEmvModule> emvModule_;
    std::optional<std::set<std::int32_t>> expectedSteps_;
    std::map<std::int32_t, std::shared_ptr<NVDoWhenStepComplete>> stepContext_;
    std::optional<NVSecondIssuanceRequest> secondIssuanceRequest_;  // nothing sets it
    std::unique_ptr<platform::SerialQueue> operationQueue_;

    std::atomic<std::int32_t> currentStep_{NVEmvTransStepStart};
    mutable std::recursive_mutex mutex_;
    bool started_ = false;                          // guarded by mutex_
    bool needToOnline_ = false;                     // guarded by mutex_
    std::shared_ptr<NVEmvTransInfo> emvTransInfo_;  // guarded by mutex_
    NVEmvTransContext context_;                     // guarded by mutex_
};

}  // namespace mx
