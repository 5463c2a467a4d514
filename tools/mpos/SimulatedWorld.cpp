#include "SimulatedWorld.h"

namespace mpos {

std::shared_ptr<app::AppConfig> configForSimulators(const app::AppConfig& base, int platformPort, int mallPort,
                                                    const sim::SimKeys& keys, std::string& error) {
    nlohmann::ordered_json json = base.raw;
    json["platform"] = {
        {"scheme", "http"}, {"host", "127.0.0.1"}, {"port", platformPort}, {"path", "/unifiedAction.do"}};
    json["mall"] = {{"scheme", "http"}, {"host", "127.0.0.1"}, {"port", mallPort}, {"path", "/hdcctp/"}};
    // The web pages are the platform simulator's.
    auto web = json.contains("web") && json["web"].is_object() ? json["web"] : nlohmann::ordered_json::object();
    std::string site = "http://127.0.0.1:" + std::to_string(platformPort);
    web["product"] = {{"scheme", "http"}, {"host", "127.0.0.1"}, {"port", platformPort}, {"path", "/"}};
    web["help"] = web["product"];
    web["userAgreement"] = site + "/agreement?";
    web["companySite"] = site + "/company";
    json["web"] = web;
    auto [pin, password, quickPay] = keys.publicKeys();
    json["rsaPublicKeys"] = {pin, password, quickPay};
    return app::AppConfig::fromJson(json, error);
}

SimulatedWorld::SimulatedWorld(const std::string& configFile)
    : base_(app::AppConfig::load(configFile.empty() ? app::AppConfig::defaultPath() : configFile, error_)) {}

SimulatedWorld::~SimulatedWorld() {
    app::AppConfig::install(nullptr);
    if (mall_) mall_->stop();
    if (platform_) platform_->stop();
}

bool SimulatedWorld::start(std::ostream& out) {
    if (!base_) {
        out << "mpos: " << error_ << "\n";
        return false;
    }
    sim::SimOptions options;
    options.signingKey = base_->signingKey;
    platform_ = std::make_unique<sim::PlatformSim>(options);
    mall_ = std::make_unique<sim::MallSim>(*platform_);
    if (!platform_->start() || !mall_->start()) {
        out << "mpos: the simulators could not start\n";
        return false;
    }
    auto config = configForSimulators(*base_, platform_->port(), mall_->port(), platform_->keys(), error_);
    if (!config) {
        out << "mpos: " << error_ << "\n";
        return false;
    }
    app::AppConfig::install(config);
    out << "payment platform simulator on " << platform_->baseUrl() << ", mall simulator on port " << mall_->port()
        << "\n";
    return true;
}

}  // namespace mpos
