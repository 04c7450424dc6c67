/*
 * season_test.cpp --
 *
 *	Tests of the ice season (season.h) against plain loops over a small
 *	day store of 31 years, 1981-2011, of a few cells, each cell a case:
 *	a cell at 15% and one at 14% (the slice of a product cell of 14.9%,
 *	which the day store keeps below the threshold), land, the pole
 *	hole, a cell without data on one day, a cell without data in more
 *	than ten of the period's years, and cells of changing concentration.
 *	The store lacks a day of 1990 and holds an incomplete day in 1991,
 *	so those years do not count.
 */

#include "climatology.h"
#include "daystore.h"
#include "season.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

/* The cells: one a case, then cells of changing concentration. */
enum {
    AT_15, AT_14, LAND, POLE, GAP_DAY, GAP_YEARS, CHANGING, CELLS = 12
};
static const int COLUMNS = 4, ROWS = 3;
static const int FIRST_YEAR = 1981, LAST_YEAR = 2011;
static const int YEAR_MISSING_DAY = 1990, YEAR_INCOMPLETE_DAY = 1991;
/* The one day of GAP_DAY without data, in a year that counts. */
static const int GAP_DAY_YEAR = 1995;

/* A day's code at a cell: the fixture itself. */
static unsigned char
fixture_code(int cell, int date)
{
    int year, month, day;
    day_civil(date, &year, &month, &day);
    int doy = date - day_number(year, 1, 1);
    switch (cell) {
    case AT_15:
	/* 15% in the first 100 + (year % 7) days of the year, 0 after. */
	return doy < 100 + year % 7 ? 15 : 0;
    case AT_14:
	return 14;
    case LAND:
	return 254;
    case POLE:
	return doy < 40 ? 251 : 90;
    case GAP_DAY:
	return year == GAP_DAY_YEAR && month == 6 && day == 1 ? 255
		: (doy % 3 == 0 ? 50 : 5);
    case GAP_YEARS:
	/* No data on 1 March of eleven years of 1981-2010. */
	return year % 3 == 0 && year <= 2010 && month == 3 && day == 1 ? 255
		: 80;
    default:
	return (unsigned char) ((cell * 37 + doy * 11 + year * 5) % 101);
    }
}

class Season : public testing::Test {
protected:
    static void
    SetUpTestSuite()
    {
	char pattern[] = "/tmp/season_test.XXXXXX";
	dir = mkdtemp(pattern);
	std::string path = dir + "/season.days", reason;
	DayWriter w;
	ASSERT_TRUE(day_writer_begin(&w, path, 'N', COLUMNS, ROWS));
	DayFile f;
	f.path = "/data/days.nc";
	f.product = "CDR v4";
	int file = day_writer_file(&w, f);
	std::vector<unsigned char> codes(CELLS);
	for (int date = day_number(FIRST_YEAR, 1, 1);
		date < day_number(LAST_YEAR + 1, 1, 1); date++) {
	    if (date == day_number(YEAR_MISSING_DAY, 7, 4)) {
		continue;
	    }
	    for (int k = 0; k < CELLS; k++) {
		codes[k] = fixture_code(k, date);
	    }
	    /* Missing and ocean areas as the store keeps them: one day
	     * of 1991 more than 5% no data. */
	    double missing = date == day_number(YEAR_INCOMPLETE_DAY, 2, 10)
		    ? 6.0 : 1.0;
	    ASSERT_TRUE(day_writer_put(&w, file, date, codes.data(), 1.0, 1.0,
		    missing, 100.0));
	}
	ASSERT_TRUE(day_writer_finish(&w, &reason)) << reason;
	ASSERT_TRUE(day_store_open(path, &store, &reason)) << reason;
    }

    static void
    TearDownTestSuite()
    {
	day_store_close(&store);
	std::error_code ignored;
	std::filesystem::remove_all(dir, ignored);
    }

    /* Days of at least 15% (or the pole hole) at a cell in a year, by
     * a walk over the year's days; -1 when a day has no data there. */
    static int
    expected_days(int cell, int year)
    {
	int count = 0;
	for (int date = day_number(year, 1, 1);
		date < day_number(year + 1, 1, 1); date++) {
	    int c = fixture_code(cell, date);
	    if (c == 255) {
		return -1;
	    }
	    count += (c >= 15 && c <= 100) || c == 251;
	}
	return count;
    }

    static bool
    year_counts(int year)
    {
	return year != YEAR_MISSING_DAY && year != YEAR_INCOMPLETE_DAY;
    }

    static std::string dir;
    static DayStore store;
};

std::string Season::dir;
DayStore Season::store;

