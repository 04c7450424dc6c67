/*
 * tables.cpp --
 *
 *	Whole tables of the archive, and the yearly minimum and maximum:
 *
 *	    archive table ?-set SET | -region NAME | -box BOX? ?-days?
 *	    archive extremes ?-region NAME | -box BOX? ?-monthly?
 *
 *	A table is one CSV text: comment lines (the products, the
 *	hemisphere, the regions, the units and what the flags mean), a
 *	header row and a row per month held (or per day held, -days), with
 *	the year, month (day), the product and for each region of the set
 *	(or the one region, or the hemisphere) its extent and area, each
 *	with its flag, complete or incomplete (more than 5% of the region's
 *	ocean without data that month; a day without any data in the region
 *	is blank, "no data"); for a region set also the cells where the
 *	set's mask and the month disagree on land and ocean.  Every region
 *	of a set is summed in one pass over each month's cells.
 *
 *	The extremes are each year's least and greatest extent, with their
 *	dates: from the days held, of the 5-day trailing mean (the day and
 *	the four before it, all five held and with data), or, with
 *	-monthly or without days, from the complete months; their trends
 *	with standard errors.  A tie is given as its first date and counted;
 *	a year with a gap (a window incomplete, a month left out) says so.
 */

#include "archive.h"
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

static const int EXTREME_WINDOW = 5;	/* days of the trailing mean */

/* The totals of one region of one field. */
struct BinTotals {
    double extent = 0.0, area = 0.0, missing = 0.0, ocean = 0.0;
    bool data = false;		/* a cell of data (a value or the pole) */
};

/*
 * bin_totals --
 *
 *	Sums one field (image layout; fine empty or beside the codes) into
 *	its regions at once: bin_of gives each image cell's region (0 ..
 *	bins - 1) or -1, by the convention of month_totals.
 */

static void
bin_totals(const GridSpec &grid, const unsigned char *codes, size_t size,
	const signed char *fine, const std::vector<int> &bin_of,
	std::vector<BinTotals> *out)
{
    const std::vector<double> &areas = cell_areas(grid);
    size_t width = (size_t) grid.columns;
    size_t to = std::min(size, std::min(bin_of.size(),
	    width * (grid.rows + 1)));

    for (size_t k = width; k < to; k++) {
	int bin = bin_of[k];
	if (bin < 0) {
	    continue;
	}
	BinTotals &t = (*out)[bin];
	double area = areas[k - width];
	int code = codes[k];
	if (code <= CODE_MAX_PERCENT) {
	    int permille = 10 * code + (fine ? fine[k] : 0);
	    if (permille >= EXTENT_PERMILLE) {
		t.extent += area;
		t.area += permille * area / 1000.0;
	    }
	    t.data = true;
	} else if (code == CODE_POLE) {
	    t.extent += area;
	    t.data = true;
	} else if (code != CODE_LAND && code != CODE_COAST
		&& code != CODE_LAKE) {
	    t.missing += area;
	}
	if (code != CODE_LAND && code != CODE_COAST && code != CODE_LAKE) {
	    t.ocean += area;
	}
    }
}

/* The regions of a table: their names and each image cell's region. */
struct TableRegions {
    std::vector<std::string> names;
    std::vector<int> bin_of;
    int set = -1;		/* the region set, or -1 */
    std::string what;		/* for the comment line */
};

/*
 * table_regions --
 *
 *	The regions options ask for: -set SET (every region of the set),
 *	-region NAME or -box BOX (that one, as region_mask makes it), or
 *	the hemisphere.
 */

