/*
 * Maps type identifiers to the numeric document type codes of the to-PDF converters through a
 * fixed table that is searched in order. Several identifiers share one code, such as the
 * plain-text family on 5, the open-document text variants on 7 and the template identifiers on 33.
 * Codes 15 and 35 have no entry, so they are never returned.
 */
#include "kit/DocumentTypes.h"

#include <array>
#include <utility>

namespace {

// The declared size must follow the number of entries: adding an identifier without raising 53
// fails to compile once the list grows past it.
constexpr std::array<std::pair<std::string_view, int32_t>, 53> kDocumentTypes = {{
    {"public.rtf", 1},
    {"com.apple.rtfd", 2},
    {"public.html", 3},
    {"public.text", 4},
    {"public.plain-text", 5},
    {"com.apple.log", 5},
    {"com.apple.crashreport", 5},
    {"com.apple.panicreport", 5},
    {"com.apple.hangreport", 5},
    {"com.apple.spinreport", 5},
    {"com.apple.aslquery", 5},
    {"com.apple.webarchive", 6},
    {"org.oasis-open.opendocument.text", 7},
    {"org.oasis.opendocument.text", 7},
    {"org.oasis-open.opendocument", 7},
    {"org.oasis-open.opendocument.text-template", 8},
    {"org.openoffice.text", 9},
    {"org.openoffice.text-template", 10},
    {"org.openxmlformats.wordprocessingml.document", 11},
    {"org.openxmlformats.wordprocessingml.document.macroenabled", 11},
    {"com.microsoft.word.wordml", 12},
    {"com.microsoft.word.doc", 13},
    {"com.apple.traditional-mac-plain-text", 14},
    {"com.apple.keynote.key", 16},
    {"com.apple.iWork.Keynote.key", 16},
    {"com.microsoft.powerpoint.ppt", 17},
    {"com.microsoft.excel.xls", 18},
    {"org.oasis-open.opendocument.graphics", 19},
    {"org.oasis-open.opendocument.graphics-template", 20},
    {"org.oasis-open.opendocument.presentation", 21},
    {"org.oasis-open.opendocument.presentation-template", 22},
    {"org.oasis-open.opendocument.spreadsheet", 23},
    {"org.oasis-open.opendocument.spreadsheet-template", 24},
    {"org.oasis-open.opendocument.chart", 25},
    {"org.oasis-open.opendocument.chart-template", 26},
    {"org.oasis-open.opendocument.image", 27},
    {"org.oasis-open.opendocument.image-template", 28},
    {"org.oasis-open.opendocument.formula", 29},
    {"org.oasis-open.opendocument.formula-template", 30},
    {"org.oasis-open.opendocument.text-master", 31},
    {"org.oasis-open.opendocument.text-web", 32},
    {"org.openxmlformats.wordprocessingml.template", 33},
    {"org.openxmlformats.spreadsheetml.template", 33},
    {"org.openxmlformats.wordprocessingml.template.macroenabled", 33},
    {"org.openxmlformats.spreadsheetml.template.macroenabled", 33},
    {"org.openxmlformats.spreadsheetml.sheet", 34},
    {"org.openxmlformats.spreadsheetml.sheet.macroenabled", 34},
    {"org.openxmlformats.presentationml.presentation", 36},
    {"org.openxmlformats.presentationml.slideshow", 36},
    {"org.openxmlformats.presentationml.presentation.macroenabled", 36},
    {"org.openxmlformats.presentationml.slideshow.macroenabled", 36},
    {"org.openxmlformats.presentationml.template", 37},
    {"org.openxmlformats.presentationml.template.macroenabled", 37},
}};

} // namespace

// A linear scan with exact, case-sensitive comparison, so "public.plain-text" gives 5, while
// "Public.Plain-Text" or an identifier with a trailing space gives 0. The first matching entry
// decides the code.
int32_t GetDocumentTypeForUTI(std::string_view identifier) {
    for (const auto &[type, code] : kDocumentTypes)
        if (type == identifier)
            return code;
    return 0;
}
