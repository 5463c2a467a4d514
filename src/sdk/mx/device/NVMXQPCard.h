// The contactless card module (type 6; not registered by the device, made over one): powers the
// field on and finds a card of a class, exchanges raw commands with a processor card, and runs
// an M1 card step by step (keys, authentication, block reads and writes, value increments and
// decrements); the caller orders the steps. Each operation blocks its caller until the answer or
// the link's own limit; results are none when no answer came, the other operations report nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/QPCardCommands.h"

namespace mx {

class NVMXQPCard : public NVAbstractModule {
  public:
    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleQPCard; }

    // `cardType` 0 type A, 1 type B, 2 M1; `timeout` goes to the reader.
    std::shared_ptr<NVQPResult> powerOnWithCardType(std::int32_t cardType, std::int32_t timeout);
    void powerOffWithTimeout(std::int32_t timeout);
    // The card's answer; the host waits the time-out's whole seconds (0: the link's own limit).
    std::optional<Bytes> callWithReq(const Bytes& req, double timeout);
    void storeKeyWithKeyMode(std::int32_t keyMode, std::int32_t keyIndex, const Bytes& key);
    void loadKeyWithKeyMode(std::int32_t keyMode, std::int32_t keyIndex);
    void authenticateByLoadedKeyWithKeyMode(std::int32_t keyMode, const Bytes& snr, std::int32_t blockNo);
    void authenticateByExtendKeyWithKeyMode(std::int32_t keyMode, const Bytes& snr, std::int32_t blockNo,
                                            const Bytes& key);
    // The block's 16 bytes.
    std::optional<Bytes> readDataBlock(std::int32_t blockNo);
    void writeDataBlock(std::int32_t blockNo, const Bytes& data);
    void incrementOperationWithBlockNo(std::int32_t blockNo, const Bytes& data);
    void decrementOperationWithBlockNo(std::int32_t blockNo, const Bytes& data);
};

}  // namespace mx
