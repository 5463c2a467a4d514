// The record-store commands (class byte C1): create a record file (C101), count its records
// (C102), add (C103), update (C104) and read (C105) a record by number or by its search fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"
#include "sdk/mx/model/NVStringSerializer.h"
#include "sdk/mx/model/ValueCodecs.h"

namespace mx {

// What the reader reports for an add or update.
inline constexpr std::int32_t kStoreDone = 0;
inline constexpr std::int32_t kStoreFileSystemError = 1;  // error -8000
inline constexpr std::int32_t kStoreContentTooLong = 2;   // error -7999

class NVCmdInitStoreResponse : public Answer<NVCmdInitStoreResponse> {};
// Creating a file fixes each record's length and where its two search fields lie, given as an
// offset and a length within the record. These are the fields that C104 and C105 match when they
// are given record number 0.
class NVCmdInitStore : public Command<NVCmdInitStore> {
  public:
    static constexpr CommandCode kCode{"C101"};
    using Response = NVCmdInitStoreResponse;
    static constexpr auto instructionFields() {
        // Positions 0 to 5 give the order of the fields; the name field here is maxLen(12), and
        // each number goes as two bytes through NVInteger2Serializer.
        return fieldTable(MX_FIELD(recordName, NVStringSerializer, "记录名", 0, maxLen(12)),
                          MX_FIELD(recordLen, NVInteger2Serializer, "每条记录长度", 1, fixLen(2)),
                          MX_FIELD(field1Offset, NVInteger2Serializer, "检索字段 1 在记录中的 偏移", 2, fixLen(2)),
                          MX_FIELD(field1Len, NVInteger2Serializer, "检索字段 1 的长度", 3, fixLen(2)),
                          MX_FIELD(field2Offset, NVInteger2Serializer, "检索字段 2 在记录中的 偏移", 4, fixLen(2)),
                          MX_FIELD(field2Len, NVInteger2Serializer, "检索字段 2 的长度", 5, fixLen(2)));
    }
    NVCmdInitStore() = default;
    // Member-wise constructor. The default constructor leaves recordName unset and every number at
    // 0.
    NVCmdInitStore(std::string recordName, std::int32_t recordLen, std::int32_t field1Offset, std::int32_t field1Len,
                   std::int32_t field2Offset, std::int32_t field2Len)
        : recordName(std::move(recordName)),
          recordLen(recordLen),
          field1Offset(field1Offset),
          field1Len(field1Len),
          field2Offset(field2Offset),
          field2Len(field2Len) {}
    std::optional<std::string> recordName;
    std::int32_t recordLen = 0;
    std::int32_t field1Offset = 0;
    std::int32_t field1Len = 0;
    std::int32_t field2Offset = 0;
    std::int32_t field2Len = 0;
};

// The count comes back as one four-byte number, the answer's only field.
class NVCmdGetStoreRecordNumResponse : public Answer<NVCmdGetStoreRecordNumResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(recordNum, NVInteger4Serializer, "记录名", 0, fixLen(4)));
    }
    std::int32_t recordNum = 0;
};
// Asks how many records a file holds; only the file name is sent.
class NVCmdGetStoreRecordNum : public Command<NVCmdGetStoreRecordNum> {
  public:
    static constexpr CommandCode kCode{"C102"};
    using Response = NVCmdGetStoreRecordNumResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(recordName, NVStringSerializer, "记录名", 0, maxLen(24)));
    }
    NVCmdGetStoreRecordNum() = default;
    explicit NVCmdGetStoreRecordNum(std::string recordName) : recordName(std::move(recordName)) {}
    std::optional<std::string> recordName;
};

// The answer of an add or update: the reader's result.
template <class SelfT>
class StoreStatAnswer : public Answer<SelfT> {
  public:
    // Shared by the C103 and C104 answers: a single one-byte result, compared against kStoreDone
    // and the kStore codes above.
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(stat, NVIntegerSerializer, "执行结果", 0, fixLen(1)));
    }
    std::int32_t stat = 0;

  protected:
    using Self = StoreStatAnswer;
};

