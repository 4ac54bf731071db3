// The environment of the programs this process starts: its own, without the variables set for this process
// alone (CAIRO_DEBUG_PDF, with which cairo leaves the streams of the PDFs it writes uncompressed).
#pragma once

#include <string>
#include <vector>

// The entries ("NAME=value") a child gets.
std::vector<std::string> ChildEnvironment();

// ChildEnvironment as a null-terminated array for exec and posix_spawn, pointing into the entries it keeps.
class ChildEnvironmentBlock {
public:
    ChildEnvironmentBlock();
    char *const *Entries() const { return m_Pointers.data(); }

private:
    std::vector<std::string> m_Entries;
    std::vector<char *> m_Pointers;
};
