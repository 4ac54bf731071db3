// Whole-file reads and writes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path &path);

// Creates or replaces the file; throws std::runtime_error when it cannot be written whole.
void WriteFileBytes(const std::filesystem::path &path, std::string_view bytes);
void WriteFileBytes(const std::filesystem::path &path, std::span<const uint8_t> bytes);
