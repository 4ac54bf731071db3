// The bookmarks and tags store "Bookmarks.sqlite": bookmarks (url, title, creation date, file, tags),
// the bookmarked files (path, title, whether the file is there) and the tags. SQLite in WAL mode, every
// change in a transaction, parameters always bound. The schema carries its version in user_version, so a
// later version can migrate it; a damaged file is moved aside, kept, and a new store made.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct sqlite3;

struct XPSFile {
    int64_t id = 0;
    QString path;
    QString title;
    bool isValid = true;
};

struct XPSTag {
    int64_t id = 0;
    QString tag;
};

struct XPSBookmark {
    int64_t id = 0;
    QString url; // the file name followed by "pageNo:" and the 1-based page number
    QString title;
    QDateTime createdAt;
    XPSFile file; // id 0 when the bookmark has none
};

class BookmarkStore {
public:
    static constexpr int kSchemaVersion = 1;

    BookmarkStore();
    ~BookmarkStore();
    BookmarkStore(const BookmarkStore &) = delete;
    BookmarkStore &operator=(const BookmarkStore &) = delete;

    // Opens or creates the store. A damaged file (with its -wal and -shm files) is moved aside and a new
    // store made. False when no store can be used (a newer schema, an unwritable folder): every lookup
    // then finds nothing and every change fails.
    bool Open(const std::filesystem::path &path);
    bool IsOpen() const { return m_DB != nullptr; }
    // Where a damaged store was moved; empty when none was.
    const std::filesystem::path &movedAside() const { return m_MovedAside; }

    std::optional<XPSBookmark> bookmarkByURL(const QString &url);
    std::optional<XPSFile> fileByPath(const QString &path);
    // Sorted by title; by tag.
    std::vector<XPSFile> allFiles();
    std::vector<XPSTag> allTags();
    // The tag, made (and saved) when missing and `create` is set.
    std::optional<XPSTag> getTagByString(const QString &tag, bool create);
    // Deletes files without bookmarks; the others learn whether their file is there.
    bool purge();

    // Adds the bookmark of a page, or updates the one with that url: title, the current date, the file
    // (made when missing) and the tags of the text added. One transaction; false when it failed.
    bool AddBookmark(const QString &url, const QString &title, const QString &filePath,
                     const QString &fileTitle, const QString &tagsText);
    // The bookmark's tags in the order they were given, separated by ", ".
    QString tagsString(int64_t bookmarkId);
    // Adds the tags of a comma-separated text; tags are never removed here.
    bool setTagsString(int64_t bookmarkId, const QString &tagsText);
    bool RemoveBookmark(int64_t bookmarkId);

    // Newest first, at most `limit`.
    std::vector<XPSBookmark> RecentBookmarks(int limit);
    std::vector<XPSBookmark> AllBookmarks();
    std::vector<XPSBookmark> BookmarksWithTag(const QString &tag);
    std::vector<XPSBookmark> BookmarksOfFile(int64_t fileId);

private:
    bool OpenFile(const std::filesystem::path &path);
    // Creates or migrates the schema; false when the file is not a store of ours.
    bool PrepareSchema();
    void Close();
    bool Execute(const char *sql);
    // The first column of the first row; nothing when there is no row.
    std::optional<int64_t> QueryInteger(const char *sql);
    QString QueryText(const char *sql);
    bool AddTags(int64_t bookmarkId, const QString &tagsText);
    std::vector<XPSBookmark> Bookmarks(const char *where, const QString *text, const int64_t *number,
                                       int limit = -1);

    sqlite3 *m_DB = nullptr;
    std::filesystem::path m_MovedAside;
};
