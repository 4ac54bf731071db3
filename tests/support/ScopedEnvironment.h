// Sets or clears an environment variable for the life of the object, then restores what was there.
#pragma once

#include <optional>
#include <string>

class ScopedEnvironment {
public:
    // A null value clears the variable.
    ScopedEnvironment(std::string name, const char *value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string m_Name;
    std::optional<std::string> m_Old;
};
