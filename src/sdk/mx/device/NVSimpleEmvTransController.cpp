/*
 * Drives one transaction through a fixed path. startEmv0 claims the controller, builds the context
 * and calls doStandardEmvStep. That method moves currentStep_ to the next step, runs it on the
 * module and hands the answer to that step's callback. The callback either calls doStandardEmvStep
 * again, which recurses at most once per step on the caller's thread, or ends the transaction.
 * Every end goes through doDeviceEmvFinish. That method flips currentStep_ to finished under the
 * mutex, so only the first end sends the finish command or raises an event. Events are posted to
 * the serial queue with copies of the data.
 */
#include "sdk/mx/device/NVSimpleEmvTransController.h"

#include <string>

#include "platform/core/Queue.h"
#include "sdk/mx/device/NVMXCardReader.h"
#include "sdk/mx/device/NVMXEmvModule.h"
#include "sdk/mx/model/EnumCodecs.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "sdk/mx/model/NVISOUtils.h"
#include "sdk/mx/model/NVStringSerializer.h"

namespace mx {

namespace {

// The largest amount in fen the reader takes (twelve digits).
constexpr std::int64_t kAmountLimit = 1'000'000'000'000;

// Refusals in this file are reported only here; the caller just sees an empty result or an error
// object.
void push(const std::string& text) { NVExceptionErrorStack::sharedInstance().pushReason(text); }

// For example, result 7 at step 4 gives "ProcessEmvStepException:unknown
// processingCode:7,currentStep:4".
std::string unknownResult(std::int32_t result, std::int32_t step) {
    return "ProcessEmvStepException:unknown processingCode:" + std::to_string(result) +
           ",currentStep:" + std::to_string(step);
}

// The low byte of a value, as the one-byte integer codec packs it (-1 gives FF).
std::uint8_t oneByte(std::int32_t value) { return static_cast<std::uint8_t>(value); }

// The time-out of a configuration that leaves it unset.
constexpr std::int32_t kDefaultPinTimeout = -1;

// 0 and 255 pass; -1 and 256 fail.
bool fitsOneByte(std::int32_t value) { return value >= 0 && value <= 0xFF; }

// The longest value a four-digit length field describes.
constexpr std::size_t kBcdLengthMax = 9999;

// Callers cap count at kBcdLengthMax first, so value() is reached only with a number four digits
// can hold; a 16-byte key gives the digits 0016.
void appendBcdLength(Bytes& out, std::size_t count) {
    const Bytes length = NVISOUtils::intToBCD(static_cast<std::int64_t>(count), 4, true).value();
    out.insert(out.end(), length.begin(), length.end());
}

}  // namespace

namespace {

// A copy of transaction data: what events carry and what the next answer is merged into, so an
// object a listener holds never changes under it.
std::shared_ptr<NVEmvTransInfo> snapshot(const std::shared_ptr<NVEmvTransInfo>& info) {
    // A null input stays null, so the absence of data passes through unchanged.
    return info ? std::make_shared<NVEmvTransInfo>(*info) : nullptr;
}

}  // namespace

// With no expected steps the result is 0 for any current step, which has no DF71 indicator and so
// ends the start with an error.
std::int32_t NVEmvTransStepNextWithArray(const std::optional<std::set<std::int32_t>>& expected, std::int32_t current) {
    if (!expected) return 0;
    // upper_bound skips current itself: with {0, 2}, current 0 gives 2 and current 2 gives -1,
    // which doStandardEmvStep treats as a successful end.
    auto next = expected->upper_bound(current);
    return next == expected->end() ? -1 : *next;
}

// --- Fixed tables

const std::vector<std::int32_t>& NVSimpleEmvTransController::defaultTransSteps() {
    // From 0 the next step is 4; after step 4 the online branch of doStandardEmvStep decides, not
    // this list.
    static const std::vector<std::int32_t> steps{NVEmvTransStepStart, NVEmvTransStepOnlineRequest};
    return steps;
}

const std::vector<std::int32_t>& NVSimpleEmvTransController::defaultQuerySteps() {
    // After step 2 no step is left, so the transaction ends as a success with the data read so
    // far.
    static const std::vector<std::int32_t> steps{NVEmvTransStepStart, NVEmvTransStepAppDataRead};
    return steps;
}

std::optional<std::int32_t> NVSimpleEmvTransController::pbocStepIndicator(std::int32_t step) {
    // Steps 0, 5, 6 and 7 have no entry. Steps 5 and 6 are handled before this lookup, so a
    // missing entry means the expected list asked for something unrunnable.
    static const std::map<std::int32_t, std::int32_t> mapping{{NVEmvTransStepAppSelected, 0},
                                                              {NVEmvTransStepAppDataRead, 1},
                                                              {NVEmvTransStepCvmFinished, 4},
                                                              {NVEmvTransStepOnlineRequest, 6}};
    auto it = mapping.find(step);
    if (it == mapping.end()) return std::nullopt;
    return it->second;
}

const Bytes& NVSimpleEmvTransController::requiredTags() {
    // Built once on first use; a package class with no related tags yields an empty tag list.
    static const Bytes tags = NVMXEmvModule::tagsToBytes(
        NVAbstractEmvPackage::relativeTagsWithEmvPackageClass<NVEmvTransInfo>().value_or(std::vector<std::int32_t>{}));
    return tags;
}

std::optional<std::string> NVSimpleEmvTransController::decimalNumber2Amount(const Decimal& amount) {
    std::string refusal;
    auto text = amountText(amount, &refusal);
    // The empty check guards against pushing an empty reason.
    if (!text && !refusal.empty()) push(refusal);
    return text;
}

std::optional<std::string> NVSimpleEmvTransController::amountText(const Decimal& amount, std::string* refusal) {
    // A value too large for int64 also comes back empty from toInt64. For example, 12.3 is rounded
    // to 12.30, scaled to 1230 and returned as "1230".
    auto fen = amount.isNaN() ? std::nullopt : amount.rounded(2).scaledByPowerOf10(2).toInt64();
    if (!fen) {
        *refusal = "IllegalArgumentException:amt is not a number!";
        return std::nullopt;
    }
    // 999,999,999,999 fen is the largest accepted amount; zero passes and any negative is refused.
    if (*fen >= kAmountLimit || *fen < 0) {
        *refusal = "IllegalArgumentException:amt out of range:" + std::to_string(*fen);
        return std::nullopt;
    }
    return std::to_string(*fen);
}

std::optional<Bytes> NVSimpleEmvTransController::parseOnlinePinConfig(const NVOnlinePinConfig* config) {
    // A missing configuration is not an error: no reason is pushed and the context simply has no
    // online-PIN block.
    if (config == nullptr) return std::nullopt;
    if (!config->workingKey) {
        push("IllegalArgumentException:wk should not be null!");
        return std::nullopt;
    }
    // An absent padding and an empty one are treated alike; both later become ten zero bytes.
    const Bytes padding = config->pinPadding.value_or(Bytes{});
    if (!padding.empty() && padding.size() != 10) {
        push("EmvTransferException:pin padding length should be 10!");
        return std::nullopt;
    }
    // A key index or a length the one-byte field cannot hold would name another key or length:
    // refused, as the PIN module refuses them. The time-out keeps its default (-1), which the
    // field has always carried as FF; any other value outside the byte is refused, never cut or
    // capped.
    if (!fitsOneByte(config->workingKey->index)) {
        push("IllegalArgumentException:not supported key index!" + std::to_string(config->workingKey->index));
        return std::nullopt;
    }
    if (!fitsOneByte(config->inputMaxLen)) {
        push("IllegalArgumentException:not supported pin max length!" + std::to_string(config->inputMaxLen));
        return std::nullopt;
    }
    if (config->timeout != kDefaultPinTimeout && !fitsOneByte(config->timeout)) {
        push("IllegalArgumentException:not supported timeout!");
        return std::nullopt;
    }
    // pack returns none for a value outside the serializer's table, and that is the only check on
    // pinManageType.
    auto manageType = NVPinManageTypeSerializer::instance().pack(std::int64_t{config->pinManageType});
    if (!manageType) {
        push("IllegalArgumentException:not supported pin manage type!" + std::to_string(config->pinManageType));
        return std::nullopt;
    }
    // The layout of the standard PIN-entry body with account input type 00 and no account.
    Bytes block{oneByte(config->workingKey->index)};
    block.insert(block.end(), manageType->begin(), manageType->end());
    block.push_back(0x00);
    block.insert(block.end(), 20, 0x46);
    const Bytes key = config->workingKey->keyPayload();
    // Checked before the length is appended, because the four-digit field cannot describe more
    // than 9999 bytes.
    if (key.size() > kBcdLengthMax) {
        push("IllegalArgumentException:working key too long!" + std::to_string(key.size()));
        return std::nullopt;
    }
    appendBcdLength(block, key.size());
    block.insert(block.end(), key.begin(), key.end());
    // Already range-checked above, so the low byte equals the value.
    block.push_back(oneByte(config->inputMaxLen));
    // Either branch adds exactly ten bytes, so later fields keep their offsets.
    if (padding.empty()) {
        block.insert(block.end(), 10, 0x00);
    } else {
        block.insert(block.end(), padding.begin(), padding.end());
    }
    block.push_back(config->isEnterEnabled ? 0x01 : 0x00);
    // Only 0 to 255 and the default -1 reach this line; -1 is written as FF.
    block.push_back(oneByte(config->timeout));
    Bytes text;
    if (config->displayContent) {
        auto encoded = NVStringSerializer::instance().pack(*config->displayContent);
        // If encoding fails, text stays empty and goes out with length zero instead of refusing
        // the block.
        if (encoded) text = std::move(*encoded);
    }
    if (text.size() > kBcdLengthMax) {
        push("IllegalArgumentException:display content too long!" + std::to_string(text.size()));
        return std::nullopt;
    }
    appendBcdLength(block, text.size());
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

// --- Construction

NVSimpleEmvTransController::NVSimpleEmvTransController(std::shared_ptr<NVAbstractDevice> device,
                                                       std::shared_ptr<NVEmvControllerListener> listener)
    : listener_(std::move(listener)), owner_(std::move(device)) {
    // Without a device, emvModule_ stays empty and every later module call is skipped.
    if (owner_) {
        // The cast yields null for a module of another class. The weak pointer does not keep the
        // module alive, so emvModule() may later return null.
        emvModule_ = std::dynamic_pointer_cast<NVMXEmvModule>(owner_->standardModuleWithModuleType(kModuleEmv));
    }
}

NVSimpleEmvTransController::~NVSimpleEmvTransController() = default;

void NVSimpleEmvTransController::initialized() {
    // publish dereferences operationQueue_, so this must run before any event. The constructor is
    // private and only the factories create controllers, each initialized.
    operationQueue_ = std::make_unique<platform::SerialQueue>("mx-emv-controller");
    currentStep_ = NVEmvTransStepStart;
    // Only the four steps that have a DF71 indicator get a callback; any other step reaching the
    // lookup below is reported as an error.
    stepContext_[NVEmvTransStepAppSelected] = std::make_shared<NVDoWhenSelectAppComplete>();
    stepContext_[NVEmvTransStepAppDataRead] = std::make_shared<NVDoWhenReadAppDataComplete>();
    stepContext_[NVEmvTransStepCvmFinished] = std::make_shared<NVDoWhenReadCVMFinished>();
    stepContext_[NVEmvTransStepOnlineRequest] = std::make_shared<NVDoWhneOnlineRequestFinished>();
}

std::shared_ptr<NVSimpleEmvTransController> NVSimpleEmvTransController::initWithDevice(
    std::shared_ptr<NVAbstractDevice> device, std::shared_ptr<NVEmvControllerListener> listener) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<NVSimpleEmvTransController> controller(
        new NVSimpleEmvTransController(std::move(device), std::move(listener)));
    controller->initialized();
    return controller;
}

std::shared_ptr<NVSimpleEmvTransController> NVSimpleEmvTransController::initWithDevice(
    std::shared_ptr<NVAbstractDevice> device, std::shared_ptr<NVEmvControllerListener> listener,
    const std::vector<std::int32_t>& expectedSteps) {
    auto controller = initWithDevice(std::move(device), std::move(listener));
    // Order and duplicates do not matter: {4, 0, 4} becomes {0, 4}.
    controller->expectedSteps_ = std::set<std::int32_t>(expectedSteps.begin(), expectedSteps.end());
    return controller;
}

std::shared_ptr<NVMXEmvModule> NVSimpleEmvTransController::emvModule() const { return emvModule_.lock(); }

bool NVSimpleEmvTransController::needToOnline() const {
    std::lock_guard lock(mutex_);
    return needToOnline_;
}

std::shared_ptr<NVEmvTransInfo> NVSimpleEmvTransController::emvTransInfo() const {
    std::lock_guard lock(mutex_);
    return emvTransInfo_;
}

NVEmvTransContext NVSimpleEmvTransController::context() const {
    std::lock_guard lock(mutex_);
    return context_;
}

// Callers pass false when the text should only travel in the error, not on the shared stack.
ErrorPtr NVSimpleEmvTransController::fail(const std::string& text, bool pushed) {
    if (pushed) push(text);
    return makeError(text, -1);
}

// --- Starting

void NVSimpleEmvTransController::startEmvWithAmount(const Decimal& amount, const std::optional<Decimal>& cashback,
                                                    bool forceOnline) {
    // A NaN, zero or negative cashback falls back to plain purchase (code 0) with no second
    // amount; a cashback of 5 selects code 4.
    if (cashback && !cashback->isNaN() && *cashback > Decimal::fromInt(0)) {
        startEmv0(4, 1, amount, cashback, forceOnline);
    } else {
        startEmv0(0, 1, amount, std::nullopt, forceOnline);
    }
}

void NVSimpleEmvTransController::startEmvWithProcessingCode(std::int32_t processingCode,
                                                            std::int32_t innerProcessingCode, const Decimal& amount,
                                                            bool forceOnline) {
    startEmv0(processingCode, innerProcessingCode, amount, std::nullopt, forceOnline);
}

void NVSimpleEmvTransController::startEmv0(std::int32_t processingCode, std::int32_t innerProcessingCode,
                                           const std::optional<Decimal>& amount, const std::optional<Decimal>& cashback,
                                           bool forceOnline) {
    {
        std::lock_guard lock(mutex_);
        // One transaction per controller, and none after a cancel: a second start or a start of a
        // cancelled controller would report an end it never had.
        if (started_ || currentStep_ != NVEmvTransStepStart) {
            // Nothing was sent to the reader, so no finish command goes out; only the error event
            // is raised.
            publishEmvErrorEvent(fail("EmvTransferException:not accepted step:" + std::to_string(currentStep_), true));
            return;
        }
        // Set before the context is built, so a concurrent second start is refused even while the
        // first is still checking the card.
        started_ = true;
    }
    if (ErrorPtr error =
            initContextWithProcessingCode(processingCode, innerProcessingCode, amount, cashback, forceOnline)) {
        // Nothing went to the reader: the transaction ends here.
        {
            std::lock_guard lock(mutex_);
            // Set directly instead of through doDeviceEmvFinish, so no finish command is sent for
            // a process the reader never began. A later cancel then sees the end and does nothing.
            currentStep_ = NVEmvTransStepFinished;
        }
        publishEmvErrorEvent(error);
        return;
    }
    // Runs the reader commands on the caller's thread until the process stops at the online
    // request or ends.
    doStandardEmvStep(nullptr);
}

ErrorPtr NVSimpleEmvTransController::initContextWithProcessingCode(std::int32_t processingCode,
                                                                   std::int32_t innerProcessingCode,
                                                                   const std::optional<Decimal>& amount,
                                                                   const std::optional<Decimal>& cashback,
                                                                   bool forceOnline) {
    NVEmvTransContext context;
    auto cardReader =
        owner_ ? std::dynamic_pointer_cast<NVMXCardReader>(owner_->standardModuleWithModuleType(kModuleCardReader))
               : nullptr;
    // The media type comes from the card reader's last read, not from this transaction.
    const auto kinds = cardReader ? cardReader->lastReaderTypes() : std::nullopt;
    if (!kinds || kinds->empty()) return fail("EmvTransferException:get last cardread state failed!", true);
    auto holds = [&](std::int32_t kind) { return std::find(kinds->begin(), kinds->end(), kind) != kinds->end(); };
    // When both kinds are reported, contact chip wins.
    if (holds(kReaderKindContactIC)) {
        context.mediaType = 0;
    } else if (holds(kReaderKindContactless)) {
        context.mediaType = 1;
    } else {
        return fail("EmvTransferException:Magnetic card should not start an emv transfer flow!", true);
    }
    context.transactionType = processingCode;
    context.innerTransactionType = innerProcessingCode;
    // An amount the reader cannot take ends the transaction rather than leaving it out.
    std::string refusal;
    // An absent amount is simply left out; a present amount that is refused ends the start.
    if (amount) {
        context.amountAuthorisedNumeric = amountText(*amount, &refusal);
        if (!context.amountAuthorisedNumeric) return fail(refusal, true);
    }
    if (cashback) {
        context.amountOtherNumeric = amountText(*cashback, &refusal);
        if (!context.amountOtherNumeric) return fail(refusal, true);
    }
    context.forceOnline = forceOnline ? 1 : 0;
    if (auto module = emvModule()) {
        // A configuration that fails to parse leaves onlinePinParams empty, and the transaction
        // continues without it; the reason is only on the error stack.
        if (auto config = module->onlinePinConfig()) context.onlinePinParams = parseOnlinePinConfig(config.get());
    }
    context.tagsRequired = requiredTags();
    // context_ is replaced only after every check has passed.
    std::lock_guard lock(mutex_);
    context_ = std::move(context);
    return nullptr;
}

// --- The step engine

void NVSimpleEmvTransController::doStandardEmvStep(const std::shared_ptr<NVEmvTransInfo>& info) {
    // Read without the lock; the move below checks it again under the lock.
    const std::int32_t current = currentStep_;
    // A cancel ended the transaction: nothing more goes to the reader and no event follows.
    if (current == NVEmvTransStepFinished) return;
    if (current == -1) {
        doEmvErrorHappens(fail("EmvTransferException:current step should not be null!", true));
        return;
    }
    std::int32_t next = 0;
    if (current == NVEmvTransStepOnlineRequest) {
        // needToOnline_ is set by the step callback when step 4 answered 3; otherwise step 4 ends
        // the transaction.
        next = needToOnline() ? NVEmvTransStepOnlineOutstanding : NVEmvTransStepFinished;
    } else {
        next = NVEmvTransStepNextWithArray(expectedSteps_, current);
    }
    // For example, with {0, 2} the step after 2 is -1, and the transaction finishes as a success.
    if (next == -1 || next == NVEmvTransStepFinished) {
        doEmvFinish(true, info);
        return;
    }
    // Also reached from a list such as {0, 5}, where the current step is 0; doOnlineRequest then
    // ends the transaction as failed.
    if (next == NVEmvTransStepOnlineOutstanding) {
        doOnlineRequest(info);
        return;
    }
    // Reached only from the expected list, for example {0, 6}, never after step 4.
    if (next == NVEmvTransStepSecondIssuance) {
        doSecondIssuance();
        return;
    }
    auto indicator = pbocStepIndicator(next);
    NVEmvTransContext context;
    {
        // Moved only from the step read above: a cancel in between keeps the transaction ended.
        std::lock_guard lock(mutex_);
        // A cancel between the first read and this lock has set step 7; return without a command
        // or an event.
        if (currentStep_ != current) return;
        currentStep_ = next;
        if (indicator) {
            context_.pbocTransStep = *indicator;
            // The context is copied under the lock, so the module call below runs without holding
            // the mutex.
            context = context_;
        }
    }
    // For example, a controller with no expected steps gets next 0 and ends here with "unknown
    // step to execute:0".
    if (!indicator) {
        doEmvErrorHappens(fail("EmvTransferException:unknown step to execute:" + std::to_string(next), true));
        return;
    }
    ErrorPtr error;
    std::shared_ptr<NVEmvTransInfo> result;
    if (auto module = emvModule()) {
        // The module merges into a copy. stillAt lets it skip sending the step command once a
        // cancel has moved the step. Without a module, result stays null and the callback reports
        // the null data.
        result = module->doEmvStep0(context, info ? snapshot(info) : nullptr, &error, stillAt(next));
    }
    {
        std::lock_guard lock(mutex_);
        // Stored even when null, so emvTransInfo() reflects the last step's answer.
        emvTransInfo_ = result;
    }
    if (error) {
        doEmvErrorHappens(error);
        return;
    }
    auto callback = stepContext_.find(next);
    if (callback == stepContext_.end() || !callback->second) {
        doEmvErrorHappens(fail("EmvTransferException:unknown error!,why callback is null!", true));
        return;
    }
    callback->second->onStepFinished(result, *this);
}

void NVDoWhenStepComplete::onStepFinished(const std::shared_ptr<NVEmvTransInfo>& info,
                                          NVSimpleEmvTransController& controller) {
    // The reason travels in the error only; it is not pushed.
    if (!info) {
        controller.doEmvErrorHappens(controller.fail("processing meet unknown rslt:transInfo == null", false));
        return;
    }
    const std::int32_t r = info->executeRslt;
    // The step doStandardEmvStep just moved to, which is the step this answer belongs to.
    const std::int32_t step = controller.currentStep();
    // Sets the online flag, then re-enters doStandardEmvStep, which goes from step 4 to step 5 and
    // raises the online request.
    if (step == NVEmvTransStepOnlineRequest && r == 3) {
        {
            std::lock_guard lock(controller.mutex_);
            controller.needToOnline_ = true;
        }
        controller.doStandardEmvStep(info);
    } else if (r == 2 || r == 255 || r == 252) {
        controller.doEmvFinish(false, info);
    } else if (step == NVEmvTransStepOnlineRequest && r == 1) {
        controller.doEmvFinish(true, info);
    } else if (r == 0) {
        // Step done: the next expected step runs, recursing on the same thread.
        if (!requestEvent(r)) controller.doStandardEmvStep(info);
    } else if (isFallBack(r)) {
        controller.doEmvFallback(info);
    } else {
        controller.doEmvErrorHappens(controller.fail(unknownResult(r, step), false));
    }
}

// The online request and the second issuance are reached from the expected steps. A list that
// names either without running the reader to the online request first ([0, 5], [0, 6]) cannot
// go on: the transaction ends as failed, so a caller waiting for its end is not left waiting.
// After a cancel the end is already made and nothing more is raised.
void NVSimpleEmvTransController::doOnlineRequest(const std::shared_ptr<NVEmvTransInfo>& info) {
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        // The process can reach step 5 only from step 4; any other step means the expected list
        // skipped the reader's run to the online request.
        if (currentStep_ == NVEmvTransStepOnlineRequest) {
            accepted = true;
            currentStep_ = NVEmvTransStepOnlineOutstanding;
        } else {
            push("EmvTransferException:not accepted step:" + std::to_string(currentStep_));
        }
    }
    if (!accepted) {
        // Ends as failed; after a cancel this returns false and raises nothing.
        doEmvFinish(false, info);
        return;
    }
    // The start call returns after this; the controller waits at step 5 for secondIssuance.
    publishOnlineRequestEvent(info);
}

