#include "W3CDateTime.h"

#include "ReadInteger.h"
#include "XException.h"
#include "XThrowError.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar; day may run past the month.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

bool Take(std::string_view &cursor, char c) {
    if (cursor.empty() || cursor.front() != c)
        return false;
    cursor.remove_prefix(1);
    return true;
}

int ReadField(std::string_view &cursor, int low, int high, const char *message) {
    const int value = ReadInteger(cursor);
    if (value < low || value > high)
        ThrowError(kTextInvalid, message);
    return value;
}

int64_t LocalMidnight(int year, int month, int day) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_isdst = -1;
    errno = 0;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        ThrowError(errno, "error calling mktime");
    return seconds;
}

int64_t Parse(std::string_view cursor) {
    const int year = ReadInteger(cursor);
    if (year < 1900)
        ThrowError(kTextInvalid, "year too early");
    int month = 1, day = 1;
    bool hasDay = false;
    if (Take(cursor, '-')) {
        month = ReadField(cursor, 1, 12, "invalid month number");
        if (Take(cursor, '-')) {
            day = ReadField(cursor, 1, 31, "invalid day number");
            hasDay = true;
        }
    }
    if (!hasDay || !Take(cursor, 'T')) {
        if (!cursor.empty())
            ThrowError(kTextInvalid, "invalid W3 date");
        return LocalMidnight(year, month, day);
    }
    const int hour = ReadField(cursor, 0, 23, "invalid hour number");
    if (!Take(cursor, ':'))
        ThrowError(kTextInvalid, "no minutes field found");
    const int minute = ReadField(cursor, 0, 59, "invalid minute number");
    int second = 0;
    if (Take(cursor, ':')) {
        second = ReadField(cursor, 0, 61, "invalid second number");
        if (Take(cursor, '.')) {
            // The fraction is ignored; it may have any number of digits.
            const size_t digits = cursor.find_first_not_of("0123456789");
            if (digits == 0)
                ThrowError(kTextInvalid, "no integer found");
            cursor.remove_prefix(digits == std::string_view::npos ? cursor.size() : digits);
        }
    }
    int64_t offset = 0;
    if (!Take(cursor, 'Z')) {
        if (cursor.empty() || (cursor.front() != '+' && cursor.front() != '-'))
            ThrowError(kTextInvalid, "invalid timezone");
        const bool west = cursor.front() == '-';
        const int zoneHours = ReadInteger(cursor);
        if (!Take(cursor, ':'))
            ThrowError(kTextInvalid, "no minutes field found in timezone");
        const int zoneMinutes = ReadInteger(cursor);
        offset = int64_t{zoneHours} * 3600 + (west ? -int64_t{zoneMinutes} : int64_t{zoneMinutes}) * 60;
    }
    if (!cursor.empty())
        ThrowError(kTextInvalid, "invalid W3 date");
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

} // namespace

int64_t ParseW3CDateTime(std::string_view text) {
    try {
        return Parse(text);
    } catch (const XException &) {
        std::printf("Error  creating date");
        return -1;
    }
}
