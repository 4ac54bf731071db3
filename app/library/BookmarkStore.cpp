#include "library/BookmarkStore.h"

#include "library/SQLiteStatement.h"
#include "platform/PathText.h"

#include <QDebug>
#include <QStringList>
#include <QTimeZone>

#include <sqlite3.h>

#include <string>
#include <system_error>

namespace {

// Identifies our stores among other SQLite files.
constexpr int kApplicationID = 0x466f6c76; // "Folv"
// How long a store held by another program is waited for, each time it is needed.
constexpr int kBusyMilliseconds = 2000;

// Run both to create a new store and, in memory, to build the reference shape that PrepareSchema
// demands of version-1 files. Any edit here changes that shape, so existing files would then count
// as Damaged unless kSchemaVersion and a migration change with it. The ON DELETE actions take
// effect only because OpenFile turns foreign_keys on.
const char *const kSchema = R"(
CREATE TABLE File(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL DEFAULT '',
    isValid INTEGER NOT NULL DEFAULT 1);
CREATE TABLE Bookmark(
    id INTEGER PRIMARY KEY,
    url TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL DEFAULT '',
    createdAt REAL NOT NULL,
    file INTEGER REFERENCES File(id) ON DELETE SET NULL);
CREATE TABLE Tag(
    id INTEGER PRIMARY KEY,
    tag TEXT NOT NULL UNIQUE);
CREATE TABLE BookmarkTag(
    bookmark INTEGER NOT NULL REFERENCES Bookmark(id) ON DELETE CASCADE,
    tag INTEGER NOT NULL REFERENCES Tag(id) ON DELETE CASCADE,
    PRIMARY KEY(bookmark, tag));
CREATE INDEX BookmarkByDate ON Bookmark(createdAt);
CREATE INDEX BookmarkByFile ON Bookmark(file);
CREATE INDEX BookmarkTagByTag ON BookmarkTag(tag);
)";

// The LEFT JOIN keeps bookmarks whose file is NULL, with every f column NULL. The trailing space
// lets a WHERE or ORDER clause be appended directly.
const char *const kBookmarkColumns =
    "SELECT b.id, b.url, b.title, b.createdAt, f.id, f.path, f.title, f.isValid FROM Bookmark b "
    "LEFT JOIN File f ON f.id = b.file ";

// Every object of the schema (tables with their columns and keys, indexes, triggers, views) as SQLite keeps
// its definition, in one text; SQLite's own tables are left out. Nothing when it cannot be read.
std::optional<QString> SchemaShape(sqlite3 *db) {
    // The ESCAPE makes the underscore literal, so only tables named with the "sqlite_" prefix drop
    // out. Automatic indexes of UNIQUE columns are of type 'index' and stay in, as the in-memory
    // reference has the same ones. ifnull covers their NULL sql.
    SQLiteStatement query(db, "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master WHERE NOT "
                              "(type = 'table' AND name LIKE 'sqlite\\_%' ESCAPE '\\') ORDER BY type, name");
    // Each column is followed by a newline, so a table adds four lines: its type, its name, its
    // table's name and its CREATE text.
    QString shape;
    while (query.Step())
        for (int column = 0; column < 4; ++column)
            shape += query.Text(column) + QChar(u'\n');
    // Step stops both after the last row and on an error; the text counts only when the
    // connection's last code is SQLITE_DONE.
    if (!query.valid() || sqlite3_errcode(db) != SQLITE_DONE)
        return std::nullopt;
    return shape;
}

// The shape of the schema this version makes, built once in memory.
const QString &OurSchemaShape() {
    // A function-local static, so the schema is built on first use and the result is kept for
    // every later call. It is empty when the open or the exec fails; sqlite3_close accepts the
    // null handle left by a failed open.
    static const QString shape = [] {
        sqlite3 *db = nullptr;
        QString made;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK)
            made = SchemaShape(db).value_or(QString());
        sqlite3_close(db);
        return made;
    }();
    return shape;
}

