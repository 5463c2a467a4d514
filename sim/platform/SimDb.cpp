#include "sim/platform/SimDb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include <sqlite3.h>

#include "platform/log/Log.h"

namespace sim {
namespace {

// Takes group and other permissions from a file of this user's; false when it had none.
bool narrowToOwner(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return false;
    return ::chmod(file.c_str(), st.st_mode & 0700) == 0;
}

}  // namespace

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
    // A new store is its owner's alone from the start (SQLite would make it as the umask says).
    if (int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) {
        platform::log::error("sim") << "cannot open " << path_.string();
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_busy_handler(db_, &SimDb::onBusy, this);
    // A write-ahead log: a write cut short (a crash, a kill) leaves the last committed state.
    // A file that is no database fails here, and is left as it is.
    // The exchange log is for a person looking into the store; the simulator never reads it. An
    // entry that found the store busy is kept back and written later, after entries of exchanges
    // that came after it: the ids give the order of writing, not that of the exchanges.
    if (!exec("PRAGMA journal_mode=WAL;"
              "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"
              "CREATE TABLE IF NOT EXISTS exchanges (id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT,"
              " trans_log_no TEXT, phone TEXT, resp_code TEXT);")) {
        platform::log::error("sim") << path_.string() << " cannot be used as the simulator's database";
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // A store an earlier simulator made readable by others, and the -wal and -shm files SQLite
    // gave its mode.
    bool narrowed = false;
    for (const char* suffix : {"", "-wal", "-shm"}) narrowed = narrowToOwner(path_.string() + suffix) || narrowed;
    if (narrowed) platform::log::info("sim") << path_.string() << " is now readable by its owner alone";
}

SimDb::~SimDb() {
    if (db_) sqlite3_close(db_);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// The lock gives no notice when it is let go: the statement tries again after a pause of a few
// milliseconds (SQLite's own sleep, as its default handler does) until kBusyTimeout has passed.
int SimDb::onBusy(void* self, int tries) {
    auto& db = *static_cast<SimDb*>(self);
    if (db.noWait_) return 0;
    if (tries == 0) {
        db.busyUntil_ = platform::now() + kBusyTimeout;
        db.waitingForLock_ = true;
        ++db.lockWaits_;  // after the deadline is set: whoever sees the wait may move the clock past it
    }
    if (platform::now() >= db.busyUntil_) return 0;
    sqlite3_sleep(std::min(tries + 1, 10));
    return 1;
}

bool SimDb::exec(const std::string& sql) {
    std::lock_guard lock(mutex_);
    if (!db_ || spoiled_) return false;
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    waitingForLock_ = false;
    if (rc != SQLITE_OK) {
        platform::log::error("sim") << "sql: " << (message ? message : "?");
        sqlite3_free(message);
        spoiled_ = inTransaction_;
        return false;
    }
    return true;
}

std::optional<std::vector<SimDb::Row>> SimDb::query(const std::string& sql, const std::vector<std::string>& params) {
    std::lock_guard lock(mutex_);
    if (!db_ || spoiled_) return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        waitingForLock_ = false;
        statementFailed();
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
    waitingForLock_ = false;
    if (rc != SQLITE_DONE) {
        statementFailed();
        return std::nullopt;
    }
    return rows;
}

void SimDb::statementFailed() {
    // A statement that may not wait finds another connection's lock as a matter of course, once
    // per exchange while the lock is held: its caller says once what that means.
    if (!noWait_ || (sqlite3_errcode(db_) & 0xff) != SQLITE_BUSY)
        platform::log::error("sim") << "sql: " << sqlite3_errmsg(db_);
    spoiled_ = inTransaction_;
}

std::optional<std::vector<SimDb::Row>> SimDb::queryWithoutWaiting(const std::string& sql,
                                                                  const std::vector<std::string>& params) {
    // Another request's statements are waited for: they are short. A statement that waits for
    // another connection's lock (a transaction beginning) holds the store for up to kBusyTimeout:
    // this gives up once it finds one waiting so, also one that began after this started to wait.
    // (A timed lock would do, but the thread sanitizer does not see it taken.)
    std::unique_lock lock(mutex_, std::defer_lock);
    while (!lock.try_lock()) {
        if (waitingForLock_) return std::nullopt;
        std::this_thread::sleep_for(kLookAgain);
    }
    noWait_ = true;
    auto rows = query(sql, params);
    noWait_ = false;
    return rows;
}

bool SimDb::transaction(const std::function<void()>& work) {
    std::lock_guard lock(mutex_);
    if (inTransaction_) {
        work();
        return !spoiled_;
    }
    // Immediate: the write lock is taken (or waited for) at the start, so a transaction that
    // reads and then writes never finds that another connection wrote meanwhile.
    if (!exec("BEGIN IMMEDIATE")) return false;
    inTransaction_ = true;
    try {
        work();
    } catch (...) {
        endTransaction(false);
        throw;
    }
    return endTransaction(!spoiled_);
}

bool SimDb::endTransaction(bool commit) {
    bool spoiled = spoiled_;
    inTransaction_ = false;
    spoiled_ = false;
    if (commit && exec("COMMIT")) return true;
    // A failed statement or commit may have rolled the transaction back already.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    if (spoiled) platform::log::error("sim") << "a statement failed: nothing of its transaction is kept";
    return false;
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