class NVCmdAddStoreRecordResponse : public StoreStatAnswer<NVCmdAddStoreRecordResponse> {};
// Appends a record of up to 1024 content bytes to the named file. No record number or search
// values are sent, and the reader answers with stat.
class NVCmdAddStoreRecord : public Command<NVCmdAddStoreRecord> {
  public:
    static constexpr CommandCode kCode{"C103"};
    using Response = NVCmdAddStoreRecordResponse;
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(recordName, NVStringSerializer, "记录名", 0, maxLen(24)),
                          MX_FIELD(recordContent, NVByteArrSerializer, "记录内容", 1, maxLen(1024)));
    }
    NVCmdAddStoreRecord() = default;
    NVCmdAddStoreRecord(std::string recordName, Bytes recordContent)
        : recordName(std::move(recordName)), recordContent(std::move(recordContent)) {}
    std::optional<std::string> recordName;
    std::optional<Bytes> recordContent;
};

// A record named by its number, or (number 0) by the values of its search fields.
template <class SelfT>
class RecordCommand : public Command<SelfT> {
  public:
    std::optional<std::string> recordName;
    std::int32_t recordNo = 0;
    std::optional<std::string> field1;
    std::optional<std::string> field2;

  protected:
    using Self = RecordCommand;
    // Fixes positions 0 to 3: the name, a four-byte number, and two search values of up to 32
    // each. Subclasses add their own fields from position 4, as C104 does with its content.
    static constexpr auto recordFields() {
        return fieldTable(MX_FIELD(recordName, NVStringSerializer, "记录名", 0, maxLen(24)),
                          MX_FIELD(recordNo, NVInteger4Serializer, "记录号", 1, fixLen(4)),
                          MX_FIELD(field1, NVStringSerializer, "检索字段 1", 2, maxLen(32)),
                          MX_FIELD(field2, NVStringSerializer, "检索字段 2", 3, maxLen(32)));
    }
    // Fills the four inherited fields in one call, because a derived constructor cannot name base
    // members in its initializer list.
    void set(std::string name, std::int32_t no, std::string f1, std::string f2) {
        recordName = std::move(name);
        recordNo = no;
        field1 = std::move(f1);
        field2 = std::move(f2);
    }
};

class NVCmdUpdateStoreRecordResponse : public StoreStatAnswer<NVCmdUpdateStoreRecordResponse> {};
class NVCmdUpdateStoreRecord : public RecordCommand<NVCmdUpdateStoreRecord> {
  public:
    static constexpr CommandCode kCode{"C104"};
    using Response = NVCmdUpdateStoreRecordResponse;
    static constexpr auto instructionFields() {
        // Appends the content at position 4, after the four record fields, so an update names its
        // record exactly as a read does.
        return fieldTable(recordFields(),
                          fieldTable(MX_FIELD(recordContent, NVByteArrSerializer, "记录内容", 4, maxLen(1024))));
    }
    NVCmdUpdateStoreRecord() = default;
    // The content is initialized before the body runs, and set then fills the inherited record
    // fields.
    NVCmdUpdateStoreRecord(std::string recordName, std::int32_t recordNo, std::string field1, std::string field2,
                           Bytes recordContent)
        : recordContent(std::move(recordContent)) {
        set(std::move(recordName), recordNo, std::move(field1), std::move(field2));
    }
    std::optional<Bytes> recordContent;

  protected:
    using Self = NVCmdUpdateStoreRecord;
};

// The read answer carries only the record's bytes, up to 1024 of them.
class NVCmdGetStoreRecordResponse : public Answer<NVCmdGetStoreRecordResponse> {
  public:
    static constexpr auto instructionFields() {
        return fieldTable(MX_FIELD(recordContent, NVByteArrSerializer, "记录内容", 0, maxLen(1024)));
    }
    std::optional<Bytes> recordContent;
};
// Reads one record, either by number or, with number 0, by its search values. It sends exactly the
// record fields and nothing more.
class NVCmdGetStoreRecord : public RecordCommand<NVCmdGetStoreRecord> {
  public:
    static constexpr CommandCode kCode{"C105"};
    using Response = NVCmdGetStoreRecordResponse;
    static constexpr auto instructionFields() { return recordFields(); }
    NVCmdGetStoreRecord() = default;
    // The base members are default-initialized first and then overwritten by set.
    NVCmdGetStoreRecord(std::string recordName, std::int32_t recordNo, std::string field1, std::string field2) {
        set(std::move(recordName), recordNo, std::move(field1), std::move(field2));
    }
};

}  // namespace mx
