// A file written under a hidden name in its destination's folder and renamed onto the destination only
// when complete; removed when it is given up, so no partial file is ever seen under the destination name.
#pragma once

#include <cstdio>
#include <filesystem>

class HiddenOutputFile {
public:
    // Creates the hidden file exclusively beside `destination`; IsOpen() tells whether that worked.
    explicit HiddenOutputFile(const std::filesystem::path &destination);
    // Removes the hidden file unless it was committed.
    ~HiddenOutputFile();
    HiddenOutputFile(const HiddenOutputFile &) = delete;
    HiddenOutputFile &operator=(const HiddenOutputFile &) = delete;

    bool IsOpen() const { return m_File != nullptr; }
    // The open stream, for writers that take one.
    std::FILE *File() const { return m_File; }
    // The hidden file's path, for writers that open it themselves (after CloseStream).
    const std::filesystem::path &HiddenPath() const { return m_Hidden; }
    // Closes the stream without committing; false when buffered data could not be written.
    bool CloseStream();
    // Closes the stream and renames the hidden file onto the destination (replacing what is there).
    bool Commit();

private:
    std::filesystem::path m_Destination;
    std::filesystem::path m_Hidden;
    std::FILE *m_File = nullptr;
    bool m_StreamFailed = false;
    bool m_Committed = false;
};
