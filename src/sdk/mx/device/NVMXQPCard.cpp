/*
 * Each card operation builds one command, sends it through invoke, and either casts the answer to
 * the expected response type or drops it. Power-on turns the answer into an NVQPResult holding the
 * card class, serial number and ATQA, and exchanges and block reads hand back the answer's data.
 * No state is kept between calls here, so the caller orders power-on, key loading, authentication
 * and block access.
 */
#include "sdk/mx/device/NVMXQPCard.h"

namespace mx {

// Only the three known card classes have a name; any other value gives none.
std::optional<std::string> NVQPResult::qpCardName() const {
    switch (qpCardType) {
        case kQPCardTypeA:
            return "A卡";
        case kQPCardTypeB:
            return "B卡";
        case kQPCardTypeM1:
            return "M1卡";
        default:
            return std::nullopt;
    }
}

std::shared_ptr<NVQPResult> NVMXQPCard::powerOnWithCardType(std::int32_t cardType, std::int32_t timeout) {
    // The reader's time-out travels inside the command; invoke gets no wait, so the host uses the
    // executor's default.
    auto answer = std::dynamic_pointer_cast<NVCmdQPCardEnableResponse>(
        invoke(std::make_shared<NVCmdQPCardEnable>(cardType, timeout)));
    if (!answer) return nullptr;
    // The answer's fields go into a new result; a failed cast (no answer or another type) gives
    // null.
    return std::make_shared<NVQPResult>(answer->qpCardType, answer->cardSerialNo, answer->ATQA);
}

void NVMXQPCard::powerOffWithTimeout(std::int32_t timeout) {
    (void)invoke(std::make_shared<NVCmdQPCardDisable>(timeout));
}

std::optional<Bytes> NVMXQPCard::callWithReq(const Bytes& req, double timeout) {
    auto answer = std::dynamic_pointer_cast<NVCmdQPCardCallResponse>(
        invoke(std::make_shared<NVCmdQPCardCall>(req), wholeSeconds(timeout)));
    if (!answer) return std::nullopt;
    return answer->data;
}

void NVMXQPCard::storeKeyWithKeyMode(std::int32_t keyMode, std::int32_t keyIndex, const Bytes& key) {
    (void)invoke(std::make_shared<NVCmdQPCardStoreKey>(keyMode, keyIndex, key));
}

void NVMXQPCard::loadKeyWithKeyMode(std::int32_t keyMode, std::int32_t keyIndex) {
    (void)invoke(std::make_shared<NVCmdQPCardLoadKey>(keyMode, keyIndex));
}

void NVMXQPCard::authenticateByLoadedKeyWithKeyMode(std::int32_t keyMode, const Bytes& snr, std::int32_t blockNo) {
    (void)invoke(std::make_shared<NVCmdQPAuthByLoadKey>(keyMode, blockNo, snr));
}

void NVMXQPCard::authenticateByExtendKeyWithKeyMode(std::int32_t keyMode, const Bytes& snr, std::int32_t blockNo,
                                                    const Bytes& key) {
    (void)invoke(std::make_shared<NVCmdQPAuthByExtendKey>(keyMode, blockNo, snr, key));
}

std::optional<Bytes> NVMXQPCard::readDataBlock(std::int32_t blockNo) {
    // No wait is given, so the executor's default applies.
    auto answer =
        std::dynamic_pointer_cast<NVCmdQPCardReadDataResponse>(invoke(std::make_shared<NVCmdQPCardReadData>(blockNo)));
    if (!answer) return std::nullopt;
    return answer->data;
}

void NVMXQPCard::writeDataBlock(std::int32_t blockNo, const Bytes& data) {
    (void)invoke(std::make_shared<NVCmdQPCardWriteData>(blockNo, data));
}

void NVMXQPCard::incrementOperationWithBlockNo(std::int32_t blockNo, const Bytes& data) {
    (void)invoke(std::make_shared<NVCmdQPCardIncrement>(blockNo, data));
}

void NVMXQPCard::decrementOperationWithBlockNo(std::int32_t blockNo, const Bytes& data) {
    (void)invoke(std::make_shared<NVCmdQPCardDecrement>(blockNo, data));
}

}  // namespace mx
