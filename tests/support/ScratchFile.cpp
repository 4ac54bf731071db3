#include "ScratchFile.h"

#include "FileBytes.h"

ScratchFile::ScratchFile(std::string_view name) : m_Path(m_Folder.File(name)) {}

ScratchFile::ScratchFile(std::string_view name, std::span<const uint8_t> bytes) : ScratchFile(name) {
    WriteFileBytes(m_Path, bytes);
}