// Stored as REAL seconds with milliseconds as the fraction: 1500 ms past the epoch becomes 1.5.
double Seconds(const QDateTime &date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

XPSBookmark BookmarkFromRow(const SQLiteStatement &row) {
    XPSBookmark bookmark;
    bookmark.id = row.Integer(0);
    bookmark.url = row.Text(1);
    bookmark.title = row.Text(2);
    // Reverses Seconds. 1.5 may read back as 1499.9999…, and adding 0.5 before truncation gives
    // 1500 ms again.
    bookmark.createdAt = QDateTime::fromMSecsSinceEpoch(qint64(row.Real(3) * 1000.0 + 0.5), QTimeZone::utc());
    // Column 4 is f.id. It is NULL when the bookmark has no file, and then `file` keeps its
    // defaults with id 0.
    if (!row.IsNull(4)) {
        bookmark.file.id = row.Integer(4);
        bookmark.file.path = PathOfStoreText(row.Text(5));
        bookmark.file.title = row.Text(6);
        bookmark.file.isValid = row.Integer(7) != 0;
    }
    return bookmark;
}

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3 *db) : m_DB(db) {
        // IMMEDIATE takes the write lock at BEGIN, so waiting on another writer happens here under
        // the busy timeout rather than part-way through the changes. A null connection leaves the
        // transaction closed.
        m_Open = db && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (m_Open)
            sqlite3_exec(m_DB, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool open() const { return m_Open; }
    bool Commit() {
        if (!m_Open)
            return false;
        // Cleared first so the destructor never issues a second ROLLBACK. A failed COMMIT can
        // leave the transaction active, hence the explicit ROLLBACK.
        m_Open = false;
        if (sqlite3_exec(m_DB, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        sqlite3_exec(m_DB, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    sqlite3 *m_DB;
    bool m_Open = false;
};

} // namespace

BookmarkStore::BookmarkStore() = default;

BookmarkStore::~BookmarkStore() {
    Close();
}

void BookmarkStore::Close() {
    // sqlite3_close_v2 defers the real close while prepared statements remain unfinalized, instead
    // of failing.
    if (m_DB)
        sqlite3_close_v2(m_DB);
    m_DB = nullptr;
}

bool BookmarkStore::Execute(const char *sql) {
    return m_DB && sqlite3_exec(m_DB, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<int64_t> BookmarkStore::QueryInteger(const char *sql) {
    SQLiteStatement query(m_DB, sql);
    if (!query.Step())
        return std::nullopt;
    return query.Integer(0);
}

QString BookmarkStore::QueryText(const char *sql) {
    SQLiteStatement query(m_DB, sql);
    return query.Step() ? query.Text(0) : QString();
}

BookmarkStore::Outcome BookmarkStore::Failure() const {
    // The mask reduces an extended code to its primary one, so any BUSY or LOCKED variant counts
    // as Busy. sqlite3_open_v2 usually leaves a handle even when it fails, so its error can be
    // read here. With no connection the result is Failed.
    switch (m_DB ? sqlite3_errcode(m_DB) & 0xFF : SQLITE_NOMEM) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Outcome::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Outcome::Busy;
    default:
        return Outcome::Failed;
    }
}

bool BookmarkStore::Open(const std::filesystem::path &path) {
    // Closing first and clearing m_Trouble makes each call start afresh, so trouble from an
    // earlier Open never lingers.
    Close();
    m_Trouble = {};
    std::error_code error;
    // Reached through a symlink, the store is used where it points.
    std::filesystem::path store = std::filesystem::canonical(path, error);
    // canonical fails for a file not yet made, and the path is then used as given so SQLite can
    // create it.
    if (error)
        store = path;
    if (std::filesystem::exists(store, error) && !std::filesystem::is_regular_file(store, error)) {
        m_Trouble = {StoreTrouble::Kind::NotRegularFile, path};
        return false;
    }
    Outcome outcome = OpenFile(store, false);
    if (outcome == Outcome::Busy) {
        // Held past the wait: read it as it is when it can be read; never touch it.
        m_Trouble = {StoreTrouble::Kind::Busy, path};
        // m_Trouble is set even when the read-only open succeeds, so the caller can still report
        // the held store.
        return OpenFile(store, true) == Outcome::Opened;
    }
    if (outcome == Outcome::Opened)
        return true;
    // Newer and Failed leave the file untouched. Damaged is moved aside only while the file still
    // exists.
    if (outcome != Outcome::Damaged || !std::filesystem::exists(store, error))
        return false;
    // Damaged: keep it (and its journal) under a new name and start afresh.
    const std::filesystem::path aside = MoveStoreAside(store, {"-wal", "-shm"});
    // MoveStoreAside returns an empty path when the move failed, and then no new store is made
    // over the old one.
    if (aside.empty())
        return false;
    m_Trouble = {StoreTrouble::Kind::MovedAside, aside};
    return OpenFile(store, false) == Outcome::Opened;
}

BookmarkStore::Outcome BookmarkStore::OpenFile(const std::filesystem::path &path, bool readOnly) {
    // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link. Open has already resolved
    // links, so only a path canonical could not resolve can meet it.
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOFOLLOW;
    Outcome outcome = Outcome::Opened;
    if (sqlite3_open_v2(path.c_str(), &m_DB, flags, nullptr) != SQLITE_OK) {
        outcome = Failure();
    } else {
        sqlite3_busy_timeout(m_DB, kBusyMilliseconds);
        // quick_check yields the single row "ok" when it finds nothing wrong; any other text marks
        // the file Damaged. A step that fails outright, as on a file that is not SQLite, goes
        // through Failure.
        SQLiteStatement check(m_DB, "PRAGMA quick_check");
        if (!check.Step())
            outcome = Failure();
        else if (check.Text(0) != QLatin1String("ok"))
            outcome = Outcome::Damaged;
    }
    if (outcome == Outcome::Opened && !readOnly &&
        (!Execute("PRAGMA journal_mode=WAL") || !Execute("PRAGMA synchronous=NORMAL")))
        outcome = Failure();
    if (outcome == Outcome::Opened && !Execute("PRAGMA foreign_keys=ON"))
        outcome = Failure();
    if (outcome == Outcome::Opened)
        outcome = PrepareSchema(readOnly);
    // Keeps the rule that m_DB is non-null only for a store that opened.
    if (outcome != Outcome::Opened)
        Close();
    return outcome;
}

BookmarkStore::Outcome BookmarkStore::PrepareSchema(bool readOnly) {
    const std::optional<int64_t> version = QueryInteger("PRAGMA user_version");
    const std::optional<int64_t> application = QueryInteger("PRAGMA application_id");
    const std::optional<int64_t> objects = QueryInteger("SELECT count(*) FROM sqlite_master");
    const std::optional<QString> shape = SchemaShape(m_DB);
    // The four reads happen before any decision, so a store that cannot even be read yields Busy
    // or Damaged through Failure rather than a guess.
    if (!version || !application || !objects || !shape)
        return Failure();
    // Ours only with our tables and columns, and nothing added: a trigger or view of another program could
    // change rows behind every query.
    if (*version == kSchemaVersion)
        return *application == kApplicationID && *shape == OurSchemaShape() ? Outcome::Opened
                                                                            : Outcome::Damaged;
    // Left as it is, for the version that wrote it.
    if (*version > kSchemaVersion)
        return Outcome::Newer;
    // A new file: nothing in it yet. Migrations from earlier versions go here.
    if (*version != 0 || *objects != 0)
        return Outcome::Damaged;
    // A fresh file opened read-only cannot be given its schema, so it is refused.
    if (readOnly)
        return Outcome::Failed;
    Transaction transaction(m_DB);
    const std::string pragmas = "PRAGMA application_id=" + std::to_string(kApplicationID) +
                                "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
    if (!transaction.open() || !Execute(kSchema) || !Execute(pragmas.c_str()) || !transaction.Commit())
        return Failure();
    return Outcome::Opened;
}

std::vector<XPSBookmark> BookmarkStore::Bookmarks(const char *where, const QString *text,
                                                  const int64_t *number, int limit) {
    std::vector<XPSBookmark> list;
    if (!m_DB)
        return list;
    const std::string sql = std::string(kBookmarkColumns) + where;
    SQLiteStatement query(m_DB, sql.c_str());
    // Placeholders are numbered by the arguments given, in the order text, number, limit.
    // RecentBookmarks binds its limit as ?1, and BookmarksOfFile its file id as ?1.
    int parameter = 1;
    if (text)
        query.Bind(parameter++, *text);
    if (number)
        query.Bind(parameter++, *number);
    if (limit >= 0)
        query.Bind(parameter++, int64_t(limit));
    while (query.Step())
        list.push_back(BookmarkFromRow(query));
    return list;
}

std::optional<XPSBookmark> BookmarkStore::bookmarkByURL(const QString &url) {
    // Only a null string is refused; an empty but non-null url is still looked up.
    if (url.isNull())
        return std::nullopt;
    std::vector<XPSBookmark> found = Bookmarks("WHERE b.url = ?1", &url, nullptr);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<XPSBookmark> BookmarkStore::BookmarkOfPage(const QString &url, const QString &formerURL,
                                                         const std::filesystem::path &filePath) {
    if (std::optional<XPSBookmark> bookmark = bookmarkByURL(url))
        return bookmark;
    if (formerURL.isEmpty() || formerURL == url)
        return std::nullopt;
    std::optional<XPSBookmark> former = bookmarkByURL(formerURL);
    // A former bookmark belonging to another file is not taken, so a page of "/x/a.pdf" does not
    // take over the bookmark of "/y/a.pdf" that shares its file name. A former bookmark with no
    // file (id 0) is taken.
    if (former && former->file.id != 0 && former->file.path != filePath)
        return std::nullopt;
    return former;
}

std::optional<XPSFile> BookmarkStore::fileByPath(const std::filesystem::path &path) {
    if (!m_DB)
        return std::nullopt;
    SQLiteStatement query(m_DB, "SELECT id, path, title, isValid FROM File WHERE path = ?1");
    // Matched on the stored text form of the path as given; no path is resolved here.
    query.Bind(1, PathStoreText(path));
    if (!query.Step())
        return std::nullopt;
    return XPSFile{query.Integer(0), PathOfStoreText(query.Text(1)), query.Text(2), query.Integer(3) != 0};
}

std::vector<XPSFile> BookmarkStore::allFiles() {
    std::vector<XPSFile> files;
    SQLiteStatement query(m_DB, "SELECT id, path, title, isValid FROM File ORDER BY title, id");
    while (query.Step())
        files.push_back(
            XPSFile{query.Integer(0), PathOfStoreText(query.Text(1)), query.Text(2), query.Integer(3) != 0});
    return files;
}

std::vector<XPSTag> BookmarkStore::allTags() {
    std::vector<XPSTag> tags;
    // `=` and ORDER BY use SQLite's default binary collation, so "Work" and "work" are separate
    // tags and sort by code unit.
    SQLiteStatement query(m_DB, "SELECT id, tag FROM Tag ORDER BY tag, id");
    while (query.Step())
        tags.push_back(XPSTag{query.Integer(0), query.Text(1)});
    return tags;
}

std::optional<XPSTag> BookmarkStore::getTagByString(const QString &tag, bool create) {
    if (tag.isNull())
        return std::nullopt;
    SQLiteStatement query(m_DB, "SELECT id, tag FROM Tag WHERE tag = ?1");
    query.Bind(1, tag);
    if (query.Step())
        return XPSTag{query.Integer(0), query.Text(1)};
    // When Step finds no row, the code treats a false Run as a failed lookup, which is logged,
    // rather than a missing tag.
    if (!query.Run()) {
        qWarning("Can not fetch tag info: %s", m_DB ? sqlite3_errmsg(m_DB) : "no store");
        return std::nullopt;
    }
    if (!create)
        return std::nullopt;
    // No transaction is opened here; AddTags relies on its caller's transaction, so a failed link
    // after this insert rolls the new tag back too.
    SQLiteStatement insert(m_DB, "INSERT INTO Tag(tag) VALUES (?1)");
    if (!insert.Bind(1, tag).Run()) {
        qWarning("Can not create tag: %s", sqlite3_errmsg(m_DB));
        return std::nullopt;
    }
    return XPSTag{sqlite3_last_insert_rowid(m_DB), tag};
}

bool BookmarkStore::purge() {
    Transaction transaction(m_DB);
    if (!transaction.open())
        return false;
    // Every check and update shares one transaction, so any failed step returns false and the
    // destructor rolls back the whole purge.
    for (const XPSFile &file : allFiles()) {
        SQLiteStatement count(m_DB, "SELECT count(*) FROM Bookmark WHERE file = ?1");
        if (!count.Bind(1, file.id).Step())
            return false;
        if (count.Integer(0) == 0) {
            SQLiteStatement remove(m_DB, "DELETE FROM File WHERE id = ?1");
            if (!remove.Bind(1, file.id).Run())
                return false;
            continue;
        }
        std::error_code error;
        // An error from is_regular_file, such as a folder that cannot be read, also marks the file
        // as missing.
        const bool valid = std::filesystem::is_regular_file(file.path, error);
        SQLiteStatement update(m_DB, "UPDATE File SET isValid = ?1 WHERE id = ?2");
        if (!update.Bind(1, int64_t(valid ? 1 : 0)).Bind(2, file.id).Run())
            return false;
    }
    return transaction.Commit();
}

bool BookmarkStore::AddBookmark(const QString &url, const QString &title,
                                const std::filesystem::path &filePath, const QString &fileTitle,
                                const QString &tagsText, const QString &formerURL) {
    if (url.isEmpty())
        return false;
    Transaction transaction(m_DB);
    if (!transaction.open())
        return false;
    int64_t fileId = 0;
    // An existing file keeps its stored title; fileTitle is used only for a new row.
    if (std::optional<XPSFile> file = fileByPath(filePath)) {
        fileId = file->id;
    } else {
        SQLiteStatement insert(m_DB, "INSERT INTO File(path, title, isValid) VALUES (?1, ?2, 1)");
        if (!insert.Bind(1, PathStoreText(filePath)).Bind(2, fileTitle).Run())
            return false;
        fileId = sqlite3_last_insert_rowid(m_DB);
    }
    const double now = Seconds(QDateTime::currentDateTimeUtc());
    int64_t bookmarkId = 0;
    // BookmarkOfPage tries the new url first, so rewriting a former url here cannot collide with
    // the UNIQUE url column. createdAt is refreshed, so the updated bookmark moves to the top of
    // RecentBookmarks.
    if (std::optional<XPSBookmark> bookmark = BookmarkOfPage(url, formerURL, filePath)) {
        // A bookmark made before takes the url of today.
        bookmarkId = bookmark->id;
        SQLiteStatement update(
            m_DB, "UPDATE Bookmark SET url = ?1, title = ?2, createdAt = ?3, file = ?4 WHERE id = ?5");
        if (!update.Bind(1, url).Bind(2, title).Bind(3, now).Bind(4, fileId).Bind(5, bookmarkId).Run())
            return false;
    } else {
        SQLiteStatement insert(m_DB,
                               "INSERT INTO Bookmark(url, title, createdAt, file) VALUES (?1, ?2, ?3, ?4)");
        if (!insert.Bind(1, url).Bind(2, title).Bind(3, now).Bind(4, fileId).Run())
            return false;
        bookmarkId = sqlite3_last_insert_rowid(m_DB);
    }
    // Tags are added to those the bookmark already has, never replaced, before the single commit.
    return AddTags(bookmarkId, tagsText) && transaction.Commit();
}

bool BookmarkStore::AddTags(int64_t bookmarkId, const QString &tagsText) {
    if (tagsText.isEmpty())
        return true;
    // " a, ,b,a" gives "a", "b" and "a" again. The empty piece is skipped, and the second "a" link
    // is ignored by INSERT OR IGNORE on the primary key.
    for (const QString &piece : tagsText.split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (tag.isEmpty())
            continue;
        const std::optional<XPSTag> found = getTagByString(tag, true);
        if (!found)
            return false;
        SQLiteStatement link(m_DB, "INSERT OR IGNORE INTO BookmarkTag(bookmark, tag) VALUES (?1, ?2)");
        if (!link.Bind(1, bookmarkId).Bind(2, found->id).Run())
            return false;
    }
    return true;
}

bool BookmarkStore::setTagsString(int64_t bookmarkId, const QString &tagsText) {
    Transaction transaction(m_DB);
    return transaction.open() && AddTags(bookmarkId, tagsText) && transaction.Commit();
}

QString BookmarkStore::tagsString(int64_t bookmarkId) {
    QStringList tags;
    SQLiteStatement query(m_DB, "SELECT t.tag FROM BookmarkTag bt JOIN Tag t ON t.id = bt.tag "
                                "WHERE bt.bookmark = ?1 ORDER BY bt.rowid");
    query.Bind(1, bookmarkId);
    while (query.Step())
        tags.append(query.Text(0));
    return tags.join(QStringLiteral(", "));
}

bool BookmarkStore::RemoveBookmark(int64_t bookmarkId) {
    Transaction transaction(m_DB);
    // The cascade removes the bookmark's tag links; its Tag rows and File row stay, the file until
    // purge finds it without bookmarks.
    SQLiteStatement remove(m_DB, "DELETE FROM Bookmark WHERE id = ?1");
    return transaction.open() && remove.Bind(1, bookmarkId).Run() && transaction.Commit();
}

std::vector<XPSBookmark> BookmarkStore::RecentBookmarks(int limit) {
    // b.id DESC orders bookmarks that share a createdAt, newest row first.
    return Bookmarks("ORDER BY b.createdAt DESC, b.id DESC LIMIT ?1", nullptr, nullptr, limit);
}

std::vector<XPSBookmark> BookmarkStore::AllBookmarks() {
    return Bookmarks("ORDER BY b.createdAt DESC, b.id DESC", nullptr, nullptr);
}

std::vector<XPSBookmark> BookmarkStore::BookmarksWithTag(const QString &tag) {
    // The IN subquery yields each bookmark at most once, however many links match the tag.
    return Bookmarks("WHERE b.id IN (SELECT bt.bookmark FROM BookmarkTag bt JOIN Tag t ON t.id = bt.tag "
                     "WHERE t.tag = ?1) ORDER BY b.createdAt DESC, b.id DESC",
                     &tag, nullptr);
}

std::vector<XPSBookmark> BookmarkStore::BookmarksOfFile(int64_t fileId) {
    return Bookmarks("WHERE b.file = ?1 ORDER BY b.createdAt DESC, b.id DESC", nullptr, &fileId);
}
