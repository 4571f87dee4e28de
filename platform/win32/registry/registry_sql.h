// A prepared SQLite statement and a write transaction, for the registry database.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// Binds parameters by position (from 1); the first failure of prepare or bind is
// what step() answers, so a caller checks once. A failure is noted with its reason.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::span<const uint8_t> blob);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();

    int64_t integer(int column) const;
    std::string text(int column) const;
    std::vector<uint8_t> blob(int column) const;

  private:
    void keep(int rc);

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    int error_ = SQLITE_OK;
};

// Notes the database's message for the failure as the registry's reason.
void noteDatabaseFailure(sqlite3* db);

// BEGIN IMMEDIATE on construction; rolled back unless commit() succeeded. A failure to
// begin or commit is noted with its reason.
class WriteTransaction {
  public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool begun() const { return begun_; }
    bool commit();

  private:
    sqlite3* db_;
    bool begun_;
    bool committed_ = false;
};

}  // namespace win32
