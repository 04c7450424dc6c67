/*
 * calendar_test.cpp --
 *
 *	The archive's calendar (calendar.h) against the C library's own
 *	(timegm and gmtime_r, proleptic Gregorian): the leap years of the
 *	century rules, the end of every month, and every day from 1850 to
 *	2200 as a day number, a day of the year and back.
 */

#include "calendar.h"

#include <gtest/gtest.h>

#include <ctime>

/* The C library's seconds since 1970 of a date at midnight UTC. */
static time_t
seconds_of(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return timegm(&t);
}

TEST(Calendar, LeapYears)
{
    static const struct {
	int year;
	bool leap;
    } cases[] = {
	{1900, false}, {2000, true}, {2024, true}, {2023, false},
	{2100, false}, {1600, true}, {1988, true},
    };
    for (const auto &c : cases) {
	EXPECT_EQ(c.leap, calendar_leap(c.year)) << c.year;
	/* The C library's day after 28 February. */
	time_t next = seconds_of(c.year, 2, 28) + 86400;
	struct tm t;
	gmtime_r(&next, &t);
	EXPECT_EQ(c.leap, t.tm_mday == 29) << c.year;
    }
}

TEST(Calendar, MonthEnds)
{
    for (int year : {1900, 1999, 2000, 2023, 2024}) {
	for (int month = 1; month <= 12; month++) {
	    /* The C library's day before the first of the next month. */
	    time_t last = seconds_of(year + (month == 12), month % 12 + 1, 1)
		    - 86400;
	    struct tm t;
	    gmtime_r(&last, &t);
	    EXPECT_EQ(t.tm_mday, calendar_month_days(year, month))
		    << year << "-" << month;
	    EXPECT_TRUE(calendar_valid(year, month, t.tm_mday));
	    EXPECT_FALSE(calendar_valid(year, month, t.tm_mday + 1));
	}
    }
    EXPECT_FALSE(calendar_valid(2024, 0, 1));
    EXPECT_FALSE(calendar_valid(2024, 13, 1));
    EXPECT_FALSE(calendar_valid(2024, 1, 0));
}

/* Every day: its number, day of the year and date back, as the C
 * library counts them. */
TEST(Calendar, EveryDayRoundTrips)
{
    time_t first = seconds_of(1850, 1, 1);
    time_t end = seconds_of(2201, 1, 1);
    int wrong = 0;

    for (time_t s = first; s < end && wrong < 5; s += 86400) {
	struct tm t;
	gmtime_r(&s, &t);
	int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
	int number = day_number(year, month, day);
	int y, m, d;
	day_civil(number, &y, &m, &d);
	if (number != (int) (s / 86400) || y != year || m != month
		|| d != day
		|| calendar_day_of_year(year, month, day) != t.tm_yday + 1) {
	    ADD_FAILURE() << year << "-" << month << "-" << day << ": day "
			  << number << ", back " << y << "-" << m << "-" << d
			  << ", day of the year "
			  << calendar_day_of_year(year, month, day);
	    wrong++;
	}
    }
    EXPECT_EQ(0, wrong);
}