/* Every cell of every year, against the walk; one and four threads. */
TEST_F(Season, DaysOfEachYearAgainstPlainLoop)
{
    for (int threads : {1, 4}) {
	for (int year = FIRST_YEAR; year <= LAST_YEAR; year++) {
	    SeasonYear y;
	    season_year(store, year, threads, &y);
	    SCOPED_TRACE("year " + std::to_string(year) + ", threads "
		    + std::to_string(threads));
	    bool leap = day_number(year + 1, 1, 1) - day_number(year, 1, 1)
		    == 366;
	    EXPECT_EQ(y.days, leap ? 366 : 365);
	    EXPECT_EQ(y.held, y.days - (year == YEAR_MISSING_DAY));
	    EXPECT_EQ(y.complete, y.held - (year == YEAR_INCOMPLETE_DAY));
	    EXPECT_EQ(season_counts(y), year_counts(year));
	    for (int k = 0; k < CELLS; k++) {
		SCOPED_TRACE("cell " + std::to_string(k));
		if (k == LAND || k == POLE) {
		    EXPECT_EQ(y.gap[k], SEASON_SURFACE);
		    EXPECT_EQ(y.surface[k], k == LAND ? 254 : 251);
		    continue;
		}
		int days = expected_days(k, year);
		if (!year_counts(year)) {
		    /* Never a short season: no value at all. */
		    EXPECT_EQ(y.gap[k], SEASON_YEAR_INCOMPLETE);
		} else if (days < 0) {
		    EXPECT_EQ(y.gap[k], SEASON_DAYS_MISSING);
		} else {
		    EXPECT_EQ(y.gap[k], SEASON_VALUE);
		    EXPECT_EQ(y.ice[k], days);
		}
	    }
	}
    }
}

/* The cases by name: 15% counts every day, 14% never. */
TEST_F(Season, ThresholdCells)
{
    SeasonYear y;
    season_year(store, 2004, 0, &y);
    EXPECT_EQ(y.ice[AT_15], 100 + 2004 % 7);
    EXPECT_EQ(y.ice[AT_14], 0);
    EXPECT_EQ(y.gap[AT_14], SEASON_VALUE);
}

/* The anomaly of 2011 from 1981-2010 and 1991-2020, against means
 * worked out by hand over the counted years. */
TEST_F(Season, AnomalyAgainstPeriodMean)
{
    std::map<int, SeasonYear> years;
    for (int year = FIRST_YEAR; year <= 2020; year++) {
	season_year(store, year, 0, &years[year]);
    }
    for (int first : {1981, 1991}) {
	SCOPED_TRACE("period from " + std::to_string(first));
	std::vector<const SeasonYear *> period;
	for (int year = first; year < first + PERIOD_YEARS; year++) {
	    period.push_back(&years[year]);
	}
	std::vector<float> value;
	std::vector<unsigned char> gap;
	int counted;
	season_anomaly(years[2011], period, &value, &gap, &counted);
	int held = 0;
	for (int year = first; year < first + PERIOD_YEARS; year++) {
	    held += year <= LAST_YEAR && year_counts(year);
	}
	EXPECT_EQ(counted, held);
	for (int k = 0; k < CELLS; k++) {
	    SCOPED_TRACE("cell " + std::to_string(k));
	    if (k == LAND || k == POLE) {
		EXPECT_EQ(gap[k], SEASON_SURFACE);
		continue;
	    }
	    double sum = 0;
	    int n = 0;
	    for (int year = first; year < first + PERIOD_YEARS; year++) {
		int days = year <= LAST_YEAR && year_counts(year)
			? expected_days(k, year) : -1;
		if (days >= 0) {
		    sum += days;
		    n++;
		}
	    }
	    if (n < 20) {
		EXPECT_EQ(gap[k], SEASON_FEW_YEARS) << n << " years";
		continue;
	    }
	    ASSERT_EQ(gap[k], SEASON_VALUE);
	    EXPECT_NEAR(value[k], expected_days(k, 2011) - sum / n, 1e-4);
	}
    }
    /* 1981-2010: 28 years count; at GAP_YEARS ten of them lack a day
     * (1983 ... 2010 by threes), 18 left: blank. */
    std::vector<const SeasonYear *> period;
    for (int year = 1981; year <= 2010; year++) {
	period.push_back(&years[year]);
    }
    std::vector<float> value;
    std::vector<unsigned char> gap;
    int counted;
    season_anomaly(years[2011], period, &value, &gap, &counted);
    EXPECT_EQ(counted, 28);
    EXPECT_EQ(gap[GAP_YEARS], SEASON_FEW_YEARS);
    EXPECT_EQ(gap[GAP_DAY], SEASON_VALUE);		/* 27 years */
    /* AT_15: 100 + year % 7 days; 1981-2010 less 1990 and 1991. */
    double sum = 0;
    for (int year = 1981; year <= 2010; year++) {
	sum += year_counts(year) ? 100 + year % 7 : 0;
    }
    EXPECT_NEAR(value[AT_15], 100 + 2011 % 7 - sum / 28, 1e-4);
}

/* An incomplete year shown has no anomaly either. */
TEST_F(Season, IncompleteYearHasNoAnomaly)
{
    std::map<int, SeasonYear> years;
    std::vector<const SeasonYear *> period;
    for (int year = 1981; year <= 2010; year++) {
	season_year(store, year, 0, &years[year]);
	period.push_back(&years[year]);
    }
    std::vector<float> value;
    std::vector<unsigned char> gap;
    int counted;
    season_anomaly(years[YEAR_INCOMPLETE_DAY], period, &value, &gap, &counted);
    for (int k : {AT_15, AT_14, GAP_DAY, CHANGING}) {
	EXPECT_EQ(gap[k], SEASON_YEAR_INCOMPLETE) << "cell " << k;
    }
}
