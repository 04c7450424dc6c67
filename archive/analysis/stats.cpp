/*
 * stats.cpp --
 *
 *	The least-squares trend of a series (its slope, the slope's standard
 *	error and 95% interval) for the charts' and exports' trends.  The
 *	interval is slope +- t se, t the 97.5% quantile of Student's t with
 *	n - 2 degrees of freedom: from a table up to 30 degrees, beyond that
 *	from the Cornish-Fisher expansion about the normal quantile (within
 *	1e-7 of the exact value there).  Beside them the same adjusted for
 *	lag-1 autocorrelation of the residuals: r1 the residuals' lag-1
 *	autocorrelation in x order, n_eff = n (1 - r1) / (1 + r1) when r1 is
 *	positive (else n), the standard error widened by
 *	sqrt((n - 2) / (n_eff - 2)) and the interval from Student's t with
 *	floor(n_eff) - 2 degrees of freedom.
 */

#include "store.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

/* Student's t, 97.5% quantile, for 1..30 degrees of freedom. */
static const double t975[30] = {
    12.7062047, 4.3026527, 3.1824463, 2.7764451, 2.5705818, 2.4469119,
    2.3646243, 2.3060041, 2.2621572, 2.2281389, 2.2009852, 2.1788128,
    2.1603687, 2.1447867, 2.1314495, 2.1199053, 2.1098156, 2.1009220,
    2.0930241, 2.0859634, 2.0796138, 2.0738731, 2.0686576, 2.0638986,
    2.0595386, 2.0555294, 2.0518305, 2.0484071, 2.0452296, 2.0422725,
};

/* The 97.5% quantile of Student's t with df degrees of freedom. */
double
student_t975(int df)
{
    if (df <= 30) {
	return t975[df < 1 ? 0 : df - 1];
    }
    const double z = 1.959963984540054;	/* normal 97.5% quantile */
    double v = df;
    double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;

    return z + (z3 + z) / (4 * v)
	    + (5 * z5 + 16 * z3 + 3 * z) / (96 * v * v)
	    + (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * v * v * v)
	    + (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z)
	      / (92160 * v * v * v * v);
}

/*
 * trend_fit --
 *
 *	Fits y = intercept + slope x by least squares.  False when there are
 *	fewer than three points or the x are all equal (no standard error).
 */

bool
trend_fit(const std::vector<double> &xs, const std::vector<double> &ys,
    Trend *trend)
{
    size_t n = xs.size();

    if (n < 3 || ys.size() != n) {
	return false;
    }
    double mx = 0.0, my = 0.0;
    for (size_t k = 0; k < n; k++) {
	mx += xs[k];
	my += ys[k];
    }
    mx /= (double) n;
    my /= (double) n;
    double sxx = 0.0, sxy = 0.0;
    for (size_t k = 0; k < n; k++) {
	sxx += (xs[k] - mx) * (xs[k] - mx);
	sxy += (xs[k] - mx) * (ys[k] - my);
    }
    if (!(sxx > 0.0)) {
	return false;
    }
    double slope = sxy / sxx;
    double intercept = my - slope * mx;
    double rss = 0.0;
    bool ordered = true;
    for (size_t k = 0; k < n; k++) {
	double r = ys[k] - intercept - slope * xs[k];
	rss += r * r;
	ordered = ordered && (k == 0 || xs[k - 1] <= xs[k]);
    }
    trend->count = (int) n;
    trend->slope = slope;
    trend->intercept = intercept;
    trend->se = std::sqrt(rss / (double) (n - 2) / sxx);
    double half = student_t975((int) n - 2) * trend->se;
    trend->low = slope - half;
    trend->high = slope + half;

    /*
     * The lag-1 products of the residuals in x order (a stable order for
     * equal x).  Points given in x order, as every series of years is,
     * are their own order: no index is built for them, which keeps a map
     * of a trend per cell free of an allocation and a sort per cell.
     */
    double lagged = 0.0, squares = 0.0;
    auto residual = [&](size_t k) { return ys[k] - intercept - slope * xs[k]; };
    if (ordered) {
	for (size_t k = 0; k < n; k++) {
	    double e = residual(k);
	    squares += e * e;
	    if (k + 1 < n) {
		lagged += e * residual(k + 1);
	    }
	}
    } else {
	std::vector<size_t> order(n);
	std::iota(order.begin(), order.end(), (size_t) 0);
	std::stable_sort(order.begin(), order.end(),
		[&xs](size_t a, size_t b) { return xs[a] < xs[b]; });
	for (size_t k = 0; k < n; k++) {
	    double e = residual(order[k]);
	    squares += e * e;
	    if (k + 1 < n) {
		lagged += e * residual(order[k + 1]);
	    }
	}
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    trend->r1 = squares > 0.0 ? lagged / squares : 0.0;
    trend->n_eff = trend->r1 > 0.0
	    ? (double) n * (1.0 - trend->r1) / (1.0 + trend->r1) : (double) n;
    trend->se_adj = trend->n_eff > 2.0
	    ? trend->se * std::sqrt((double) (n - 2) / (trend->n_eff - 2.0))
	    : nan;
    if (trend->n_eff > 3.0) {
	double half_adj = student_t975((int) std::floor(trend->n_eff) - 2)
		* trend->se_adj;
	trend->low_adj = slope - half_adj;
	trend->high_adj = slope + half_adj;
    } else {
	trend->low_adj = trend->high_adj = nan;
    }
    return true;
}
