// The record-store module (registered under type 15): named record files in the reader's own
// storage, each created once with a record length and two search fields (offset and length
// inside a record). Every operation is one command, waits at most 10 seconds, and blocks its
// caller. Counts, adds and updates give -1 when no answer came; reads give none. The error
// slot (may be null) receives the exchange's error, or the reader's refusal of an add or update
// (stat 1: -8000 "file system error", stat 2: -7999 "content's length is limited", in the
// domain "NVMXStore"), which is returned as it stands. Texts travel in GB18030: a text that is
// not valid UTF-8 is refused before sending, and a record that is no GB18030 text reads as none,
// each with -1 in the domain "NVMXStore" in the slot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/device/NVAbstractModule.h"

namespace mx {

class NVMXStore : public NVAbstractModule {
  public:
    static constexpr int kTimeoutSeconds = 10;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleStore; }

    void initStoreWithRecordName(const std::string& recordName, std::int32_t recordLen, std::int32_t field1Offset,
                                 std::int32_t field1Len, std::int32_t field2Offset, std::int32_t field2Len,
                                 ErrorPtr* error);
    std::int32_t getStoreRecordNumWithRecordName(const std::string& recordName, ErrorPtr* error);
    std::int32_t addStoreRecordWithRecordName(const std::string& recordName, const std::string& recordContent,
                                              ErrorPtr* error);
    std::int32_t addStoreRecordWithRecordName(const std::string& recordName, const Bytes& recordContentData,
                                              ErrorPtr* error);
    std::int32_t updateStoreRecordWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                 const std::string& field1, const std::string& field2,
                                                 const std::string& recordContent, ErrorPtr* error);
    std::int32_t updateStoreRecordWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                 const std::string& field1, const std::string& field2,
                                                 const Bytes& recordContentData, ErrorPtr* error);
    // The record as text (GB18030), or none.
    std::optional<std::string> getStoreRecordWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                            const std::string& field1, const std::string& field2,
                                                            ErrorPtr* error);
    std::optional<Bytes> getStoreRecordDataWithRecordName(const std::string& recordName, std::int32_t recordNo,
                                                          const std::string& field1, const std::string& field2,
                                                          ErrorPtr* error);
};

}  // namespace mx
