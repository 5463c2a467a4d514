/*
 * Maps preset names to the reader's algorithm numbers and turns read-model lists into the track
 * mask. One static table feeds both the map builder and the single-preset lookup, so a row added
 * to it shows up in both.
 */
#include "sdk/mx/device/TrackEncryption.h"

namespace mx {

namespace {

// One table row: the preset text, the reader's algorithm number and its public-key index.
struct Mapped {
    const char* preset;
    std::int32_t encryptAlgorithm;
    std::int32_t publicKeyIndex;
};

// Algorithm numbers repeat (0 and 9 each appear twice), so the preset text is the only column that
// is unique.
constexpr Mapped kMapping[] = {
    {NVTrackEncryptAlgorithm_BY_RUVOR_MODEL, 0, 255},
    {NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL, 1, 255},
    {NVTrackEncryptAlgorithm_BY_MINIPAY_MODEL, 2, 255},
    {NVTrackEncryptAlgorithm_BY_FULLTRACK_ENCRYPT_MODEL, 0, 255},
    {NVTrackEncryptAlgorithm_BY_ICARDPAY_MODEL, 3, 255},
    {NVTrackEncryptAlgorithm_BY_ALLINPAY_MODEL, 4, 255},
    {NVTrackEncryptAlgorithm_BY_QDONE_MODEL, 5, 255},
    {NVTrackEncryptAlgorithm_BY_99BILL_MODEL, 6, 1},
    {NVTrackEncryptAlgorithm_BY_CHINAUMS_BOX_MODEL, 7, 255},
    {NVTrackEncryptAlgorithm_BY_LAKALA_KAIDIANBAO_MODEL, 8, 2},
    {NVTrackEncryptAlgorithm_BY_HEFU_MODEL, 9, 255},
    {NVTrackEncryptAlgorithm_BY_HANDPAY_MODEL, 9, 2},
    {NVTrackEncryptAlgorithm_BY_EPTOK_MODEL, 14, 2},
    {NVTrackEncryptAlgorithm_BY_GUOTONGFY_MODEL, 11, 2},
    {NVTrackEncryptAlgorithm_BY_DIANYIN_MODEL, 12, 2},
    {NVTrackEncryptAlgorithm_BY_HANXIN_MODEL, 13, 255},
    {NVTrackEncryptAlgorithm_BY_TORVANE_MODEL, 18, 255},
};

}  // namespace

// Built anew on each call. emplace never meets a duplicate key, because every preset text in the
// table differs.
std::map<std::string, NVAlgorithmModel> NVAlgorithmModel::algorithmMapping() {
    std::map<std::string, NVAlgorithmModel> out;
    for (const Mapped& m : kMapping) {
        out.emplace(m.preset, initWithEncryptAlogrithm(m.encryptAlgorithm, m.publicKeyIndex));
    }
    return out;
}

// A linear scan that compares text, not pointers, so any string with a preset's characters
// matches.
std::optional<NVAlgorithmModel> NVAlgorithmModel::get(std::string_view preset) {
    for (const Mapped& m : kMapping) {
        if (preset == m.preset) return initWithEncryptAlogrithm(m.encryptAlgorithm, m.publicKeyIndex);
    }
    return std::nullopt;
}

// Duplicates are harmless because bits are ORed: [1, 1, 3] gives 1, with the 3 dropped. A value of
// 18 ends the loop at once, so [4, 2, 18] also gives 18.
std::uint8_t NVSwipeReadModelUtil::toReadModel(const std::vector<std::int32_t>& readModels) {
    std::uint8_t mask = 0;
    for (std::int32_t model : readModels) {
        switch (model) {
            case MASK_FIRSTTRACK:
            case MASK_SECONDTRACK:
            case MASK_THIRDTRACK:
                mask |= static_cast<std::uint8_t>(model);
                break;
            case kReadModelStandalone:
                return kReadModelStandalone;
            default:
                break;
        }
    }
    return mask;
}

}  // namespace mx
