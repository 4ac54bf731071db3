// One file path in a scratch folder of its own; the file goes when the object does.
#pragma once

#include "ScratchFolder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class ScratchFile {
public:
    // Nothing is written: the file is the caller's to make.
    explicit ScratchFile(std::string_view name = "scratch");
    // A file holding `bytes`.
    ScratchFile(std::string_view name, std::span<const uint8_t> bytes);

    const std::string &Path() const { return m_Path; }

private:
    ScratchFolder m_Folder;
    std::string m_Path;
};
