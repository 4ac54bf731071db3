// A hidden folder made inside an output folder, into which a program has a converter write a folder of
// files: the files take their places in the output folder only when the program moves them there, so a
// cancelled run commits nothing and replaces nothing. The folder goes with everything left in it. It is
// locked while its owner holds it, so that a later run into the same folder removes one that a killed run
// left behind, and never a live one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class StagingFolder {
public:
    StagingFolder() = default;
    ~StagingFolder() { Remove(); }
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    // Removes the staging folders of `prefix` that runs gone left in `folder` (RemoveStale), then makes
    // ".PREFIX-XXXXXX" there, private to the user and locked; false, with errno, when it cannot be made.
    bool Make(const std::filesystem::path &folder, const std::string &prefix);

    const std::filesystem::path &Path() const { return m_Path; }

    // Moves each file, in the order of their names, into the output folder under its own name, replacing a
    // file of that name as the kit does (GetReplaceableFileURL; a file of this user's gives its access to
    // the new one, as XSafeOutputFile's do), or under the first free name of its numbered series,
    // replacing nothing (MoveToNewFileURL); then syncs the output folder. The paths the files now have.
    std::vector<std::filesystem::path> MoveInto(bool replacing);
    // True when the last MoveInto left a file behind (its move failed, or the folder could not be read),
    // with errno then telling why: the run did not write all it made.
    bool LeftFilesBehind() const { return m_LeftBehind; }

    // Removes the folder with what is left in it.
    void Remove();

    // Removes from `folder` the staging folders of `prefix` that no run holds: only names exactly as Make
    // makes them, folders of this user that are private to it and not locked. How many went.
    static int RemoveStale(const std::filesystem::path &folder, std::string_view prefix);

private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Path;
    // The folder open and locked while it is held.
    int m_Lock = -1;
    bool m_LeftBehind = false;
};
