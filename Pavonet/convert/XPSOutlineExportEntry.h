// One entry of an exported outline: its title, where it leads and the entries below it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XPSOutlineExportEntry {
    int32_t pageNumber = 0; // the destination's page
    std::string title;
    double leftPosition = 0;
    double topPosition = 0;
    std::vector<XPSOutlineExportEntry> subOutlines;
};
