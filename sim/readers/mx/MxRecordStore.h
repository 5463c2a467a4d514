// The emulated reader's record files (C101 to C105) and its buzzer and indicator light (1D01,
// 1D02, kept as a log).
//
// A file is made (or made anew, empty) with a record length and two search fields (offset and
// length in a record). A record is added at the end (stat 2 when longer than the record length,
// stat 1 when the file does not exist); it is named by its number (from 1) or, with number 0, by
// the search values: a record matches when each non-empty value equals its field's bytes with
// trailing zero bytes dropped (bytes past a record's end count as zero). An update rewrites the
// record it names (stat 1 when none). A count or read of a file that does not exist, or a read
// that names no record, answers "01". Names and search values are GB18030.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/readers/mx/MxReaderEmulator.h"

namespace sim {

struct MxRecordFile {
    int recordLen = 0;
    int field1Offset = 0;
    int field1Len = 0;
    int field2Offset = 0;
    int field2Len = 0;
    std::vector<Bytes> records;
};

struct MxBeep {
    int times = 0;
    int frequence = 0;
    int pertime = 0;
    int interval = 0;
};

struct MxFlash {
    int times = 0;
    std::uint8_t color = 0;
    int interval = 0;
};

class MxRecordStore : public std::enable_shared_from_this<MxRecordStore> {
  public:
    static std::shared_ptr<MxRecordStore> install(const std::shared_ptr<MxReaderEmulator>& reader);

    std::optional<MxRecordFile> file(const std::string& name) const;
    std::vector<MxBeep> beeps() const;
    std::vector<MxFlash> flashes() const;

  private:
    MxRecordStore() = default;
    void installRoutes(const std::shared_ptr<MxReaderEmulator>& reader);
    MxReply create(const MxRequest& request);
    MxReply count(const MxRequest& request);
    MxReply add(const MxRequest& request);
    MxReply update(const MxRequest& request);
    MxReply read(const MxRequest& request);
    // Under mutex_: the index of the record a request names, or none.
    std::optional<std::size_t> find(const MxRecordFile& file, std::int32_t recordNo, const Bytes& field1,
                                    const Bytes& field2) const;

    mutable std::mutex mutex_;
    std::map<std::string, MxRecordFile> files_;
    std::vector<MxBeep> beeps_;
    std::vector<MxFlash> flashes_;
};

}  // namespace sim
