// The simulator's key pairs installed as the configuration's credential keys while alive, so
// tests read back what the encoder wrote with the private halves.
#pragma once

#include <memory>

#include "app/config/AppConfig.h"
#include "sim/platform/SimKeys.h"

namespace app::test {

class TestKeys {
  public:
    TestKeys();
    ~TestKeys();
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;

    const sim::SimKeys& keys() const { return *keys_; }

  private:
    std::shared_ptr<sim::SimKeys> keys_;
    std::shared_ptr<const AppConfig> previous_;
};

}  // namespace app::test
