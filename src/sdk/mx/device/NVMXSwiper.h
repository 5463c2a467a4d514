// The magnetic-stripe swiper module (type 4): opens and closes the stand-alone swiper and reads
// the tracks in plain form or encrypted by the reader. Every operation blocks its caller until
// the reader answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/mx/device/NVAbstractModule.h"
#include "sdk/mx/device/NVSwipeResult.h"
#include "sdk/mx/device/NVWorkingKey.h"

namespace mx {

class NVMXSwiper : public NVAbstractModule {
  public:
    // The wait of a plain read.
    static constexpr int kPlainReadTimeoutSeconds = 15;

    using NVAbstractModule::NVAbstractModule;
    bool isStandardModule() const override { return true; }
    std::int32_t standardModuleType() const override { return kModuleSwiper; }

    // Opens the swiper (read mode 2) for up to `timeout` seconds (1 to 255): yes on a success
    // answer; no for another time-out, which sends nothing.
    bool checkOpenSwiperWithTimeout(std::int32_t timeout);
    void closeSwiper();
    // The plain tracks (15 s); none when no answer came, a result without tracks when the reader
    // reported a result type other than 0.
    std::shared_ptr<NVSwipeResult> readPlainResultWithReadModel(std::uint32_t readModel);
    std::shared_ptr<NVSwipeResult> readPlainResultWithReadModels(const std::vector<std::int32_t>& readModels);
    // The symmetric-encryption read (D103 with the algorithm text "RSA", which names no padding,
    // so the command goes without a public-key index, mode or random). Its answer carries no
    // result the SDK reads, so this is always none: the effect is the read on the reader.
    std::shared_ptr<NVSwipeResult> readPKIResultWithReadModel(std::int32_t readModel, const std::string& flowId,
                                                              const std::optional<Bytes>& random);
    // The encrypted read (D105, padding type 0): the account, read models and encrypted tracks,
    // or none when no answer came.
    std::shared_ptr<NVSwipeResult> readSimposResultWithReadModel(const std::vector<std::int32_t>& readModels,
                                                                 const NVWorkingKey& wk,
                                                                 const std::optional<Bytes>& seed,
                                                                 const std::optional<std::string>& flowId,
                                                                 std::string_view encryptAlgorithm);
    // The same with a padding type, also giving expiry, service code, key serial number and extra
    // data; never none (result type 7 when no answer came).
    std::shared_ptr<NVSwipeResult> readSimposResultWithReadModel(
        const std::vector<std::int32_t>& readModels, std::int32_t trackSecurityPaddingType, const NVWorkingKey& wk,
        const std::optional<Bytes>& seed, const std::optional<std::string>& flowId, std::string_view encryptAlgorithm);
    std::shared_ptr<NVSwipeResult> readEncryptResultWithReadModel(
        const std::vector<std::int32_t>& readModels, std::int32_t securePaddingType, const NVWorkingKey& wk,
        std::string_view encryptAlgorithm, const std::optional<Bytes>& seed, const std::optional<std::string>& flowId);
    std::shared_ptr<NVSwipeResult> readEncryptResultWithReadModel(const std::vector<std::int32_t>& readModels,
                                                                  const NVWorkingKey& wk,
                                                                  std::string_view encryptAlgorithm);
};

}  // namespace mx
