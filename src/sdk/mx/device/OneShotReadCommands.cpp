/*
 * Turns the caller's read arguments into the fields of the one-shot read command and decodes parts
 * of its answer. The constructor packs reader kinds into a bit mask and takes the key and
 * algorithm numbers. The answer's mask is turned back into reader kinds, and its seven-character
 * field is split into expiry and service code.
 */
#include "sdk/mx/device/OneShotReadCommands.h"

#include <algorithm>

#include "sdk/mx/device/CardReaderCommands.h"
#include "sdk/mx/device/TrackEncryption.h"

namespace mx {

// A time-out of 300 is sent as 255 and a negative one as 0.
NVMX11CmdOpenAndReadSimposResult::NVMX11CmdOpenAndReadSimposResult(const std::vector<std::int32_t>& moduleTypes,
                                                                   std::int32_t timeout,
                                                                   const std::vector<std::int32_t>& readModels,
                                                                   std::uint8_t panType, std::string_view preset,
                                                                   const NVWorkingKey& wk, Bytes systemTime,
                                                                   Bytes random, Bytes appendData)
    : timeout(std::clamp(timeout, 0, 255)),
      readModel(NVSwipeReadModelUtil::toReadModel(readModels)),
      acctMask(panType),
      keyIndex(wk.index),
      systemTime(std::move(systemTime)),
      keyPayload(wk.keyPayload()),
      random(std::move(random)),
      flowId(std::move(appendData)) {
    // Repeated kinds set the same bit again and unknown kinds set none, so
    // {kReaderKindContactless, kReaderKindSwiper} gives 0x05.
    for (std::int32_t kind : moduleTypes) {
        if (kind == kReaderKindSwiper) modelMask |= 0x01;
        if (kind == kReaderKindContactIC) modelMask |= 0x02;
        if (kind == kReaderKindContactless) modelMask |= 0x04;
    }
    // A preset without a model leaves both numbers at 0.
    if (auto model = NVAlgorithmModel::get(preset)) {
        encryptAlgorithm = model->encryptAlgorithm;
        algorithmType = model->algorithmType;
    }
}

std::vector<std::int32_t> NVMX11CmdOpenAndReadSimposResultResponse::moduleTypes() const {
    std::vector<std::int32_t> kinds;
    // Kinds come back in bit order, whatever order the command listed them in.
    if (modelMask & 0x01) kinds.push_back(kReaderKindSwiper);
    if (modelMask & 0x02) kinds.push_back(kReaderKindContactIC);
    if (modelMask & 0x04) kinds.push_back(kReaderKindContactless);
    return kinds;
}

namespace {

// The text when it is seven plain characters (the reader sends digits), else none.
std::optional<std::string> sevenCharacters(const std::optional<std::string>& text) {
    // A shorter, longer or non-ASCII field yields none for both validDate and serviceCode.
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
    // The last three characters: "2512201" gives "201" here and "2512" from validDate.
    return text->substr(4);
}

}  // namespace mx
