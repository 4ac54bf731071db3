#include "HandWrittenPDF.h"

#include <charconv>
#include <cstddef>

namespace {

// The shortest text that reads back as `value`, whatever the locale.
std::string Number(double value) {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

} // namespace

std::string HandWrittenPDF(const std::vector<HandWrittenPage> &pages) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    const auto object = [&](const std::string &body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (size_t page = 0; page < pages.size(); ++page)
        kids += std::to_string(4 + 2 * page) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (size_t page = 0; page < pages.size(); ++page) {
        const HandWrittenPage &p = pages[page];
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(p.width) + " " + Number(p.height) +
               "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(5 + 2 * page) +
               " 0 R >>");
        object("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content +
               "\nendstream");
    }
    const size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    return pdf + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
}
