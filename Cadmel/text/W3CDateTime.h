// Parser of W3C date-time texts (YYYY, YYYY-MM, YYYY-MM-DD, and with Thh:mm, :ss and .s plus a zone).
#pragma once

#include <cstdint>
#include <string_view>

// Returns the seconds since 1970 of `text`, or -1 after printing the reason and "Error  creating date".
// A text with a time carries a zone and names one instant; a date alone means local midnight of that day.
int64_t ParseW3CDateTime(std::string_view text);
