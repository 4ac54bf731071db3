// File paths as the file system names them (bytes, not always valid UTF-8) and as text. A name is shown with
// each byte that is no UTF-8 as U+FFFD, as file managers show such names; only a path kept as bytes opens.
#pragma once

#include <QString>

#include <filesystem>

QString PathText(const std::filesystem::path &path);
// The bytes that name a text's path in the file system.
std::filesystem::path PathOfText(const QString &text);
