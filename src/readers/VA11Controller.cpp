/*
 * A process-wide EMV listener that only logs. getInstance builds it once under a lock and also
 * builds the field-55 tag list then. deviceInfo reads the CSN through a device the caller passes
 * in. The request and finish callbacks do nothing. onRequestOnline logs the Nolvar IC block, and
 * fallback and error log a fixed line.
 */
#include "readers/VA11Controller.h"

#include <mutex>
#include <vector>

#include "platform/log/Log.h"
#include "readers/Log.h"
#include "readers/NVICCard.h"
#include "readers/NolvarCardData.h"
#include "sdk/mx/device/DeviceInfoCommands.h"

namespace readers {

std::shared_ptr<VA11Controller> VA11Controller::getInstance() {
    static std::mutex classLock;
    static std::shared_ptr<VA11Controller>* instance = nullptr;
    std::lock_guard lock(classLock);
    if (!instance) {
        // The shared_ptr holder is never deleted, so the object lives until the process exits.
        instance = new std::shared_ptr<VA11Controller>(new VA11Controller());
        (void)L_55TAGS();
    }
    return *instance;
}

std::optional<std::string> VA11Controller::deviceInfo(mx::NVDevice& device) {
    auto info = device.va11DeviceInfo();
    if (!info) return std::nullopt;
    // An answer without a CSN gives empty text, unlike a failed exchange, which gives none.
    return info->CSN().value_or("");
}

const std::vector<std::int32_t>& VA11Controller::L_55TAGS() {
    static const std::vector<std::int32_t> tags = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95,   0x9A,
                                                   0x9C,   0x9F02, 0x5F2A, 0x82,   0x9F1A, 0x9F03, 0x9F33,
                                                   0x9F34, 0x9F35, 0x9F1E, 0x84,   0x9F09, 0x9F41, 0x9F63};
    return tags;
}

void VA11Controller::onRequestOnline(const Controller&, const TransInfo& context, const mx::ErrorPtr&) {
    // Nothing is logged without a context or without encrypted data.
    if (!context || !context->encrypt_data) return;
    // A missing card sequence number is logged as empty text.
    if (auto block = cutNolvarIcBlock(*context->encrypt_data))
        logNolvarIcBlock(*block, context->cardSequenceNumber.value_or(""));
}

void VA11Controller::onFallback(const TransInfo&, const mx::ErrorPtr&) {
    platform::log::info(kLogModule) << "交易降级";
}

void VA11Controller::onError(const Controller&, const mx::ErrorPtr&) {
    platform::log::info(kLogModule) << "emv交易失败";
}

}  // namespace readers
