// Prints the pages of a PDF on a printer: each page rendered at the printer's resolution, turned to the
// paper's orientation, and reduced to fit when larger than the printable area, never enlarged.
#pragma once

#include <QString>

class QPrinter;

// False when the PDF cannot be read or the printer cannot start.
bool PrintPDFDocument(const QString &pdfPath, QPrinter &printer);
