// A tmpfs of a given size mounted on a folder of its own while the object lives, for the harness tests of a
// full disk or a read-only mount (mounting needs root).
#pragma once

#include "ScratchFolder.h"
#include "ShellCommand.h"

#include <filesystem>
#include <string>

class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string &size) {
        std::filesystem::create_directory(m_Place / "mount");
        m_Mounted =
            RunCommandWithStatus("mount -t tmpfs -o size=" + size + " tmpfs " + Mount() + " 2>&1").exitCode ==
            0;
    }
    ~SmallFileSystem() {
        if (m_Mounted)
            RunCommandWithStatus("umount " + Mount() + " 2>&1");
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool Mounted() const { return m_Mounted; }
    std::filesystem::path Path() const { return m_Place / "mount"; }
    // Mounts it again read-only; false when that failed.
    bool MakeReadOnly() const {
        return RunCommandWithStatus("mount -o remount,ro " + Mount() + " 2>&1").exitCode == 0;
    }

private:
    ScratchFolder m_Place;
    bool m_Mounted = false;

    std::string Mount() const { return "'" + Path().string() + "'"; }
};
