// The bookmarks and tags store "Bookmarks.sqlite": bookmarks (url, title, creation date, file, tags),
// the bookmarked files (path, title, whether the file is there) and the tags. SQLite in WAL mode, every
// change in a transaction, parameters always bound. The schema carries its version in user_version, so a
// later version can migrate it. Only a file SQLite finds corrupt, or that is no store of ours (our
// application id and version with exactly our tables, columns and indexes, and no trigger or view), is moved
// aside, kept, and a new store made; a store another program holds is waited for and then read as it is or
// left alone, and a store reached through a symlink is used where it points.
#pragma once

#include "platform/StoreTrouble.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct sqlite3;

// The path is kept in the form that gives its bytes back (PathStoreText).
struct XPSFile {
    int64_t id = 0;
    std::filesystem::path path;
    QString title;
    bool isValid = true;
};

struct XPSTag {
    int64_t id = 0;
    QString tag;
};

struct XPSBookmark {
    int64_t id = 0;
    // The file's path as it is kept (PathStoreText) followed by "pageNo:" and the 1-based page number; a
    // bookmark made before holds the file's name in the path's place.
    QString url;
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
    // store made. A store held by another program past the wait is opened read-only when it can be read,
    // else left alone; one that is not a regular file is left alone. False when no store can be used (a
    // newer schema, an unwritable folder, held, not a regular file): every lookup then finds nothing and
    // every change fails.
    bool Open(const std::filesystem::path &path);
    bool IsOpen() const { return m_DB != nullptr; }
    // A damaged store moved aside, or one held or not a regular file, left in place.
    const StoreTrouble &trouble() const { return m_Trouble; }

    std::optional<XPSBookmark> bookmarkByURL(const QString &url);
    // The bookmark of a page of the file: the one with `url`, else one made before under `formerURL` (the
    // file's name and the page) that belongs to this file or to none.
    std::optional<XPSBookmark> BookmarkOfPage(const QString &url, const QString &formerURL,
                                              const std::filesystem::path &filePath);
    std::optional<XPSFile> fileByPath(const std::filesystem::path &path);
    // Sorted by title; by tag.
    std::vector<XPSFile> allFiles();
    std::vector<XPSTag> allTags();
    // The tag, made (and saved) when missing and `create` is set.
    std::optional<XPSTag> getTagByString(const QString &tag, bool create);
    // Deletes files without bookmarks; the others learn whether their file is there.
    bool purge();

    // Adds the bookmark of a page, or updates the one found as BookmarkOfPage finds it: url, title, the
    // current date, the file (made when missing) and the tags of the text added. One transaction; false
    // when it failed.
    bool AddBookmark(const QString &url, const QString &title, const std::filesystem::path &filePath,
                     const QString &fileTitle, const QString &tagsText, const QString &formerURL = {});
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
    enum class Outcome { Opened, Newer, Damaged, Busy, Failed };
    // Leaves m_DB open only when the store is opened.
    Outcome OpenFile(const std::filesystem::path &path, bool readOnly);
    // Creates or migrates the schema; Damaged when the file is not a store of ours.
    Outcome PrepareSchema(bool readOnly);
    // What the last failed call says about the file.
    Outcome Failure() const;
    void Close();
    bool Execute(const char *sql);
    // The first column of the first row; nothing when there is no row.
    std::optional<int64_t> QueryInteger(const char *sql);
    QString QueryText(const char *sql);
    bool AddTags(int64_t bookmarkId, const QString &tagsText);
    std::vector<XPSBookmark> Bookmarks(const char *where, const QString *text, const int64_t *number,
                                       int limit = -1);

    sqlite3 *m_DB = nullptr;
    StoreTrouble m_Trouble;
};
