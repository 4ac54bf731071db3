/*
 * Wraps one sqlite3 prepared statement: the constructor prepares it, each Bind records a refused
 * parameter in m_Failed, Step walks the result rows, and the destructor finalizes it. Once a bind
 * or step fails or the rows run out, Step returns false without calling SQLite again, so Run is
 * true only for a prepared statement whose binds all succeeded and which stepped to SQLITE_DONE.
 */
#include "library/SQLiteStatement.h"

#include <sqlite3.h>

SQLiteStatement::SQLiteStatement(sqlite3 *db, const char *sql) {
    // A null database or a failed prepare leaves m_Statement null, so valid() is false and every
    // later call is skipped.
    if (db && sqlite3_prepare_v2(db, sql, -1, &m_Statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_Statement);
        m_Statement = nullptr;
    }
}

SQLiteStatement::~SQLiteStatement() {
    sqlite3_finalize(m_Statement);
}

SQLiteStatement &SQLiteStatement::Bind(int index, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because the UTF-8 bytes are released when this
    // method returns.
    if (m_Statement && sqlite3_bind_text(m_Statement, index, bytes.constData(), int(bytes.size()),
                                         SQLITE_TRANSIENT) != SQLITE_OK)
        m_Failed = true;
    return *this;
}

SQLiteStatement &SQLiteStatement::Bind(int index, int64_t value) {
    if (m_Statement && sqlite3_bind_int64(m_Statement, index, value) != SQLITE_OK)
        m_Failed = true;
    return *this;
}

SQLiteStatement &SQLiteStatement::Bind(int index, double value) {
    if (m_Statement && sqlite3_bind_double(m_Statement, index, value) != SQLITE_OK)
        m_Failed = true;
    return *this;
}

bool SQLiteStatement::Step() {
    if (!m_Statement || m_Failed || m_Done)
        return false;
    const int result = sqlite3_step(m_Statement);
    if (result == SQLITE_ROW)
        return true;
    m_Done = true;
    // Running out of rows sets only m_Done; any other result also marks the statement failed,
    // which Run reports.
    m_Failed = result != SQLITE_DONE;
    return false;
}

bool SQLiteStatement::Run() {
    while (Step()) {
    }
    return m_Statement && !m_Failed;
}

int64_t SQLiteStatement::Integer(int column) const {
    return sqlite3_column_int64(m_Statement, column);
}

double SQLiteStatement::Real(int column) const {
    return sqlite3_column_double(m_Statement, column);
}

QString SQLiteStatement::Text(int column) const {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_Statement, column));
    return QString::fromUtf8(text, text ? sqlite3_column_bytes(m_Statement, column) : 0);
}

bool SQLiteStatement::IsNull(int column) const {
    return sqlite3_column_type(m_Statement, column) == SQLITE_NULL;
}
