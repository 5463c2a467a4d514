/*
 * Builds the simulated surroundings of a demo run. configForSimulators rewrites a copy of the base
 * configuration so that platform, mall, web pages, distribution and partner sites point at the
 * loopback simulators and carry their public keys. applyDistributionSettings copies the
 * distribution credentials into simulator options. The SimulatedWorld constructor loads the base
 * configuration and sets up the sandbox, and a load error is only kept there. start() reports it,
 * or brings up both simulators, installs the rewritten configuration and puts two emulated BLE
 * readers on the radio. The destructor takes down what start() set up.
 */
#include "SimulatedWorld.h"

#include <iostream>

#include "platform/ble/SimulatedRadio.h"
#include "platform/store/UserDefaults.h"
#include "sim/platform/PlatformData.h"

namespace mpos {

std::shared_ptr<app::AppConfig> configForSimulators(const app::AppConfig& base, int platformPort, int mallPort,
                                                    const sim::SimKeys& keys, std::string& error) {
    // This works on a copy of base.raw, so the base configuration is untouched, and every key not
    // rewritten below is carried over.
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
    web["hotline"] = sim::kHotline;
    json["web"] = web;
    // The distribution service and the partners' pages are the platform simulator's too.
    auto distribution = json.contains("distribution") && json["distribution"].is_object()
                            ? json["distribution"]
                            : nlohmann::ordered_json::object();
    distribution["scheme"] = "http";
    distribution["host"] = "127.0.0.1";
    distribution["port"] = platformPort;
    json["distribution"] = distribution;
    auto services =
        json.contains("services") && json["services"].is_object() ? json["services"] : nlohmann::ordered_json::object();
    for (const char* partner : {"advertiser", "lending"}) {
        // A partner entry that is missing or not an object is replaced. An existing one keeps its
        // other fields and only gains "site".
        if (!services.contains(partner) || !services[partner].is_object())
            services[partner] = nlohmann::ordered_json::object();
        services[partner]["site"] = site + "/";
    }
    json["services"] = services;
    auto [pin, password, quickPay] = keys.publicKeys();
    // The array keeps the order pin, password, quickPay.
    json["rsaPublicKeys"] = {pin, password, quickPay};
    // Callers treat a null result as failure and print `error`.
    return app::AppConfig::fromJson(json, error);
}

void applyDistributionSettings(const app::AppConfig& base, sim::SimOptions& options) {
    const auto& section = base.section("distribution");
    // Only string values are copied. A missing or non-string entry leaves the option as it was.
    if (auto id = section.find("appId"); id != section.end() && id->is_string()) options.distributionAppId = *id;
    if (auto token = section.find("apiToken"); token != section.end() && token->is_string())
        options.distributionApiToken = *token;
}

// A failed load leaves base_ null, and start() reports it from error_.
SimulatedWorld::SimulatedWorld(const std::string& configFile, const std::filesystem::path& settingsFolder)
    : base_(app::AppConfig::load(configFile.empty() ? app::AppConfig::defaultPath() : configFile, error_)),
      settingsFolder_(settingsFolder) {
    // Without a folder, the scoped sandbox in temporary_ lasts as long as this object. With one, a
    // sandbox on that folder is installed.
    if (settingsFolder.empty())
        temporary_.emplace();
    else
        platform::store::Sandbox::install(std::make_shared<platform::store::Sandbox>(settingsFolder));
}

SimulatedWorld::~SimulatedWorld() {
    // Readers are removed only if start() got far enough to make them. The configuration is
    // uninstalled before the simulators stop.
    auto radio = platform::ble::SimulatedRadio::current();
    if (itavoBle_) radio->remove(itavoBle_);
    if (dacoria_) radio->remove(dacoria_);
    app::AppConfig::install(nullptr);
    if (mall_) mall_->stop();
    if (platform_) platform_->stop();
}

bool SimulatedWorld::start(std::ostream& out) {
    if (!base_) {
        std::cerr << "mpos: " << error_ << "\n";
        return false;
    }
    sim::SimOptions options;
    options.signingKey = base_->signingKey;
    applyDistributionSettings(*base_, options);
    if (!settingsFolder_.empty()) {
        // Only a kept folder gives the platform files for its records and keys. Otherwise both
        // options stay empty.
        options.dataFile = (settingsFolder_ / kPlatformDataFile).string();
        options.keyFile = (settingsFolder_ / kPlatformKeyFile).string();
    }
    platform_ = std::make_unique<sim::PlatformSim>(options);
    // This check comes before any port is opened, so a broken data file fails without anything
    // listening.
    if (!platform_->db().isOpen()) {
        std::cerr << "mpos: the simulated platform's records in " << options.dataFile
                  << " cannot be opened (remove the folder " << settingsFolder_.string()
                  << " to start from the seed)\n";
        return false;
    }
    mall_ = std::make_unique<sim::MallSim>(*platform_);
    // The mall is not started when the platform fails. Whatever was created is stopped by the
    // destructor.
    if (!platform_->start() || !mall_->start()) {
        std::cerr << "mpos: the simulators could not start\n";
        return false;
    }
    // The configuration is built only once both listen, so it carries their real ports.
    auto config = configForSimulators(*base_, platform_->port(), mall_->port(), platform_->keys(), error_);
    if (!config) {
        std::cerr << "mpos: " << error_ << "\n";
        return false;
    }
    app::AppConfig::install(config);
    // This device has shown the service home's first-run guide before; the services demo shows it afresh.
    platform::store::UserDefaults::standard().setObject("YES", "intro_screen_viewed");
    out << "payment platform simulator on " << platform_->baseUrl() << ", mall simulator on port " << mall_->port()
        << "\n";

    // The BLE readers, each with a chip card; the Itavo reader's answers arrive in
    // notifications of every size.
    dacoria_ = std::make_shared<sim::dacoria::DacoriaReader>();
    dacoria_->setCard(sim::dacoria::Card::chip());
    sim::itavo::ItavoBleReader::Options itavo;
    // Naming the Itavo reader kBoundReader makes it the one the seeded merchant has bound.
    itavo.name = sim::SeedMerchant::kBoundReader;
    itavo.fragments = {1, 2, 3, 20, 45};
    itavoBle_ = sim::itavo::ItavoBleReader::create(itavo);
    sim::itavo::ScriptedCard card;
    card.ic = true;
    // Setting `ic` makes the scripted card a chip card.
    itavoBle_->insertCard(card);
    auto radio = platform::ble::SimulatedRadio::current();
    radio->add(dacoria_);
    radio->add(itavoBle_);
    out << "emulated BLE readers in range: " << sim::dacoria::DacoriaReader::kName << " (Dacoria), "
        << itavo.name.value_or("") << " (Itavo)\n";
    return true;
}

}  // namespace mpos
