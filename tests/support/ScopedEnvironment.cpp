#include "ScopedEnvironment.h"

#include <cstdlib>
#include <utility>

ScopedEnvironment::ScopedEnvironment(std::string name, const char *value) : m_Name(std::move(name)) {
    if (const char *old = std::getenv(m_Name.c_str()))
        m_Old = old;
    if (value)
        ::setenv(m_Name.c_str(), value, 1);
    else
        ::unsetenv(m_Name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_Old)
        ::setenv(m_Name.c_str(), m_Old->c_str(), 1);
    else
        ::unsetenv(m_Name.c_str());
}
