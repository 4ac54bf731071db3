#pragma once

#include <locale.h>

// While alive, the calling thread reads and writes numbers as the "C" locale does, whatever the process's
// locale; the rest of the thread's locale is kept. cairo parses the numbers of tag attributes (a link's
// rectangle) with the thread's locale, so "12.5" fails where the decimal point is a comma.
class XCNumericLocale {
public:
    XCNumericLocale();
    ~XCNumericLocale();
    XCNumericLocale(const XCNumericLocale &) = delete;
    XCNumericLocale &operator=(const XCNumericLocale &) = delete;

private:
    locale_t m_Numeric = locale_t(0);
    locale_t m_Previous = locale_t(0);
};
