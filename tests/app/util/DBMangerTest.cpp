// The local address store: one instance, its table created in the sandbox's Documents folder.
#include "app/util/DBManger.h"

#include "platform/log/Capture.h"
#include "platform/store/Sandbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace app {
namespace {

// sharDBManager returns one shared instance that is already open, and the log shows the
// table-creation message. The test then opens app.db in the sandbox's Documents folder directly
// and reads the table's stored CREATE statement from sqlite_master, which pins its three column
// names and types exactly.
TEST(DBMangerTest, OneStoreWithItsTable) {
    platform::store::ScopedSandbox sandbox;
    platform::log::Capture log;
    DBManger& first = DBManger::sharDBManager();
    DBManger& second = DBManger::sharDBManager();
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(first.isOpen());
    EXPECT_TRUE(log.contains("建表成功"));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((sandbox.sandbox().documents() / "app.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'app'", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                 "CREATE TABLE app (nametext varchar(100),phonetext varchar(100),addresstext varchar(100))");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
}  // namespace app
