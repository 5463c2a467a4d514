// The application's read-only resources: the information dictionary (Info.json), named
// resource files, and localised strings (strings/<language>.json, key → text).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::store {

class Bundle {
  public:
    // The application's bundle: the home folder's resources/ (Home.h) unless another was set.
    static Bundle& main();
    static void setMainResources(std::filesystem::path resourcesFolder);

    explicit Bundle(std::filesystem::path resourcesFolder, std::string language = "zh-Hans");
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::filesystem::path& resourcePath() const { return folder_; }

    // Info.json as read once; an empty object when missing or unreadable.
    nlohmann::ordered_json infoDictionary() const;
    // A value of the information dictionary ("CFBundleShortVersionString", …), or nothing.
    std::optional<nlohmann::ordered_json> objectForInfoDictionaryKey(std::string_view key) const;
    // Text values only; empty text otherwise.
    std::string infoString(std::string_view key) const;
    // The application's version ("CFBundleShortVersionString"): what the user is shown, what the
    // update check asks with and what every request envelope carries.
    std::string shortVersionString() const { return infoString("CFBundleShortVersionString"); }

    // "<resources>/<name>.<type>" (or "<name>" when `type` is empty) when that file exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;

    // The text of `key` in the strings table `table` (default: the bundle's language), or
    // `value` when the table has no such text.
    std::string localizedStringForKey(std::string_view key, std::string_view value = "",
                                      std::string_view table = "") const;

  private:
    const nlohmann::ordered_json& tableLocked(const std::string& name) const;

    std::filesystem::path folder_;
    std::string language_;
    mutable std::mutex mutex_;
    mutable std::optional<nlohmann::ordered_json> info_;
    mutable std::map<std::string, nlohmann::ordered_json> tables_;
};

// The application's localised text of `key` (main bundle, default table), empty when missing.
inline std::string localizedString(std::string_view key) { return Bundle::main().localizedStringForKey(key); }

}  // namespace platform::store
