// An opened PDF document over poppler-cpp: the file's bytes, read once, and the parsed document of the
// calling thread; worker threads parse their own copy of the same bytes.
#pragma once

#include "kit/KitObjects.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace poppler {
class document;
}

class KitPDFDocument {
public:
    // The document of a file; null when the file cannot be read or is not a PDF.
    static std::shared_ptr<KitPDFDocument> Open(const std::filesystem::path &url);
    ~KitPDFDocument();

    bool IsEncrypted() const;
    // Whether the document still needs a password before its pages can be read.
    bool IsLocked() const;
    // Tries the password as the user and as the owner password; true when the document is then unlocked.
    bool Unlock(const std::string &password);
    int PageCount() const;
    poppler::document &Document() const { return *m_Document; }
    // Another parse of the same bytes, unlocked like this one; null when that fails.
    std::unique_ptr<poppler::document> Copy() const;

private:
    KitPDFDocument() = default;

    std::vector<uint8_t> m_Bytes;
    std::unique_ptr<poppler::document> m_Document;
    std::string m_Password;
};