void NVSimpleEmvTransController::doSecondIssuance() {
    std::optional<NVSecondIssuanceRequest> request;
    std::shared_ptr<NVEmvTransInfo> info;
    bool accepted = false;
    {
        std::lock_guard lock(mutex_);
        info = emvTransInfo_;
        // Coming from the expected list, the step is never 5 here, so this path ends as failed.
        if (currentStep_ == NVEmvTransStepOnlineOutstanding) {
            accepted = true;
            currentStep_ = NVEmvTransStepSecondIssuance;
            request = secondIssuanceRequest_;
        } else {
            push("EmvTransferException:not accepted step:" + std::to_string(currentStep_));
        }
    }
    // Pushed only when accepted, because the rejected case already pushed its own reason.
    if (accepted && !request) push("EmvTransferException:second issuance request should not be null!");
    if (!request) {
        doEmvFinish(false, info);
        return;
    }
    finishSecondIssuance(*request, info);
}

std::shared_ptr<NVEmvTransInfo> NVSimpleEmvTransController::secondIssuance(const NVSecondIssuanceRequest& request) {
    std::shared_ptr<NVEmvTransInfo> info;
    {
        std::lock_guard lock(mutex_);
        // Only while the online request is outstanding: before it the card has no cryptogram to
        // answer, after the end there is no transaction.
        if (currentStep_ != NVEmvTransStepOnlineOutstanding) {
            push("EmvTransferException:not accepted step:" + std::to_string(currentStep_));
            return nullptr;
        }
        // Moved under the lock, so a second concurrent answer or a cancel finds the step is no
        // longer 5.
        currentStep_ = NVEmvTransStepSecondIssuance;
        info = emvTransInfo_;
    }
    return finishSecondIssuance(request, info);
}

