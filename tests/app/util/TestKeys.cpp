/*
 * Loads or creates the simulator's key pairs and installs a configuration carrying their three
 * public keys, in PIN, password and quick-pay order. The destructor puts back the configuration
 * that was current before construction.
 */
#include "tests/app/util/TestKeys.h"

namespace app::test {

TestKeys::TestKeys() : keys_(sim::SimKeys::loadOrCreate("")), previous_(AppConfig::current()) {
    auto [pin, password, quickPay] = keys_->publicKeys();
    nlohmann::ordered_json json = {
        {"platform", {{"host", "127.0.0.1"}, {"port", 9}}},
        {"mall", {{"host", "127.0.0.1"}, {"port", 9}}},
        {"signingKey", "0123456789abcdefghijklmnopqrstuv"},
        {"rsaPublicKeys", {pin, password, quickPay}},
    };
    std::string error;
    AppConfig::install(AppConfig::fromJson(json, error));
}

TestKeys::~TestKeys() { AppConfig::install(previous_); }

}  // namespace app::test
