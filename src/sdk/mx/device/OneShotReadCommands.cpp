#include "sdk/mx/device/OneShotReadCommands.h"

#include <algorithm>

#include "sdk/mx/device/CardReaderCommands.h"

namespace mx {

std::vector<std::int32_t> NVMX11CmdOpenAndReadSimposResultResponse::moduleTypes() const {
    std::vector<std::int32_t> kinds;
    if (modelMask & 0x01) kinds.push_back(kReaderKindSwiper);
    if (modelMask & 0x02) kinds.push_back(kReaderKindContactIC);
    if (modelMask & 0x04) kinds.push_back(kReaderKindContactless);
    return kinds;
}

namespace {

// The text when it is seven plain characters (the reader sends digits), else none.
std::optional<std::string> sevenCharacters(const std::optional<std::string>& text) {
    if (!text || text->size() != 7) return std::nullopt;
    if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::string> NVMX11CmdOpenAndReadSimposResultResponse::validDate() const {
    auto text = sevenCharacters(validDateServiceCode);
    if (!text) return std::nullopt;
    return text->substr(0, 4);
}

std::optional<std::string> NVMX11CmdOpenAndReadSimposResultResponse::serviceCode() const {
    auto text = sevenCharacters(validDateServiceCode);
    if (!text) return std::nullopt;
    return text->substr(4);
}

}  // namespace mx
