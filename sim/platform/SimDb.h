// The simulator's SQLite store: a file it keeps from one start to the next, or one in a
// temporary folder of its own. Every statement with outside values goes through bound parameters.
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
    // Without a file: a temporary folder with the database file in it; both are removed on
    // destruction. With one: that file, made when it does not exist (its folder too), and left
    // in place. A file that cannot be opened as a database leaves the store closed (isOpen).
    explicit SimDb(const std::filesystem::path& file = {});
    ~SimDb();
    SimDb(const SimDb&) = delete;
    SimDb& operator=(const SimDb&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool isOpen() const { return db_ != nullptr; }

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
    std::filesystem::path folder_;  // the temporary folder, removed with the store
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace sim
