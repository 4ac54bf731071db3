// Options for writing an assembled PDF file: the document information entries and, when a password is
// given, encryption with the permissions below.
#pragma once

#include <string>

struct PDFDocumentAttributes {
    // Document information; an empty text writes no entry.
    std::string title;
    std::string author;
    std::string subject;
    std::string creator;
    std::string producer;
    std::string keywords;
    // Either password set encrypts the file (AES-256).
    std::string userPassword;
    std::string ownerPassword;
    bool allowsPrinting = true;
    bool allowsCopying = true;
};
