/*
 * Opens the address database in the sandbox's Documents folder once per process and creates its
 * one table when it is absent. The file is closed when the process-lifetime instance is destroyed.
 * After a failed open the store stays closed.
 */
#include "app/util/DBManger.h"

#include <sqlite3.h>

#include "platform/log/Log.h"
#include "platform/store/Sandbox.h"

namespace app {

DBManger& DBManger::sharDBManager() {
    static DBManger store;  // created once, under the language's initialisation guard
    return store;
}

DBManger::DBManger() {
    auto documents = platform::store::Sandbox::current()->documents();
    std::string path = (documents / "app.db").string();
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        platform::log::warning("db") << "打开失败";
        // sqlite3_open may allocate a handle even when it fails, so the handle is closed before it
        // is dropped.
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    const char* table =
        "create table if not exists app (nametext varchar(100),phonetext varchar(100),addresstext varchar(100))";
    bool created = sqlite3_exec(db_, table, nullptr, nullptr, nullptr) == SQLITE_OK;
    platform::log::info("db") << (created ? "建表成功" : "建表失败");
}

DBManger::~DBManger() { sqlite3_close(db_); }

}  // namespace app
