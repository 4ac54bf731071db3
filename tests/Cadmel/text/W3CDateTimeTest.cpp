#include "text/W3CDateTime.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

namespace {

// Sets the process time zone for one test and restores the previous one afterwards.
class TimeZone {
public:
    explicit TimeZone(const char *zone) : m_Variable(std::in_place, "TZ", zone) { tzset(); }
    ~TimeZone() {
        m_Variable.reset();
        tzset();
    }
    TimeZone(const TimeZone &) = delete;
    TimeZone &operator=(const TimeZone &) = delete;

private:
    std::optional<ScopedEnvironment> m_Variable;
};

// POSIX zone rules, so that no time zone database is needed.
const char *const kZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9", "NPT-5:45", "<-1130>11:30"};

struct InstantCase {
    const char *text;
    int64_t seconds;
};

void PrintTo(const InstantCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ParseW3CDateTimeInstants : public testing::TestWithParam<InstantCase> {};

TEST_P(ParseW3CDateTimeInstants, NamesTheSameInstantInEveryTimeZone) {
    for (const char *zone : kZones) {
        TimeZone timeZone(zone);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ParseW3CDateTime(GetParam().text), GetParam().seconds) << GetParam().text << " in " << zone;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(ParseW3CDateTime, ParseW3CDateTimeInstants,
                         testing::Values(InstantCase{"2009-05-01T10:00:00Z", 1241172000},
                                         InstantCase{"2009-05-01T10:00Z", 1241172000},
                                         InstantCase{"2009-05-01T10:00:00.5Z", 1241172000},
                                         InstantCase{"2009-05-01T10:00:00.1234567890123456789Z", 1241172000},
                                         InstantCase{"2009-05-01T12:00:00+02:00", 1241172000},
                                         InstantCase{"2009-05-01T04:30-05:30", 1241172000},
                                         InstantCase{"2009-05-01T10:30:00+00:30", 1241172000},
                                         InstantCase{"2009-05-01T09:30:00-00:30", 1241172000},
                                         InstantCase{"2009-05-01T23:59:59+14:00", 1241171999},
                                         InstantCase{"2009-05-01T10:00:61Z", 1241172061},
                                         InstantCase{"2000-02-29T00:00:00Z", 951782400},
                                         InstantCase{"2010-02-31T00:00Z", 1267574400},
                                         InstantCase{"2100-03-01T00:00:00Z", 4107542400},
                                         InstantCase{"2038-01-19T03:14:08Z", 2147483648},
                                         InstantCase{"1900-01-01T00:00:00Z", -2208988800}));

struct LocalCase {
    const char *zone;
    const char *text;
    int64_t seconds;
};

void PrintTo(const LocalCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ParseW3CDateTimeLocalDays : public testing::TestWithParam<LocalCase> {};

TEST_P(ParseW3CDateTimeLocalDays, DateAloneIsLocalMidnight) {
    TimeZone timeZone(GetParam().zone);
    EXPECT_EQ(ParseW3CDateTime(GetParam().text), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    ParseW3CDateTime, ParseW3CDateTimeLocalDays,
    testing::Values(LocalCase{"UTC0", "2010", 1262304000}, LocalCase{"UTC0", "2010-07", 1277942400},
                    LocalCase{"UTC0", "2010-07-15", 1279152000},
                    LocalCase{"EST5EDT,M3.2.0,M11.1.0", "2010", 1262304000 + 5 * 3600},
                    LocalCase{"EST5EDT,M3.2.0,M11.1.0", "2010-07-15", 1279152000 + 4 * 3600},
                    LocalCase{"JST-9", "2010-07-15", 1279152000 - 9 * 3600}));

struct FailureCase {
    const char *text;
    const char *message;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ParseW3CDateTimeFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ParseW3CDateTimeFailures, PrintsTheReasonAndGivesMinusOne) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseW3CDateTime(GetParam().text), -1) << GetParam().text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(GetParam().message) + "Error  creating date");
}

INSTANTIATE_TEST_SUITE_P(
    ParseW3CDateTime, ParseW3CDateTimeFailures,
    testing::Values(
        FailureCase{"", "no integer found"}, FailureCase{"May 2010", "no integer found"},
        FailureCase{"1899", "year too early"}, FailureCase{"2010-13", "invalid month number"},
        FailureCase{"2010-00", "invalid month number"}, FailureCase{"2010-", "no integer found"},
        FailureCase{"2010-05-32", "invalid day number"}, FailureCase{"2010-05-00", "invalid day number"},
        FailureCase{"2010-05-01T24:00Z", "invalid hour number"},
        FailureCase{"2010-05-01T10Z", "no minutes field found"},
        FailureCase{"2010-05-01T10:60Z", "invalid minute number"},
        FailureCase{"2010-05-01T10:00:62Z", "invalid second number"},
        FailureCase{"2010-05-01T10:00:00.Z", "no integer found"},
        FailureCase{"2010-05-01T10:00", "invalid timezone"},
        FailureCase{"2010-05-01T10:00:00", "invalid timezone"},
        FailureCase{"2010-05-01T10:00 Z", "invalid timezone"},
        FailureCase{"2010-05-01T10:00+05", "no minutes field found in timezone"},
        FailureCase{"2010-05-01T10:00+0530", "no minutes field found in timezone"},
        FailureCase{"2010-05-01T10:00Zjunk", "invalid W3 date"},
        FailureCase{"2010-05-01 10:00Z", "invalid W3 date"}, FailureCase{"2010T10:00Z", "invalid W3 date"},
        FailureCase{"2010-05T10:00Z", "invalid W3 date"}, FailureCase{"2010/05/01", "invalid W3 date"},
        FailureCase{"99999999999", "integer %ld out of range"},
        FailureCase{"99999999999999999999", "error converting integer"}));

TEST(ParseW3CDateTime, LargestYearDoesNotOverflow) {
    EXPECT_EQ(ParseW3CDateTime("2147483647-12-31T23:59:59Z"), int64_t{67767976233532799});
}

} // namespace
