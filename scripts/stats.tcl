# stats.tcl --
#
#	The statistics of the charts and their CSV files: the wording of
#	the trends archive trend fits (with their standard errors and 95%
#	intervals, ordinary and adjusted for autocorrelation), means, and
#	the reference period of the climatologies.  They fill the namespace
#	::nivora::stats.
#
#	Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::stats {
    # period: the climatology period chosen, 1981-2010 or 1991-2020.
    variable period 1981-2010
}

# ::nivora::stats::trend_of --
#
#	Returns the linear trend of a yearly series, fitted by archive
#	trend (the one fit of every window and export), as a dict: per (per
#	decade), error (its standard error), low and high (the 95%
#	interval), error_adj, low_adj and high_adj (the same adjusted for
#	lag-1 autocorrelation of the residuals, empty where not defined),
#	r1 and n_eff (that autocorrelation and the effective sample size),
#	gap (the widest step between years), first and last (the years of
#	the fit), years (how many), intercept (the line's value in year y
#	is per / 10 * y + intercept); or the empty list for fewer than
#	three years.
#
# Arguments:
#	years values	The series.

proc ::nivora::stats::trend_of {years values} {
    if {[catch {archive trend $years $values} fit]} {
	return {}
    }
    set trend [dict create per [expr {10 * [dict get $fit slope]}] \
	    first [tcl::mathfunc::min {*}$years] \
	    last [tcl::mathfunc::max {*}$years] years [dict get $fit count] \
	    intercept [dict get $fit intercept] r1 [dict get $fit r1] \
	    n_eff [dict get $fit n_eff] gap [dict get $fit gap]]
    foreach {key from} {
	error se low low high high error_adj se_adj low_adj low_adj
	high_adj high_adj
    } {
	set v [dict get $fit $from]
	dict set trend $key [expr {$v eq "" ? "" : 10 * $v}]
    }
    return $trend
}

# ::nivora::stats::trend_text --
#
#	Returns a trend in words: the value per decade, its standard error
#	and 95% interval, the same adjusted for autocorrelation, the years
#	it rests on, e.g. "-0.52 million km² per decade, standard error
#	0.04, 95% interval -0.60 to -0.44; adjusted for autocorrelation
#	(lag-1 0.31, effective 17.4 years): standard error 0.05, 95%
#	interval -0.63 to -0.41, 1979-2012 (34 years)", and, when the years
#	fitted leave out more than 5 in a row, "spanning a gap of 8 years".
#	After the value comes an optional note (e.g. the share of a mean).
#
# Arguments:
#	trend	A dict of trend_of.
#	format	The numbers' format, e.g. %.2f.
#	factor	The factor the numbers are shown in (1e-6 for millions).
#	units	The units after the value.
#	note	Text after the units, or empty.

proc ::nivora::stats::trend_text {trend format factor units {note ""}} {
    set text "[format %+$format [expr {[dict get $trend per] * $factor}]]\
	    $units per decade"
    if {$note ne ""} {
	append text " $note"
    }
    if {[dict get $trend error] ne ""} {
	append text ", standard error [format %$format \
		[expr {[dict get $trend error] * $factor}]],\
		95% interval [format %+$format \
		[expr {[dict get $trend low] * $factor}]] to [format %+$format \
		[expr {[dict get $trend high] * $factor}]]"
    }
    append text [format "; adjusted for autocorrelation (lag-1 %.2f,\
	    effective %.1f years): " [dict get $trend r1] [dict get $trend n_eff]]
    if {[dict get $trend error_adj] eq ""} {
	append text "too few effective years for a standard error"
    } else {
	append text "standard error [format %$format \
		[expr {[dict get $trend error_adj] * $factor}]]"
	if {[dict get $trend low_adj] eq ""} {
	    append text ", too few effective years for an interval"
	} else {
	    append text ", 95% interval [format %+$format \
		    [expr {[dict get $trend low_adj] * $factor}]] to [format \
		    %+$format [expr {[dict get $trend high_adj] * $factor}]]"
	}
    }
    append text ", [dict get $trend first]-[dict get $trend last]\
	    ([dict get $trend years] years)"
    if {[dict get $trend gap] > 6} {
	append text [format ", spanning a gap of %d years" \
		[expr {int([dict get $trend gap]) - 1}]]
    }
    return $text
}

# ::nivora::stats::line_span --
#
#	Returns the part of the x range from..to in which the line
#	a * x + b stays between lo and hi, as {first last}, or the empty
#	list when it lies outside all along.
#
# Arguments:
#	a b		The line.
#	from to		The x range, from <= to.
#	lo hi		The range of the line's values.

proc ::nivora::stats::line_span {a b from to lo hi} {
    if {$a == 0} {
	return [expr {$b >= $lo && $b <= $hi ? [list $from $to] : {}}]
    }
    set xa [expr {($lo - $b) / double($a)}]
    set xb [expr {($hi - $b) / double($a)}]
    set first [expr {max($from, min($xa, $xb))}]
    set last [expr {min($to, max($xa, $xb))}]
    if {$first > $last} {
	return {}
    }
    list $first $last
}

# ::nivora::stats::mean --
#
#	Returns the mean of a non-empty list of numbers.

proc ::nivora::stats::mean {values} {
    expr {double([tcl::mathop::+ {*}$values]) / [llength $values]}
}

# ::nivora::stats::period --
#
#	Returns the climatology period chosen in View, Climatology Period:
#	1981-2010 (the default) or 1991-2020.

proc ::nivora::stats::period {} {
    variable period
    return $period
}

# ::nivora::stats::reference_years --
#
#	Returns the years of the climatology and mean lines: the period
#	chosen, whatever years the data spans (a period it does not cover
#	has no climatology, never another period instead).  The result is
#	{first last 0}.
#
# Arguments:
#	first last	The years the data spans (not used: kept for the
#			callers, which give them).

proc ::nivora::stats::reference_years {{first ""} {last ""}} {
    scan [period] %d-%d from to
    list $from $to 0
}

# ::nivora::stats::climatology --
#
#	Returns the climatology of a yearly series over the period, as
#	archive climatology makes it (the one rule of every window: at
#	least 20 of the period's 30 years): a dict of period, years, of,
#	mean (empty with fewer than 20 years) and text ("1981-2010, 28 of
#	30 years" or "no climatology (8 of 30 years)").  The values must
#	be of complete months.
#
# Arguments:
#	years values	The series.

proc ::nivora::stats::climatology {years values} {
    archive climatology $years $values -period [period]
}

# ::nivora::stats::reference_text --
#
#	Returns how a window names its reference period, with the number
#	of its years a climatology or mean rests on when that is given:
#	"1981-2010, 28 of 30 years", or with fewer than 20 "no climatology
#	(8 of 30 years)".
#
# Arguments:
#	reference	As reference_years returns it.
#	used		The years with a value in the period, or empty.

proc ::nivora::stats::reference_text {reference {used ""}} {
    lassign $reference first last
    if {$used eq ""} {
	return "$first-$last"
    }
    set of [expr {$last - $first + 1}]
    if {$used < 20} {
	return "no climatology ($used of $of years)"
    }
    return "$first-$last, $used of $of years"
}

# ::nivora::stats::period_changed --
#
#	View, Climatology Period: every window that shows a climatology
#	makes it afresh over the period chosen.

proc ::nivora::stats::period_changed {} {
    ::nivora::announce <<PeriodChanged>>
}