static int
table_regions(Tcl_Interp *interp, AnalysisCache *cache, const GridSpec &grid,
	const char *set_name, Tcl_Obj *region_option, Tcl_Obj *region_value,
	TableRegions *out)
{
    size_t cells = (size_t) grid.columns * (grid.rows + 1);

    if (set_name != nullptr) {
	const RegionFile &file = region_file_of(cache, grid);
	for (size_t s = 0; s < file.sets.size(); s++) {
	    const RegionSet &set = file.sets[s];
	    if (set.name != set_name) {
		continue;
	    }
	    int index[256];
	    std::fill(std::begin(index), std::end(index), -1);
	    for (size_t k = 0; k < set.names.size(); k++) {
		index[set.names[k].first] = (int) k;
		out->names.push_back(set.names[k].second);
	    }
	    out->bin_of.resize(cells);
	    for (size_t k = 0; k < cells; k++) {
		out->bin_of[k] = set.codes[k] >= 0 ? index[set.codes[k]] : -1;
	    }
	    out->set = (int) s;
	    out->what = "Regions: the " + std::to_string(set.names.size())
		    + " of set " + set.name + " of " + file.path;
	    return TCL_OK;
	}
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("no region set \"%s\"",
		set_name));
	return TCL_ERROR;
    }
    const std::vector<unsigned char> *mask = nullptr;
    if (region_option != nullptr) {
	Tcl_Obj *words[2] = {region_option, region_value};
	if (region_mask(interp, cache, grid, 2, words, &mask) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    out->bin_of.assign(cells, 0);
    if (mask != nullptr) {
	for (size_t k = 0; k < cells; k++) {
	    out->bin_of[k] = (*mask)[k] ? 0 : -1;
	}
	out->set = cache->last_mask.set;
	out->names.push_back(Tcl_GetString(region_value));
	out->what = std::string("Region: ") + Tcl_GetString(region_value);
    } else {
	out->names.push_back("hemisphere");
	out->what = "Region: the whole hemisphere";
    }
    return TCL_OK;
}

/* A name as a CSV field: quoted when it holds a comma or a quote. */
static std::string
csv_field(const std::string &text)
{
    if (text.find_first_of(",\"") == std::string::npos) {
	return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
	quoted += c;
	if (c == '"') {
	    quoted += '"';
	}
    }
    return quoted + "\"";
}

/* Appends a row's value pairs of each region. */
static void
append_values(const std::vector<BinTotals> &bins, bool days, std::string *csv)
{
    char text[96];

    for (const BinTotals &t : bins) {
	if (days && !t.data) {
	    *csv += ",,no data,,no data";
	    continue;
	}
	const char *flag = share_incomplete(t.missing, t.ocean)
		? "incomplete" : "complete";
	std::snprintf(text, sizeof text, ",%.0f,%s,%.0f,%s", t.extent, flag,
		t.area, flag);
	*csv += text;
    }
}

/* "archive table ?-set SET | -region NAME | -box BOX? ?-days?". */
int
table_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	const DayState *days, int objc, Tcl_Obj *const objv[])
{
    static const char *const options[] = {"-box", "-days", "-region", "-set",
	NULL};
    enum { OPT_BOX, OPT_DAYS, OPT_REGION, OPT_SET };
    const GridSpec &grid = *archive.grid;
    const char *set_name = nullptr;
    Tcl_Obj *region_option = nullptr, *region_value = nullptr;
    bool by_day = false;

    for (int k = 2; k < objc; k++) {
	int option;
	if (Tcl_GetIndexFromObj(interp, objv[k], options, "option", 0,
		&option) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (option == OPT_DAYS) {
	    by_day = true;
	    continue;
	}
	if (k + 1 >= objc) {
	    Tcl_WrongNumArgs(interp, 2, objv,
		    "?-set set | -region name | -box box? ?-days?");
	    return TCL_ERROR;
	}
	if (option == OPT_SET) {
	    set_name = Tcl_GetString(objv[++k]);
	} else {
	    region_option = Tcl_NewStringObj(option == OPT_BOX ? "-box"
		    : "-region", -1);
	    region_value = objv[++k];
	}
    }
    if (set_name != nullptr && region_option != nullptr) {
	Tcl_SetResult(interp, (char *) "a table takes a set or a region, "
		"not both", TCL_STATIC);
	return TCL_ERROR;
    }
    if (by_day && (days == nullptr || !days->open)) {
	Tcl_SetResult(interp, (char *) "no days are held", TCL_STATIC);
	return TCL_ERROR;
    }
    TableRegions regions;
    Tcl_Obj *held = region_option;
    if (held != nullptr) {
	Tcl_IncrRefCount(held);
    }
    int status = table_regions(interp, cache, grid, set_name, region_option,
	    region_value, &regions);
    if (held != nullptr) {
	Tcl_DecrRefCount(held);
    }
    if (status != TCL_OK) {
	return TCL_ERROR;
    }

    /* The products of the rows, in the order first met. */
    std::vector<std::string> products;
    auto note_product = [&](const std::string &p) {
	if (std::find(products.begin(), products.end(), p) == products.end()) {
	    products.push_back(p);
	}
    };
    std::string body = by_day ? "year,month,day,product" : "year,month,product";
    for (const std::string &name : regions.names) {
	std::string n = name;
	body += "," + csv_field(n + " extent") + "," + csv_field(n
		+ " extent flag") + "," + csv_field(n + " area") + ","
		+ csv_field(n + " area flag");
    }
    if (regions.set >= 0) {
	body += ",mask disagreement";
    }
    body += "\n";
    std::vector<BinTotals> bins(regions.names.size());
    char text[64];
    size_t rows = 0;
    if (!by_day) {
	for (const ArchiveMonth &m : archive.months) {
	    std::fill(bins.begin(), bins.end(), BinTotals());
	    bin_totals(grid, m.codes.data(), m.codes.size(),
		    m.fine.empty() ? nullptr : m.fine.data(), regions.bin_of,
		    &bins);
	    std::snprintf(text, sizeof text, "%d,%d,", m.year, m.month);
	    body += text + csv_field(m.product);
	    append_values(bins, false, &body);
	    if (regions.set >= 0) {
		body += "," + std::to_string(region_disagreement(cache, grid,
			regions.set, m.codes));
	    }
	    body += "\n";
	    note_product(m.product);
	    rows++;
	}
    } else {
	const DayStore &store = days->store;
	size_t cells = (size_t) store.columns * store.rows;
	std::vector<unsigned char> copy;
	for (int slot : store.days) {
	    const unsigned char *codes = day_store_codes(store, slot);
	    std::fill(bins.begin(), bins.end(), BinTotals());
	    bin_totals(grid, codes, cells, nullptr, regions.bin_of, &bins);
	    int disagree = 0;
	    if (regions.set >= 0) {
		copy.assign(codes, codes + cells);
		disagree = region_disagreement(cache, grid, regions.set, copy);
	    }
	    day_store_release(store, slot);
	    int y, mo, d;
	    const DaySlot &s = store.slots[slot];
	    day_civil(s.date, &y, &mo, &d);
	    const std::string &product = store.files[s.file].product;
	    std::snprintf(text, sizeof text, "%d,%d,%d,", y, mo, d);
	    body += text + csv_field(product);
	    append_values(bins, true, &body);
	    if (regions.set >= 0) {
		body += "," + std::to_string(disagree);
	    }
	    body += "\n";
	    note_product(product);
	    rows++;
	}
    }

    std::string joined;
    for (const std::string &p : products) {
	joined += (joined.empty() ? "" : ", ") + p;
    }
    std::string csv = "# Extent and area table: "
	    + (joined.empty() ? std::string("no product") : joined) + ", "
	    + (grid.hemisphere == 'N' ? "Arctic" : "Antarctic") + "\n";
    csv += "# " + regions.what + "\n";
    csv += "# Rows: " + std::to_string(rows) + (by_day ? " days" : " months")
	    + " held, each with the product it was read from\n";
    csv += "# Units: km\u00b2; extent the area of the cells of at least 15% "
	    "(and the pole hole, where a product flags it), area the ice in "
	    "those cells\n";
    csv += "# Flags: incomplete where more than 5% of the region's ocean has "
	    "no data";
    csv += by_day ? "; no data where the region has no cell of data that "
	    "day\n" : "\n";
    if (regions.set >= 0) {
	csv += "# Mask disagreement: the cells where the region mask and the "
		"product disagree on land and ocean; they are counted as the "
		"product has them\n";
    }
    csv += body;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(csv.data(), (int) csv.size()));
    return TCL_OK;
}

