// A prepared SQLite statement with bound parameters, finalised when it goes out of scope.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

class SQLiteStatement {
public:
    // Invalid (every step fails) when the SQL cannot be prepared.
    SQLiteStatement(sqlite3 *db, const char *sql);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement &) = delete;
    SQLiteStatement &operator=(const SQLiteStatement &) = delete;

    bool valid() const { return m_Statement != nullptr; }
    // Parameters count from 1.
    SQLiteStatement &Bind(int index, const QString &text);
    SQLiteStatement &Bind(int index, int64_t value);
    SQLiteStatement &Bind(int index, double value);
    // True while a row is there.
    bool Step();
    // Runs the statement to its end; true when it completed.
    bool Run();

    int64_t Integer(int column) const;
    double Real(int column) const;
    QString Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt *m_Statement = nullptr;
    bool m_Failed = false;
    bool m_Done = false;
};
