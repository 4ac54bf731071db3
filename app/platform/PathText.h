// File paths as the file system names them (bytes, not always valid UTF-8) and as text. A name is shown with
// each byte that is no UTF-8 as U+FFFD, as file managers show such names; only a path kept as bytes opens.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <vector>

QString PathText(const std::filesystem::path &path);
// The bytes that name a text's path in the file system.
std::filesystem::path PathOfText(const QString &text);
// The same for each text of a list, such as a file dialog's.
std::vector<std::filesystem::path> PathsOfTexts(const QStringList &texts);

// A path as a store that holds only text keeps it (a property list, the bookmark store), giving the same
// bytes back: a name in UTF-8 as it is, any other, or one with a character an XML file cannot hold as it is
// (a control character but a tab or line feed), as "file://" followed by its bytes percent-encoded. The
// paths kept are absolute, beginning with "/", so a name written before this form is never read as one;
// a name that begins with "file://" itself is written in that form too.
QString PathStoreText(const std::filesystem::path &path);
std::filesystem::path PathOfStoreText(const QString &text);

// The "file" URL of a path, its bytes percent-encoded, and the path of a local file's URL, byte for byte;
// an empty path for a URL of no local file.
QUrl LocalFileURL(const std::filesystem::path &path);
std::filesystem::path PathOfLocalURL(const QUrl &url);