/* One year's least and greatest value. */
struct YearExtremes {
    int year = 0;
    double min = NAN, max = NAN;
    std::string min_date, max_date;
    int min_ties = 0, max_ties = 0;	/* dates besides the first */
    int values = 0;			/* days (months) with a value */
    int expected = 0;			/* days (months) of the year */
};

/* Takes one dated value into its year's extremes. */
static void
take_value(YearExtremes *y, const std::string &date, double v)
{
    y->values++;
    if (std::isnan(y->min) || v < y->min) {
	y->min = v;
	y->min_date = date;
	y->min_ties = 0;
    } else if (v == y->min) {
	y->min_ties++;
    }
    if (std::isnan(y->max) || v > y->max) {
	y->max = v;
	y->max_date = date;
	y->max_ties = 0;
    } else if (v == y->max) {
	y->max_ties++;
    }
}

/*
 * daily_extremes --
 *
 *	Each year's extremes of the trailing mean of the daily extent
 *	(values by date: NaN for a day held without data): the mean of a
 *	date and the four before it, only where all five are held with
 *	data.  A year's expected count is its days from the first date
 *	with a full window possible to its last held.
 */

static void
daily_extremes(const std::vector<int> &dates, const std::vector<double> &values,
	std::vector<YearExtremes> *years)
{
    if (dates.empty()) {
	return;
    }
    int first = dates.front(), last = dates.back();
    std::vector<double> by_date((size_t) (last - first + 1), NAN);
    for (size_t k = 0; k < dates.size(); k++) {
	by_date[(size_t) (dates[k] - first)] = values[k];
    }
    double sum = 0.0;
    int run = 0;		/* days in a row with data, up to the date */
    for (int d = first; d <= last; d++) {
	double v = by_date[(size_t) (d - first)];
	int y, m, day;
	day_civil(d, &y, &m, &day);
	if (years->empty() || years->back().year != y) {
	    years->push_back(YearExtremes());
	    years->back().year = y;
	}
	YearExtremes &ye = years->back();
	if (d >= first + EXTREME_WINDOW - 1) {
	    ye.expected++;
	}
	if (std::isnan(v)) {
	    run = 0;
	    sum = 0.0;
	    continue;
	}
	sum += v;
	run++;
	if (run > EXTREME_WINDOW) {
	    sum -= by_date[(size_t) (d - EXTREME_WINDOW - first)];
	    run = EXTREME_WINDOW;
	}
	if (run == EXTREME_WINDOW) {
	    take_value(&ye, day_text(d), sum / EXTREME_WINDOW);
	}
    }
}

