// The shared vocabulary of magnetic-stripe reads: the named track-encryption presets, the
// mapping of a preset to the reader's algorithm number and public-key index, the padding and
// track-mask constants, and the conversion of a list of wanted tracks to the one-byte mask.
// Plain values and pure conversions; nothing here talks to the reader.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

// The presets: each text is the preset's own name.
inline constexpr const char* NVTrackEncryptAlgorithm_BY_RUVOR_MODEL = "BY_RUVOR_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL = "BY_UNIONPAY_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_DUKPT_MODEL = "BY_DUKPT_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_MINIPAY_MODEL = "BY_MINIPAY_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_FULLTRACK_ENCRYPT_MODEL = "BY_FULLTRACK_ENCRYPT_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_ICARDPAY_MODEL = "BY_ICARDPAY_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_ALLINPAY_MODEL = "BY_ALLINPAY_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_QDONE_MODEL = "BY_QDONE_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_99BILL_MODEL = "BY_99BILL_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_CHINAUMS_BOX_MODEL = "BY_CHINAUMS_BOX_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_LAKALA_KAIDIANBAO_MODEL = "BY_LAKALA_KAIDIANBAO_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_HEFU_MODEL = "BY_HEFU_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_HANDPAY_MODEL = "BY_HANDPAY_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_EPTOK_MODEL = "BY_EPTOK_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_GUOTONGFY_MODEL = "BY_GUOTONGFY_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_DIANYIN_MODEL = "BY_DIANYIN_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_HANXIN_MODEL = "BY_HANXIN_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_YIFUBAO_MODEL = "BY_YIFUBAO_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_TORVANE_MODEL = "BY_TORVANE_MODEL";
inline constexpr const char* NVTrackEncryptAlgorithm_BY_M10_MODEL = "BY_M10_MODEL";

// The presets by name, in the order of the list above.
class NVTrackEncryptAlgorithm {
  public:
    static const char* BY_RUVOR_MODEL() { return NVTrackEncryptAlgorithm_BY_RUVOR_MODEL; }
    static const char* BY_UNIONPAY_MODEL() { return NVTrackEncryptAlgorithm_BY_UNIONPAY_MODEL; }
    static const char* BY_DUKPT_MODEL() { return NVTrackEncryptAlgorithm_BY_DUKPT_MODEL; }
    static const char* BY_MINIPAY_MODEL() { return NVTrackEncryptAlgorithm_BY_MINIPAY_MODEL; }
    static const char* BY_FULLTRACK_ENCRYPT_MODEL() { return NVTrackEncryptAlgorithm_BY_FULLTRACK_ENCRYPT_MODEL; }
    static const char* BY_ICARDPAY_MODEL() { return NVTrackEncryptAlgorithm_BY_ICARDPAY_MODEL; }
    static const char* BY_ALLINPAY_MODEL() { return NVTrackEncryptAlgorithm_BY_ALLINPAY_MODEL; }
    static const char* BY_QDONE_MODEL() { return NVTrackEncryptAlgorithm_BY_QDONE_MODEL; }
    static const char* BY_99BILL_MODEL() { return NVTrackEncryptAlgorithm_BY_99BILL_MODEL; }
    static const char* BY_CHINAUMS_BOX_MODEL() { return NVTrackEncryptAlgorithm_BY_CHINAUMS_BOX_MODEL; }
    static const char* BY_LAKALA_KAIDIANBAO_MODEL() { return NVTrackEncryptAlgorithm_BY_LAKALA_KAIDIANBAO_MODEL; }
    static const char* BY_HEFU_MODEL() { return NVTrackEncryptAlgorithm_BY_HEFU_MODEL; }
    static const char* BY_HANDPAY_MODEL() { return NVTrackEncryptAlgorithm_BY_HANDPAY_MODEL; }
    static const char* BY_EPTOK_MODEL() { return NVTrackEncryptAlgorithm_BY_EPTOK_MODEL; }
    static const char* BY_GUOTONGFY_MODEL() { return NVTrackEncryptAlgorithm_BY_GUOTONGFY_MODEL; }
    static const char* BY_DIANYIN_MODEL() { return NVTrackEncryptAlgorithm_BY_DIANYIN_MODEL; }
    static const char* BY_HANXIN_MODEL() { return NVTrackEncryptAlgorithm_BY_HANXIN_MODEL; }
    static const char* BY_YIFUBAO_MODEL() { return NVTrackEncryptAlgorithm_BY_YIFUBAO_MODEL; }
    static const char* BY_TORVANE_MODEL() { return NVTrackEncryptAlgorithm_BY_TORVANE_MODEL; }
    static const char* BY_M10_MODEL() { return NVTrackEncryptAlgorithm_BY_M10_MODEL; }
};

// Padding types of the read commands' algorithm-mode or padding field.
inline constexpr std::int32_t DATA_WITH_PADDING = 1;
inline constexpr std::int32_t DATA_WITHOUT_PADDING = 0;
// The algorithms the symmetric-encryption read accepts.
inline constexpr const char* DES_WITH_SECURITY_PADDING = "DES_WITH_SECURITY_PADDING";
inline constexpr const char* DES_WITHOUT_SECURITY_PADDING = "DES_WITHOUT_SECURITY_PADDING";
// The bits of the one-byte track mask.
inline constexpr std::int32_t MASK_FIRSTTRACK = 1;
inline constexpr std::int32_t MASK_SECONDTRACK = 2;
inline constexpr std::int32_t MASK_THIRDTRACK = 4;
// The read model that stands alone (not combined with the track bits).
inline constexpr std::int32_t kReadModelStandalone = 18;

// The reader's numbers for a preset: algorithm number, algorithm type (mode) and the index of
// its public key (255: none).
class NVAlgorithmModel {
  public:
    NVAlgorithmModel() = default;
    explicit NVAlgorithmModel(std::int32_t encryptAlgorithm) : encryptAlgorithm(encryptAlgorithm) {}
    NVAlgorithmModel(std::int32_t encryptAlgorithm, std::int32_t algorithmType)
        : encryptAlgorithm(encryptAlgorithm), algorithmType(algorithmType) {}
    NVAlgorithmModel(std::int32_t encryptAlgorithm, std::int32_t algorithmType, std::int32_t publicKeyIndex)
        : encryptAlgorithm(encryptAlgorithm), algorithmType(algorithmType), publicKeyIndex(publicKeyIndex) {}
    static NVAlgorithmModel initWithEncryptAlogrithm(std::int32_t encryptAlgorithm, std::int32_t publicKeyIndex) {
        return NVAlgorithmModel(encryptAlgorithm, 0, publicKeyIndex);
    }

    // A fresh map from the 17 mapped presets to their models (BY_DUKPT_MODEL, BY_YIFUBAO_MODEL
    // and BY_M10_MODEL have none).
    static std::map<std::string, NVAlgorithmModel> algorithmMapping();
    // The model of a preset; none for an unmapped preset or any other text.
    static std::optional<NVAlgorithmModel> get(std::string_view preset);

    bool operator==(const NVAlgorithmModel&) const = default;

    std::int32_t encryptAlgorithm = 0;
    std::int32_t algorithmType = 0;
    std::int32_t publicKeyIndex = 0;
};

class NVSwipeReadModelUtil {
  public:
    // The track mask of a read-model list: 1, 2 and 4 set their bits, 18 answers 18 at once
    // whatever else the list holds, other values are dropped ([2, 4] → 6, [1, 18] → 18).
    static std::uint8_t toReadModel(const std::vector<std::int32_t>& readModels);
};

}  // namespace mx
