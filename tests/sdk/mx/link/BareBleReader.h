// Test peer: a bare MX-series BLE reader on the simulated radio. It offers the transparent data
// service and records what the phone writes, nothing more: no link-level reader behind it reads
// or answers the bytes.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ble/PeripheralServer.h"
#include "sdk/mx/link/NVPeripheral.h"

namespace mx::test {

class BareBleReader : public platform::ble::PeripheralServer {
  public:
    static constexpr const char* kServiceUUID = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";

    // `keepWrites` false: writes are only counted (their bytes are dropped at once).
    BareBleReader(const char* identifier, bool keepWrites)
        : PeripheralServer(
              platform::ble::Uuid::UUIDWithString(identifier), std::string("MX-BARE"),
              {{platform::ble::Uuid::UUIDWithString(kServiceUUID),
                {{platform::ble::Uuid::UUIDWithString(kReceiveDataServiceUUID), platform::ble::kPropertyNotify, {}},
                 {platform::ble::Uuid::UUIDWithString(kSendDataServiceUUID),
                  platform::ble::kPropertyWriteWithoutResponse,
                  {}}}}}),
          keepWrites_(keepWrites) {}

    int writes() const { return count_.load(); }
    std::vector<Bytes> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Sends `value` to the phone on the notify characteristic.
    void notifyPhone(Bytes value) {
        notify(platform::ble::Uuid::UUIDWithString(kReceiveDataServiceUUID), std::move(value));
    }

  protected:
    platform::ble::WriteReply onWrite(const platform::ble::Uuid&, ByteView data, platform::ble::WriteType) override {
        if (keepWrites_) {
            std::lock_guard lock(mutex_);
            written_.emplace_back(data.begin(), data.end());
        }
        ++count_;
        return platform::ble::WriteReply::ok();
    }

  private:
    const bool keepWrites_;
    std::atomic<int> count_{0};
    mutable std::mutex mutex_;
    std::vector<Bytes> written_;
};

}  // namespace mx::test
