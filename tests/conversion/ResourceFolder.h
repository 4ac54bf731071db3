// Points the resource lookup at a scratch folder for the life of the object, then restores it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

class ResourceFolder {
public:
    ResourceFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "folivo-resources-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        if (const char *old = std::getenv("FOLIVO_RESOURCES"))
            old_ = old;
        ::setenv("FOLIVO_RESOURCES", path_.c_str(), 1);
    }
    ~ResourceFolder() {
        if (old_)
            ::setenv("FOLIVO_RESOURCES", old_->c_str(), 1);
        else
            ::unsetenv("FOLIVO_RESOURCES");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ResourceFolder(const ResourceFolder &) = delete;
    ResourceFolder &operator=(const ResourceFolder &) = delete;

    void Write(const std::string &name, const std::string &text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};
