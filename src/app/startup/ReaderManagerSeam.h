// The start-up's reader-manager seam, served by the reader manager. The manager reads the
// allowed reader kinds from the session record whenever a reader is plugged in.
#pragma once

#include <memory>

#include "app/startup/StartupSeams.h"

namespace readers {
class PosManager;
}

namespace app {

class ReaderManagerSeam final : public PosManagerSeam {
  public:
    // The shared reader manager when none is given.
    explicit ReaderManagerSeam(std::shared_ptr<readers::PosManager> manager = nullptr);

    void posNotification() override;
    void getDevice(const std::optional<std::string>& kinds) override;
    bool getPluggedType() override;

    const std::shared_ptr<readers::PosManager>& manager() const { return manager_; }

  private:
    std::shared_ptr<readers::PosManager> manager_;
};

}  // namespace app