std::shared_ptr<NVEmvTransInfo> NVSimpleEmvTransController::finishSecondIssuance(
    const NVSecondIssuanceRequest& request, const std::shared_ptr<NVEmvTransInfo>& info) {
    auto module = emvModule();
    ErrorPtr error;
    // stillAt(6) lets the module drop the command if a cancel has already ended the transaction.
    auto result = module ? module->doSecondIssurance0WithRequest(request, snapshot(info), &error,
                                                                 stillAt(NVEmvTransStepSecondIssuance))
                         : nullptr;
    {
        std::lock_guard lock(mutex_);
        // Replaced even with null, so a failed answer clears the data held from the online
        // request.
        emvTransInfo_ = result;
    }
    if (!result) {
        // The module's own reason (a request it could not pack, an answer without a result) when
        // it has one.
        doEmvErrorHappens(
            error ? error : fail("ProcessEmvStepException:processing meet unknown rslt: processCode == null", true));
        return nullptr;
    }
    // 1 ends the transaction as approved and 4 as failed; both return the merged data.
    if (result->executeRslt == 1 || result->executeRslt == 4) {
        // A cancel while the card was answering ended the transaction as failed.
        if (!doEmvFinish(result->executeRslt == 1, result)) {
            push("EmvTransferException:transaction cancelled during second issuance!");
            // The reader did answer, but the caller gets none because the transaction had already
            // ended.
            return nullptr;
        }
        return result;
    }
    // Named by the step the caller answered: the online request.
    doEmvErrorHappens(fail(unknownResult(result->executeRslt, NVEmvTransStepOnlineOutstanding), true));
    return nullptr;
}