/* Appends a trend of the extremes (per decade) to a dict. */
static void
put_trend(Tcl_Obj *dict, const char *key, const std::vector<YearExtremes> &ys,
	bool of_min)
{
    std::vector<double> xs, vs;
    for (const YearExtremes &y : ys) {
	double v = of_min ? y.min : y.max;
	if (!std::isnan(v)) {
	    xs.push_back(y.year);
	    vs.push_back(v);
	}
    }
    Trend t;
    Tcl_Obj *value = Tcl_NewDictObj();
    if (trend_fit(xs, vs, &t)) {
	const struct {
	    const char *key;
	    double v;
	} fields[] = {{"slope", 10 * t.slope}, {"se", 10 * t.se},
	    {"low", 10 * t.low}, {"high", 10 * t.high},
	    {"se_adj", 10 * t.se_adj}, {"low_adj", 10 * t.low_adj},
	    {"high_adj", 10 * t.high_adj}};
	Tcl_DictObjPut(NULL, value, Tcl_NewStringObj("count", -1),
		Tcl_NewIntObj(t.count));
	for (const auto &f : fields) {
	    Tcl_DictObjPut(NULL, value, Tcl_NewStringObj(f.key, -1),
		    Tcl_NewDoubleObj(f.v));
	}
    }
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj(key, -1), value);
}

/*
 * "archive extremes ?-region NAME | -box BOX? ?-monthly?": a dict of
 * source (days or months), window (5, or 0 for months), years (a list
 * of dicts year, min, min_date, min_ties, max, max_date, max_ties,
 * values, expected) and min_trend, max_trend (km^2 per decade: slope, se,
 * low, high and the autocorrelation-adjusted se_adj, low_adj,
 * high_adj; empty with fewer than three years).
 */
