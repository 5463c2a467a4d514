// Typed settings in one ordered JSON file. Every change is written through atomically into the
// file system, so a value survives the application's crash or restart (not flushed to the device
// each time: the transaction serial changes with every reply, and flushing would treble the cost
// of each change); the write goes by way of a spare copy beside the file (writeFileBySwap), which
// also stands in for a damaged file. reload() reads the file again (a simulated restart).
// Reads follow the usual coercions: a number stored as text reads as a number and back,
// and "YES", "true" or a non-zero number read as true. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::store {

class UserDefaults {
  public:
    // Settings of the current sandbox (Sandbox::current()); do not keep the reference across a
    // change of sandbox.
    static UserDefaults& standard();

    // Loads `file` if it exists. A file that is not a JSON object is moved aside to
    // "<file>.corrupt" and the settings are those of its spare copy, or start empty.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value, or nothing.
    std::optional<nlohmann::ordered_json> objectForKey(std::string_view key) const;
    // Text, or a number's text; nothing for other values.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // A number (truncated), a boolean (0/1) or the leading integer of a text; 0 otherwise.
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A boolean; a non-zero number; a text starting with Y, y, T, t or a digit 1–9 (after
    // blanks, a sign and zeros); false otherwise.
    bool boolForKey(std::string_view key) const;
    // An object (dictionary) or array value, or nothing.
    std::optional<nlohmann::ordered_json> dictionaryForKey(std::string_view key) const;
    std::optional<nlohmann::ordered_json> arrayForKey(std::string_view key) const;

    // A null value removes the key.
    void setObject(const nlohmann::ordered_json& value, std::string_view key);
    void setInteger(std::int64_t value, std::string_view key) { setObject(value, key); }
    void setDouble(double value, std::string_view key) { setObject(value, key); }
    void setBool(bool value, std::string_view key) { setObject(value, key); }
    void removeObjectForKey(std::string_view key);

    // Makes sure every change is on disk; false when the file cannot be written (the changes
    // stay in memory and every later change or call tries the write again).
    [[nodiscard]] bool synchronize();
    // Drops what is in memory and reads the file again.
    void reload();
    nlohmann::ordered_json dictionaryRepresentation() const;
    const std::filesystem::path& file() const { return file_; }

  private:
    void loadLocked();
    bool saveLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::ordered_json values_ = nlohmann::ordered_json::object();
    bool dirty_ = false;
};

}  // namespace platform::store
