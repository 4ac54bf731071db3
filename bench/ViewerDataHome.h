// Points the viewer's data, configuration and runtime folders at new private folders below `home`, so a
// harness's viewer starts as on a first use and touches nothing of the user's.
#pragma once

#include <stdlib.h>

#include <filesystem>

inline void UseViewerDataHome(const std::filesystem::path &home) {
    for (const char *folder : {"data", "config", "runtime"}) {
        std::filesystem::create_directories(home / folder);
        std::filesystem::permissions(home / folder, std::filesystem::perms::owner_all);
    }
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
}
