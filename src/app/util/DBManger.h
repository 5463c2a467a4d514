// The local address store: "app.db" in the Documents folder with one table of recipient
// names, phone numbers and addresses. One instance per process; nothing uses the table yet.
#pragma once

#include <string>

struct sqlite3;

namespace app {

struct AddressModel {
    std::string nametext;     // recipient name
    std::string phonetext;    // phone number
    std::string addresstext;  // address
};

class DBManger {
  public:
    // The one store, opened (and its table created) on the first call; safe from any thread.
    // A store whose file could not be opened stays closed; the opening is not retried.
    static DBManger& sharDBManager();

    // True when the database is open and its table exists.
    bool isOpen() const { return db_ != nullptr; }

    DBManger(const DBManger&) = delete;
    DBManger& operator=(const DBManger&) = delete;

  private:
    DBManger();
    ~DBManger();

    sqlite3* db_ = nullptr;
};

}  // namespace app
