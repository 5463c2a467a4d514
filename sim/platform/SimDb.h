// The simulator's SQLite store, in a file of its own temporary folder. Every statement with
// outside values goes through bound parameters.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace sim {

class SimDb {
  public:
    // Creates a temporary folder with the database file in it; both are removed on destruction.
    SimDb();
    ~SimDb();
    SimDb(const SimDb&) = delete;
    SimDb& operator=(const SimDb&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Runs SQL without parameters (schema). Returns false and logs on an error.
    bool exec(const std::string& sql);
    // Runs one statement with text parameters bound to ?1, ?2, ...; returns the rows as text
    // (NULL as nothing). On an error returns nothing.
    using Row = std::vector<std::optional<std::string>>;
    std::optional<std::vector<Row>> query(const std::string& sql, const std::vector<std::string>& params = {});

    // A small key-value table for simulator settings.
    std::optional<std::string> setting(const std::string& key);
    void setSetting(const std::string& key, const std::string& value);

  private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace sim
