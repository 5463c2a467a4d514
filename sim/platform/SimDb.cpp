#include "sim/platform/SimDb.h"

#include <cstdlib>

#include <sqlite3.h>

#include "platform/log/Log.h"

namespace sim {

SimDb::SimDb(const std::filesystem::path& file) {
    if (file.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "mpos-sim-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) folder_ = made;
        path_ = folder_ / "platform.db";
    } else {
        path_ = file;
        std::error_code ignored;
        if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ignored);
    }
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) {
        platform::log::error("sim") << "cannot open " << path_.string();
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // A write-ahead log: a write cut short (a crash, a kill) leaves the last committed state.
    // A file that is no database fails here, and is left as it is.
    if (!exec("PRAGMA journal_mode=WAL;"
              "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"
              "CREATE TABLE IF NOT EXISTS exchanges (id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT,"
              " trans_log_no TEXT, phone TEXT, resp_code TEXT);")) {
        platform::log::error("sim") << path_.string() << " cannot be used as the simulator's database";
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

SimDb::~SimDb() {
    if (db_) sqlite3_close(db_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool SimDb::exec(const std::string& sql) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        platform::log::error("sim") << "sql: " << (message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::optional<std::vector<SimDb::Row>> SimDb::query(const std::string& sql, const std::vector<std::string>& params) {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        platform::log::error("sim") << "sql: " << sqlite3_errmsg(db_);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), static_cast<int>(params[i].size()),
                          SQLITE_TRANSIENT);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            auto* text = sqlite3_column_text(stmt, c);
            if (text)
                row.emplace_back(std::string(reinterpret_cast<const char*>(text)));
            else
                row.emplace_back(std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        platform::log::error("sim") << "sql: " << sqlite3_errmsg(db_);
        return std::nullopt;
    }
    return rows;
}

std::optional<std::string> SimDb::setting(const std::string& key) {
    auto rows = query("SELECT value FROM settings WHERE key = ?1", {key});
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front()[0];
}

void SimDb::setSetting(const std::string& key, const std::string& value) {
    query("INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          {key, value});
}

}  // namespace sim
