/*
 * Wraps SQLite so that callers check for errors in one place. A Statement is prepared, bound and
 * stepped in that order, and its columns are read after a step that answered SQLITE_ROW. A
 * WriteTransaction brackets a group of writes and undoes them on destruction unless they were
 * committed.
 */
#include "platform/win32/registry/registry_sql.h"

#include "platform/win32/registry/registry_failure.h"

namespace win32 {

void noteDatabaseFailure(sqlite3* db) {
    noteRegistryFailure(sqlite3_errmsg(db));
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    keep(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr));
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

void Statement::keep(int rc) {
    // Later errors are often consequences of the first, so the first is the one kept.
    if (error_ == SQLITE_OK && rc != SQLITE_OK)
        error_ = rc;
}

Statement& Statement::bind(int index, int64_t value) {
    // A failed prepare leaves the statement null; binding is then skipped and step() reports the
    // prepare error.
    if (statement_)
        keep(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    if (statement_) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's view may end before step().
        keep(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8));
    }
    return *this;
}

Statement& Statement::bind(int index, std::span<const uint8_t> blob) {
    if (!statement_)
        return *this;
    // An empty span may carry no pointer, which SQLite would bind as NULL.
    if (blob.empty()) {
        keep(sqlite3_bind_zeroblob(statement_, index, 0));
    } else {
        keep(sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT));
    }
    return *this;
}

int Statement::step() {
    // With a kept error the statement is not run at all, so it never runs with a parameter left
    // unbound by a failed bind.
    const int rc = error_ != SQLITE_OK ? error_ : sqlite3_step(statement_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        noteDatabaseFailure(db_);
    return rc;
}

int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::text(int column) const {
    const auto* chars = sqlite3_column_text(statement_, column);
    // The length is asked for after the text, so it counts the UTF-8 bytes just returned, embedded
    // zeros included.
    const int length = sqlite3_column_bytes(statement_, column);
    return chars ? std::string(reinterpret_cast<const char*>(chars), length) : std::string();
}

std::vector<uint8_t> Statement::blob(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    const int length = sqlite3_column_bytes(statement_, column);
    // SQLite gives a null pointer for an empty blob as for NULL; both read as an empty vector.
    return bytes ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>();
}

// IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not midway
// through the writes.
WriteTransaction::WriteTransaction(sqlite3* db)
    : db_(db), begun_(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    if (!begun_)
        noteDatabaseFailure(db);
}

WriteTransaction::~WriteTransaction() {
    if (begun_ && !committed_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::commit() {
    // A failed COMMIT leaves committed_ false, so the destructor still rolls back.
    committed_ = begun_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (begun_ && !committed_)
        noteDatabaseFailure(db_);
    return committed_;
}

}  // namespace win32
