/*
 * Keeps a registry tree in SQLite: rows in keys point to their parent row, and rows in key_values
 * point to their key. Opening prepares the connection, builds the tables on first use and checks
 * the pages before the caller gets a store. Paths are then resolved one name at a time into key
 * ids, and the value and enumeration calls work on those ids. Public writes run inside a
 * WriteTransaction with the commit as their last step, so an early return commits nothing. Reads
 * turn the step result of a statement into a registry error code.
 */
#include "platform/win32/registry/registry_store.h"

#include <chrono>

#include "platform/win32/registry/registry_failure.h"
#include "platform/win32/registry/registry_location.h"
#include "platform/win32/registry/registry_sql.h"

namespace win32 {

namespace {

// Kept in the database's user_version. SQLite starts a new database at 0, which createSchema takes
// to mean that there are no tables yet.
constexpr int64_t kSchemaVersion = 1;

// Key ids are never reused (AUTOINCREMENT), so a handle to a deleted key never
// comes to mean a key created later under the same path.
constexpr const char* kSchema[] = {
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id),"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " last_write INTEGER NOT NULL,"
    " UNIQUE(parent, name))",
    "CREATE TABLE key_values("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name))",
};

uint64_t fileTimeNow() {
    // The 11644473600 seconds from 1601 to 1970, in 100-ns ticks. One second after the Unix epoch
    // thus gives 116444736010000000.
    constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    return kUnixEpochAsFileTime + std::chrono::duration_cast<Ticks>(since1970).count();
}

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The last step of a write: until this succeeds nothing is stored, so callers set their out
// parameters only afterwards.
LONG finish(WriteTransaction& transaction) {
    return transaction.commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

}  // namespace

