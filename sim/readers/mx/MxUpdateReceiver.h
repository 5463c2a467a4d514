// The emulated reader's receiver of application images (1D09): it collects the chunks, answers
// each with the SHA-1 digest of the bytes it received, and answers the closing command with a
// scripted code ("00" installs; "01" to "06" refuse, "06" meaning the version is the same).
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

class MxUpdateReceiver : public std::enable_shared_from_this<MxUpdateReceiver> {
  public:
    static std::shared_ptr<MxUpdateReceiver> install(const std::shared_ptr<MxReaderEmulator>& reader);

    // The answer code of the closing command.
    void setClosingCode(std::string code);
    // Chunk `index` (0 for the first) is refused with `code`, or, with "00", answered with a
    // digest that is not the chunk's.
    void setChunkFault(std::size_t index, std::string code);

    // The image as received so far (the chunks of the last transfer, in order).
    Bytes image() const;
    // The request state of every 1D09 received, in order.
    std::vector<std::int32_t> requestStates() const;
    // The request state of the last closing command, if one came; and whether it installed.
    std::optional<std::int32_t> closingState() const;
    bool installed() const;

  private:
    MxUpdateReceiver() = default;
    MxReply receive(const MxRequest& request);

    mutable std::mutex mutex_;
    std::string closingCode_ = "00";
    std::map<std::size_t, std::string> faults_;
    Bytes image_;
    std::size_t chunks_ = 0;
    std::vector<std::int32_t> states_;
    std::optional<std::int32_t> closingState_;
    bool installed_ = false;
};

}  // namespace sim