// Sends the finish command and raises no event. A later start finds step 7 and publishes the
// not-accepted error instead of starting.
void NVSimpleEmvTransController::cancelEmv() { doDeviceEmvFinish(false); }

std::function<bool()> NVSimpleEmvTransController::stillAt(std::int32_t step) const {
    // A cancel's end command must not reach the reader before the step command it stops: the
    // command goes out only while the transaction is still at its step. Once it is written, the
    // end command the cancel sends follows it.
    return [weak = weak_from_this(), step] {
        // Once the controller is destroyed the condition reads false, so no command goes out for
        // it.
        auto self = weak.lock();
        // An atomic read without the mutex, so the module can call this while the controller holds
        // its lock.
        return self && self->currentStep_.load() == step;
    };
}

// --- Ending

// Each end raises its event only when it is the one that ended the transaction: after a cancel
// the transaction is over, and a later answer reports nothing.
bool NVSimpleEmvTransController::doEmvFinish(bool success, const std::shared_ptr<NVEmvTransInfo>& info) {
    // When a cancel got there first, neither the event nor the finish command is repeated.
    if (!doDeviceEmvFinish(success)) return false;
    publishEmvFinishedEvent(success, info);
    return true;
}

void NVSimpleEmvTransController::doEmvFallback(const std::shared_ptr<NVEmvTransInfo>& info) {
    // Fallback sends the failed end, then raises the fallback event, not the finished event.
    if (doDeviceEmvFinish(false)) publishFallbackEvent(info);
}

