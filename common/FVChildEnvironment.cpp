#include "FVChildEnvironment.h"

#include <string_view>

extern char **environ;

namespace {

// Variables a program entry sets for this process alone.
constexpr std::string_view kProcessOnly[] = {"CAIRO_DEBUG_PDF"};

bool IsProcessOnly(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (std::string_view variable : kProcessOnly)
        if (name == variable)
            return true;
    return false;
}

} // namespace

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        if (!IsProcessOnly(*entry))
            entries.emplace_back(*entry);
    return entries;
}

ChildEnvironmentBlock::ChildEnvironmentBlock() : m_Entries(ChildEnvironment()) {
    m_Pointers.reserve(m_Entries.size() + 1);
    for (std::string &entry : m_Entries)
        m_Pointers.push_back(entry.data());
    m_Pointers.push_back(nullptr);
}
