// The simulator's key pairs: made once into a PEM file, read back from it at the next start,
// and their public halves written into the client's configuration.
#include <sys/stat.h>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/platform/SimKeys.h"

namespace {

TEST(SimKeysTest, KeysPersistAndTheirPublicHalvesReachTheConfiguration) {
    auto folder = std::filesystem::temp_directory_path() / ("mpos-keys-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string pem = (folder / "keys.pem").string();
    std::string config = (folder / "mpos.json").string();
    std::ofstream(config) << R"({"signingKey": "kept"})";

    auto first = sim::SimKeys::loadOrCreate(pem);
    struct stat info {};
    ASSERT_EQ(::stat(pem.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    auto again = sim::SimKeys::loadOrCreate(pem);
    EXPECT_EQ(first->publicKeys(), again->publicKeys());
    for (const auto& modulus : first->publicKeys()) EXPECT_EQ(modulus.size(), 256u);

    ASSERT_TRUE(first->writePublicKeys(config));
    auto json = nlohmann::ordered_json::parse(std::ifstream(config));
    EXPECT_EQ(json["signingKey"], "kept");
    auto keys = first->publicKeys();
    EXPECT_EQ(json["rsaPublicKeys"], nlohmann::ordered_json({keys[0], keys[1], keys[2]}));

    std::ofstream(config) << "not a configuration";
    EXPECT_FALSE(first->writePublicKeys(config));
    std::filesystem::remove_all(folder);
}

}  // namespace