void NVSimpleEmvTransController::doEmvErrorHappens(const ErrorPtr& error) {
    if (doDeviceEmvFinish(false)) publishEmvErrorEvent(error);
}

bool NVSimpleEmvTransController::doDeviceEmvFinish(bool success) {
    {
        std::lock_guard lock(mutex_);
        // The check and the set under one lock make the end happen exactly once: when a cancel
        // races a step answer, the first to lock sends the command and the other gets false.
        if (currentStep_ == NVEmvTransStepFinished) return false;
        currentStep_ = NVEmvTransStepFinished;
    }
    // Called outside the lock, so reader I/O never holds the mutex.
    if (auto module = emvModule()) module->doEmvFinish0(success);
    return true;
}

// --- Events

void NVSimpleEmvTransController::publish(
    std::function<void(NVEmvControllerListener&, const std::shared_ptr<NVSimpleEmvTransController>&)> event) {
    // Holds the controller alive until the queued event has run.
    auto self = shared_from_this();
    operationQueue_->async([self, event = std::move(event)] {
        // Without a listener, events are dropped after being queued.
        if (self->listener_) event(*self->listener_, self);
    });
}

void NVSimpleEmvTransController::publishOnlineRequestEvent(const std::shared_ptr<NVEmvTransInfo>& data) {
    // The copy is taken when the event is raised, so later merges, such as the second issuance, do
    // not change what the listener sees.
    publish([info = snapshot(data)](NVEmvControllerListener& l, const std::shared_ptr<NVSimpleEmvTransController>& c) {
        l.onRequestOnline(c, info, nullptr);
    });
}