int
extremes_cmd(Tcl_Interp *interp, AnalysisCache *cache, const Archive &archive,
	const DayState *days, int objc, Tcl_Obj *const objv[])
{
    const GridSpec &grid = *archive.grid;
    bool monthly = false;
    std::vector<Tcl_Obj *> region_words;

    for (int k = 2; k < objc; k++) {
	const char *word = Tcl_GetString(objv[k]);
	if (std::strcmp(word, "-monthly") == 0) {
	    monthly = true;
	} else if ((std::strcmp(word, "-region") == 0
		|| std::strcmp(word, "-box") == 0) && k + 1 < objc
		&& region_words.empty()) {
	    region_words.push_back(objv[k]);
	    region_words.push_back(objv[++k]);
	} else {
	    Tcl_WrongNumArgs(interp, 2, objv,
		    "?-region name | -box box? ?-monthly?");
	    return TCL_ERROR;
	}
    }
    const std::vector<unsigned char> *mask = nullptr;
    if (!region_words.empty() && region_mask(interp, cache, grid, 2,
	    region_words.data(), &mask) != TCL_OK) {
	return TCL_ERROR;
    }
    std::vector<YearExtremes> years;
    bool from_days = !monthly && days != nullptr && days->open
	    && !days->store.days.empty();
    if (from_days) {
	const DayStore &store = days->store;
	std::vector<DayTotals> region_totals;
	if (mask != nullptr) {
	    const std::vector<double> &areas = cell_areas(grid);
	    size_t width = (size_t) grid.columns;
	    std::vector<double> weights((size_t) store.columns * store.rows,
		    0.0);
	    for (size_t k = width; k < weights.size() && k < mask->size();
		    k++) {
		weights[k] = (*mask)[k] ? areas[k - width] : 0.0;
	    }
	    day_series(store, weights, 0, &region_totals);
	}
	std::vector<int> dates;
	std::vector<double> values;
	for (int slot : store.days) {
	    dates.push_back(store.slots[slot].date);
	    values.push_back(mask ? region_totals[slot].extent
		    : store.slots[slot].extent);
	}
	daily_extremes(dates, values, &years);
    } else {
	for (const ArchiveMonth &m : archive.months) {
	    MonthTotals t = month_totals(grid, m.codes, m.fine,
		    mask ? mask->data() : nullptr);
	    if (years.empty() || years.back().year != m.year) {
		years.push_back(YearExtremes());
		years.back().year = m.year;
		years.back().expected = 12;
	    }
	    if (!t.incomplete) {
		char text[16];
		std::snprintf(text, sizeof text, "%04d-%02d", m.year, m.month);
		take_value(&years.back(), text, t.extent);
	    }
	}
    }
    years.erase(std::remove_if(years.begin(), years.end(),
	    [](const YearExtremes &y) { return y.values == 0; }), years.end());

    Tcl_Obj *dict = Tcl_NewDictObj();
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("source", -1),
	    Tcl_NewStringObj(from_days ? "days" : "months", -1));
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("window", -1),
	    Tcl_NewIntObj(from_days ? EXTREME_WINDOW : 0));
    Tcl_Obj *list = Tcl_NewListObj(0, NULL);
    for (const YearExtremes &y : years) {
	Tcl_Obj *item = Tcl_NewDictObj();
	const struct {
	    const char *key;
	    Tcl_Obj *value;
	} fields[] = {
	    {"year", Tcl_NewIntObj(y.year)},
	    {"min", Tcl_NewDoubleObj(y.min)},
	    {"min_date", Tcl_NewStringObj(y.min_date.c_str(), -1)},
	    {"min_ties", Tcl_NewIntObj(y.min_ties)},
	    {"max", Tcl_NewDoubleObj(y.max)},
	    {"max_date", Tcl_NewStringObj(y.max_date.c_str(), -1)},
	    {"max_ties", Tcl_NewIntObj(y.max_ties)},
	    {"values", Tcl_NewIntObj(y.values)},
	    {"expected", Tcl_NewIntObj(y.expected)},
	};
	for (const auto &f : fields) {
	    Tcl_DictObjPut(NULL, item, Tcl_NewStringObj(f.key, -1), f.value);
	}
	Tcl_ListObjAppendElement(NULL, list, item);
    }
    Tcl_DictObjPut(NULL, dict, Tcl_NewStringObj("years", -1), list);
    put_trend(dict, "min_trend", years, true);
    put_trend(dict, "max_trend", years, false);
    Tcl_SetObjResult(interp, dict);
    return TCL_OK;
}
