// The simulator's SQLite store: a file it keeps from one start to the next, or one in a
// temporary folder of its own. Every statement with outside values goes through bound parameters.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Clock.h"

struct sqlite3;

namespace sim {

class SimDb {
  public:
    // How long a statement waits for another connection's lock on the store (another window
    // on the same folder) before it fails, on the platform clock.
    static constexpr platform::Duration kBusyTimeout = std::chrono::seconds(5);

    // Without a file: a temporary folder with the database file in it; both are removed on
    // destruction. With one: that file, made when it does not exist (its folder too), and left
    // in place. A file that cannot be opened as a database leaves the store closed (isOpen).
    // The store holds passwords and session tokens, so its files are its owner's alone: a new
    // one is made so (SQLite gives its -wal and -shm files the database file's mode), and an
    // existing one of ours that others may read is narrowed to that when it opens.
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
    // As query, but without waiting for another connection's lock: it gives up (nothing) when that
    // lock is held, or while another thread of this process waits for it (a transaction beginning)
    // with the store in hand. Another thread's statement that does not wait is waited for. Finding
    // the store so is no error, and logs nothing; the caller says what it means.
    std::optional<std::vector<Row>> queryWithoutWaiting(const std::string& sql,
                                                        const std::vector<std::string>& params = {});

    // Runs `work` as one transaction: its statements are kept together or not at all, and no
    // other thread uses the store until it ends. A statement that fails in it spoils it: the
    // statements after it are not run (query gives nothing, exec false) and it is rolled back.
    // False when it could not begin (the store stayed locked past kBusyTimeout), a statement
    // failed or the commit failed. An exception from `work` rolls it back and passes on. A
    // transaction begun inside another one is part of that one.
    [[nodiscard]] bool transaction(const std::function<void()>& work);

    // How many times a statement has found the store locked by another connection and waited.
    int lockWaits() const { return lockWaits_; }

    // A small key-value table for simulator settings.
    std::optional<std::string> setting(const std::string& key);
    void setSetting(const std::string& key, const std::string& value);

  private:
    static int onBusy(void* self, int tries);
    // Logs the statement's error, unless it is a statement that may not wait finding the store
    // locked, and spoils the transaction under way.
    void statementFailed();
    // Ends the transaction under way: commits it when `commit` and it can, else rolls it back.
    bool endTransaction(bool commit);

    std::filesystem::path folder_;  // the temporary folder, removed with the store
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    // Held by each statement, and by a transaction from its beginning to its end.
    std::recursive_mutex mutex_;
    // How often a statement that may not wait looks again whether the thread holding the store
    // has begun to wait for another connection's lock, while it waits for the store itself.
    static constexpr std::chrono::milliseconds kLookAgain{1};
    bool inTransaction_ = false;
    bool spoiled_ = false;         // a statement of the transaction under way failed
    bool noWait_ = false;          // the statement under way does not wait for another lock
    platform::Instant busyUntil_;  // when the present wait for another connection's lock ends
    // A statement waits for another connection's lock (in onBusy), holding the store.
    std::atomic<bool> waitingForLock_{false};
    std::atomic<int> lockWaits_{0};
};

}  // namespace sim