void NVSimpleEmvTransController::publishEmvFinishedEvent(bool success, const std::shared_ptr<NVEmvTransInfo>& data) {
    publish([success, info = snapshot(data)](NVEmvControllerListener& l,
                                             const std::shared_ptr<NVSimpleEmvTransController>&) {
        l.onEmvFinished(success, info, nullptr);
    });
}

void NVSimpleEmvTransController::publishFallbackEvent(const std::shared_ptr<NVEmvTransInfo>& data) {
    publish([info = snapshot(data)](NVEmvControllerListener& l, const std::shared_ptr<NVSimpleEmvTransController>&) {
        l.onFallback(info, nullptr);
    });
}

void NVSimpleEmvTransController::publishEmvErrorEvent(const ErrorPtr& error) {
    // The error object is shared, not copied.
    publish([error](NVEmvControllerListener& l, const std::shared_ptr<NVSimpleEmvTransController>& c) {
        l.onError(c, error);
    });
}

// --- The rest of the protocol

std::shared_ptr<NVEmvTransInfo> NVSimpleEmvTransController::transferInfoWithTags(
    const std::vector<std::int32_t>& tags) {
    auto module = emvModule();
    // Without a module the result is null; no transaction step is needed to call this.
    return module ? module->transInfoWithTags(tags) : nullptr;
}

std::optional<NVEmvCardInfo> NVSimpleEmvTransController::cardInfoWithTags(const std::vector<std::int32_t>& tags) {
    auto module = emvModule();
    return module ? module->cardInfoWithTags(tags) : std::nullopt;
}

void NVSimpleEmvTransController::selectApplicationWithAid(const std::any&) {
    // Only pushes a reason: no command and no event.
    push("UnsupportedOperationException:not support this application yet!");
}

void NVSimpleEmvTransController::sendPinInputResult(const std::any&) {
    push("UnsupportedOperationException:not support this application yet!");
}

void NVSimpleEmvTransController::transferConfirm(bool) {
    push("UnsupportedOperationException:not support this application yet!");
}

}  // namespace mx