LONG RegistryStore::open(const std::string& path, std::unique_ptr<RegistryStore>& store) {
    // SQLite would take an empty name as a request for a temporary database that vanishes on
    // close.
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    const bool inMemory = path == ":memory:";
    if (!inMemory && !preparePrivateFile(path))
        return ERROR_CANTWRITE;
    // The file exists by now with its private mode; SQLite must not create it.
    const int flags = SQLITE_OPEN_READWRITE | (inMemory ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // Takes ownership before rc is looked at, because SQLite can hand back a connection even when
    // opening fails and that one must be closed too.
    std::unique_ptr<RegistryStore> opened(new RegistryStore(db, path));
    if (rc != SQLITE_OK || !execute(db, "PRAGMA foreign_keys = ON")) {
        noteDatabaseFailure(db);
        return ERROR_BADDB;
    }
    // Another connection's lock is waited for up to 5 seconds before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    if (const LONG error = opened->createSchema(); error != ERROR_SUCCESS)
        return error;
    if (const LONG error = opened->checkIntegrity(); error != ERROR_SUCCESS)
        return error;
    // The caller's pointer changes only here, so a failed open leaves it as it was.
    store = std::move(opened);
    return ERROR_SUCCESS;
}

RegistryStore::~RegistryStore() {
    sqlite3_close_v2(db_);
}

// Builds the tables and the root keys when the version is 0, accepts kSchemaVersion as it is, and
// refuses any other number without changing the file. Tables, roots and version are committed
// together, so a version of 1 implies that the rest is there.
LONG RegistryStore::createSchema() {
    WriteTransaction transaction(db_);
    if (!transaction.begun())
        return ERROR_BADDB;
    int64_t version = 0;
    {
        Statement query(db_, "PRAGMA user_version");
        if (query.step() != SQLITE_ROW)
            return ERROR_BADDB;
        version = query.integer(0);
    }
    if (version == kSchemaVersion)
        return ERROR_SUCCESS;
    if (version != 0) {
        noteRegistryFailure("unknown registry format " + std::to_string(version));
        return ERROR_BADDB;
    }
    for (const char* sql : kSchema) {
        if (!execute(db_, sql)) {
            noteDatabaseFailure(db_);
            return ERROR_BADDB;
        }
    }
    for (KeyId index = 0; index < kRootKeyCount; ++index) {
        Statement insert(db_,
                         "INSERT INTO keys(id, parent, name, last_write) VALUES(?, NULL, ?, ?)");
        // The roots get the fixed ids 1 to 4 that isRootKey tests for; AUTOINCREMENT then numbers
        // created keys from 5. Their parent is NULL, so findChild never reaches a root from
        // another key.
        insert.bind(1, kFirstRootKey + index)
            .bind(2, kRootKeyNames[index])
            .bind(3, static_cast<int64_t>(fileTimeNow()));
        if (insert.step() != SQLITE_DONE)
            return ERROR_BADDB;
    }
    if (!execute(db_, "PRAGMA user_version = 1"))
        return ERROR_BADDB;
    return transaction.commit() ? ERROR_SUCCESS : ERROR_BADDB;
}

LONG RegistryStore::checkIntegrity() {
    // The argument stops the check at the first problem. A sound database answers with the single
    // row "ok", a damaged one with a description, which goes into the failure note.
    Statement check(db_, "PRAGMA quick_check(1)");
    if (check.step() != SQLITE_ROW)
        return ERROR_BADDB;
    if (const std::string verdict = check.text(0); verdict != "ok") {
        noteRegistryFailure("database disk image is malformed: " + verdict);
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::checkKey(KeyId key) {
    Statement query(db_, "SELECT 1 FROM keys WHERE id = ?");
    switch (query.bind(1, key).step()) {
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_DONE:
            return ERROR_KEY_DELETED;
        default:
            return ERROR_CANTREAD;
    }
}

// The parent comes by value and child is written only when a row is found. Callers rely on both
// when they pass the same variable for the two.
LONG RegistryStore::findChild(KeyId parent, const std::string& name, KeyId& child) {
    Statement query(db_, "SELECT id FROM keys WHERE parent = ? AND name = ?");
    switch (query.bind(1, parent).bind(2, name).step()) {
        case SQLITE_ROW:
            child = query.integer(0);
            return ERROR_SUCCESS;
        case SQLITE_DONE:
            return ERROR_FILE_NOT_FOUND;
        default:
            return ERROR_CANTREAD;
    }
}

LONG RegistryStore::openPath(KeyId parent, std::span<const std::string> names, KeyId& key) {
    // With no names the result is parent itself, with no check that it exists. On failure key
    // keeps its old value.
    KeyId current = parent;
    for (const std::string& name : names) {
        if (const LONG error = findChild(current, name, current); error != ERROR_SUCCESS) {
            return error;
        }
    }
    key = current;
    return ERROR_SUCCESS;
}

LONG RegistryStore::createPath(KeyId parent, std::span<const std::string> names, KeyId& key,
                               bool& created) {
    WriteTransaction transaction(db_);
    if (!transaction.begun())
        return ERROR_CANTWRITE;
    KeyId current = parent;
    bool madeLast = false;
    for (const std::string& name : names) {
        // When the name is missing, current still holds the parent, which the insert below needs.
        const LONG found = findChild(current, name, current);
        // Overwritten at each level, so at the end it speaks of the last name only. For
        // {"Software", "App"} with just "Software" present, the first pass gives false and the
        // second true; with no names it stays false.
        madeLast = found == ERROR_FILE_NOT_FOUND;
        if (found != ERROR_SUCCESS && !madeLast)
            return found;
        if (!madeLast)
            continue;
        Statement insert(db_, "INSERT INTO keys(parent, name, last_write) VALUES(?, ?, ?)");
        insert.bind(1, current).bind(2, name).bind(3, static_cast<int64_t>(fileTimeNow()));
        // A parent that has been deleted ends here as well, since the foreign key rejects the row.
        if (insert.step() != SQLITE_DONE)
            return ERROR_CANTWRITE;
        current = sqlite3_last_insert_rowid(db_);
    }
    if (const LONG error = finish(transaction); error != ERROR_SUCCESS)
        return error;
    key = current;
    created = madeLast;
    return ERROR_SUCCESS;
}

LONG RegistryStore::deleteKey(KeyId key) {
    if (isRootKey(key))
        return ERROR_ACCESS_DENIED;
    WriteTransaction transaction(db_);
    if (!transaction.begun())
        return ERROR_CANTWRITE;
    {
        // The foreign key on parent would stop the delete too, but as a failed write; asking first
        // gives the caller ERROR_ACCESS_DENIED instead.
        Statement children(db_, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
        switch (children.bind(1, key).step()) {
            case SQLITE_ROW:
                return ERROR_ACCESS_DENIED;
            case SQLITE_DONE:
                break;
            default:
                return ERROR_CANTREAD;
        }
    }
    Statement remove(db_, "DELETE FROM keys WHERE id = ?");
    if (remove.bind(1, key).step() != SQLITE_DONE)
        return ERROR_CANTWRITE;
    // Counts only the row deleted directly, not the values removed by the cascade, so 0 means the
    // key itself was already gone.
    if (sqlite3_changes(db_) == 0)
        return ERROR_KEY_DELETED;
    return finish(transaction);
}

// Opens no transaction, so that callers can commit the new time with their own change. An id
// without a row still gives success, because an update of zero rows also ends in SQLITE_DONE.
LONG RegistryStore::touch(KeyId key) {
    Statement update(db_, "UPDATE keys SET last_write = ? WHERE id = ?");
    update.bind(1, static_cast<int64_t>(fileTimeNow())).bind(2, key);
    return update.step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegistryStore::writeValue(KeyId key, std::string_view name, DWORD type,
                               std::span<const BYTE> data) {
    // A replaced value keeps its place in the enumeration and its first spelling.
    Statement upsert(db_,
                     "INSERT INTO key_values(key, name, type, data) VALUES(?, ?, ?, ?)"
                     " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type,"
                     " data = excluded.data");
    upsert.bind(1, key).bind(2, name).bind(3, int64_t{type}).bind(4, data);
    return upsert.step() == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG RegistryStore::setValue(KeyId key, std::string_view name, DWORD type,
                             std::span<const BYTE> data) {
    // Copies name and data into a batch of one, so single and multiple writes share one path.
    const RegistryValueWrite one{std::string(name), type, {data.begin(), data.end()}};
    return setValues(key, {&one, 1});
}

LONG RegistryStore::setValues(KeyId key, std::span<const RegistryValueWrite> values) {
    WriteTransaction transaction(db_);
    if (!transaction.begun())
        return ERROR_CANTWRITE;
    // If a batch holds the same name twice, the later type and data win.
    for (const RegistryValueWrite& v : values)
        if (const LONG error = writeValue(key, v.name, v.type, v.data); error != ERROR_SUCCESS)
            return error;
    if (const LONG error = touch(key); error != ERROR_SUCCESS)
        return error;
    return finish(transaction);
}

LONG RegistryStore::queryValue(KeyId key, std::string_view name, RegistryValue& value) {
    Statement query(db_, "SELECT type, data FROM key_values WHERE key = ? AND name = ?");
    switch (query.bind(1, key).bind(2, name).step()) {
        case SQLITE_ROW:
            value = {static_cast<DWORD>(query.integer(0)), query.blob(1)};
            return ERROR_SUCCESS;
        case SQLITE_DONE:
            return ERROR_FILE_NOT_FOUND;
        default:
            return ERROR_CANTREAD;
    }
}

LONG RegistryStore::deleteValue(KeyId key, std::string_view name) {
    WriteTransaction transaction(db_);
    if (!transaction.begun())
        return ERROR_CANTWRITE;
    {
        Statement remove(db_, "DELETE FROM key_values WHERE key = ? AND name = ?");
        if (remove.bind(1, key).bind(2, name).step() != SQLITE_DONE)
            return ERROR_CANTWRITE;
        // Must be read before touch, whose UPDATE would replace the count. A missing value returns
        // here and leaves the key's time alone.
        if (sqlite3_changes(db_) == 0)
            return ERROR_FILE_NOT_FOUND;
    }
    if (const LONG error = touch(key); error != ERROR_SUCCESS)
        return error;
    return finish(transaction);
}

// Each call runs the query anew, so creating or deleting a subkey between two calls can shift the
// indexes after it. With subkeys "b" and "A", index 0 gives "A", 1 gives "b" and 2 ends the
// enumeration.
LONG RegistryStore::subkeyAt(KeyId key, DWORD index, Subkey& subkey) {
    Statement query(db_,
                    "SELECT name, last_write FROM keys WHERE parent = ?"
                    " ORDER BY name, id LIMIT 1 OFFSET ?");
    // Widening to 64 bits keeps large indexes positive; SQLite treats a negative offset as 0.
    switch (query.bind(1, key).bind(2, int64_t{index}).step()) {
        case SQLITE_ROW:
            subkey = {query.text(0), static_cast<uint64_t>(query.integer(1))};
            return ERROR_SUCCESS;
        case SQLITE_DONE:
            return ERROR_NO_MORE_ITEMS;
        default:
            return ERROR_CANTREAD;
    }
}

LONG RegistryStore::valueAt(KeyId key, DWORD index, NamedValue& value) {
    // Row ids grow with each insert and an upsert keeps the old one, which is what makes ORDER BY
    // id the order of creation.
    Statement query(db_,
                    "SELECT name, type, data FROM key_values WHERE key = ?"
                    " ORDER BY id LIMIT 1 OFFSET ?");
    switch (query.bind(1, key).bind(2, int64_t{index}).step()) {
        case SQLITE_ROW:
            value = {query.text(0), {static_cast<DWORD>(query.integer(1)), query.blob(2)}};
            return ERROR_SUCCESS;
        case SQLITE_DONE:
            return ERROR_NO_MORE_ITEMS;
        default:
            return ERROR_CANTREAD;
    }
}

}  // namespace win32
