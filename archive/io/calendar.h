/*
 * calendar.h --
 *
 *	The calendar arithmetic of the archive, once: leap years, the days
 *	of a month, the day of the year, and dates as day numbers (days
 *	since 1970-01-01, proleptic Gregorian) and back.  Day numbers come
 *	from the usual era-of-400-years arithmetic: March is the first month
 *	of the computational year, so that 29 February falls at its end.
 *	Every reader, store and table of the archive counts days through
 *	these.
 *
 *	Nothing here uses Tcl: the readers and the decoding worker include it.
 */

#ifndef NIVORA_CALENDAR_H
#define NIVORA_CALENDAR_H

/* Whether a year of the Gregorian calendar has a 29 February. */
inline constexpr bool
calendar_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* The days of a month, 1..12. */
inline constexpr int
calendar_month_days(int year, int month)
{
    constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30,
	31};
    return days[month - 1] + (month == 2 && calendar_leap(year) ? 1 : 0);
}

/* Whether year, month and day name a day of the calendar. */
inline constexpr bool
calendar_valid(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1
	    && day <= calendar_month_days(year, month);
}

/*
 * The day number of a date: days since 1970-01-01.  A day beyond the end
 * of its month counts on into the next (2023-02-30 is 2023-03-02).
 */
inline constexpr int
day_number(int year, int month, int day)
{
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/* The date of a day number. */
inline void
day_civil(int number, int *year, int *month, int *day)
{
    int z = number + 719468;
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = yoe + era * 400 + (*month <= 2);
}

/* The day of the year of a date, 1 (1 January) to 365 or 366. */
inline constexpr int
calendar_day_of_year(int year, int month, int day)
{
    return day_number(year, month, day) - day_number(year, 1, 1) + 1;
}

#endif /* NIVORA_CALENDAR_H */
