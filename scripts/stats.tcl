# stats.tcl --
#
#	The statistics of the charts and their CSV files: least-squares
#	trends with their standard error and 95% interval, their wording,
#	means, and the reference period of the climatologies.  They fill
#	the namespace ::nivora::stats.
#
#	Sourced by nivora.tcl after data.tcl.

namespace eval ::nivora::stats {
    # The two-sided 95% points of Student's t for 1 to 30 degrees of
    # freedom.
    variable T_975 {
	12.706 4.303 3.182 2.776 2.571 2.447 2.365 2.306 2.262 2.228
	2.201 2.179 2.160 2.145 2.131 2.120 2.110 2.101 2.093 2.086
	2.080 2.074 2.069 2.064 2.060 2.056 2.052 2.048 2.045 2.042
    }
}

# ::nivora::stats::LinearFit --
#
#	Returns the least-squares line through points, {slope intercept
#	error}, error the standard error of the slope (empty for two
#	points, which leave no residual freedom), or the empty list for
#	fewer than two distinct x.
#
# Arguments:
#	xs ys	The points' coordinates.

proc ::nivora::stats::LinearFit {xs ys} {
    set n [llength $xs]
    if {$n < 2} {
	return {}
    }
    set mx [mean $xs]
    set my [mean $ys]
    set sxx 0.0
    set sxy 0.0
    foreach x $xs y $ys {
	set sxx [expr {$sxx + ($x - $mx) ** 2}]
	set sxy [expr {$sxy + ($x - $mx) * ($y - $my)}]
    }
    if {$sxx == 0} {
	return {}
    }
    set slope [expr {$sxy / $sxx}]
    set intercept [expr {$my - $slope * $mx}]
    set error ""
    if {$n > 2} {
	set ssr 0.0
	foreach x $xs y $ys {
	    set ssr [expr {$ssr + ($y - $slope * $x - $intercept) ** 2}]
	}
	set error [expr {sqrt($ssr / ($n - 2) / $sxx)}]
    }
    list $slope $intercept $error
}

# ::nivora::stats::t_975 --
#
#	Returns the 97.5% point of Student's t distribution with df degrees
#	of freedom: from the table up to 30, beyond it by the Cornish-Fisher
#	expansion about the normal's 1.95996 (good to 1e-4 there).

proc ::nivora::stats::t_975 {df} {
    variable T_975
    if {$df <= 30} {
	return [lindex $T_975 [expr {$df - 1}]]
    }
    set z 1.959964
    expr {$z + ($z ** 3 + $z) / (4.0 * $df)
	    + (5 * $z ** 5 + 16 * $z ** 3 + 3 * $z) / (96.0 * $df ** 2)
	    + (3 * $z ** 7 + 19 * $z ** 5 + 17 * $z ** 3 - 15 * $z)
	    / (384.0 * $df ** 3)}
}

# ::nivora::stats::trend_of --
#
#	Returns the linear trend of a yearly series as a dict: per (per
#	decade), error (its standard error, empty from two years), low and
#	high (the 95% interval, empty likewise), first and last (the years
#	of the fit), years (how many), intercept (the line's value in year
#	y is per / 10 * y + intercept); or the empty list for fewer than two
#	years.
#
# Arguments:
#	years values	The series.

proc ::nivora::stats::trend_of {years values} {
    set fit [LinearFit $years $values]
    if {$fit eq ""} {
	return {}
    }
    lassign $fit slope intercept error
    set n [llength $years]
    set trend [dict create per [expr {10 * $slope}] error "" low "" high "" \
	    first [tcl::mathfunc::min {*}$years] \
	    last [tcl::mathfunc::max {*}$years] years $n intercept $intercept]
    if {$error ne ""} {
	set half [expr {10 * $error * [t_975 [expr {$n - 2}]]}]
	dict set trend error [expr {10 * $error}]
	dict set trend low [expr {10 * $slope - $half}]
	dict set trend high [expr {10 * $slope + $half}]
    }
    return $trend
}

# ::nivora::stats::trend_text --
#
#	Returns a trend in words: the value per decade, its standard error
#	and 95% interval, the years it rests on, e.g. "-0.52 million km²
#	per decade (standard error 0.04, 95% interval -0.60 to -0.44),
#	1979-2012, 34 years".  After the value comes an optional note
#	(e.g. the share of a mean).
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
    append text ", [dict get $trend first]-[dict get $trend last]\
	    ([dict get $trend years] years)"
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

# ::nivora::stats::reference_years --
#
#	Returns the years of the climatology and mean lines for data from a
#	first to a last year: 1981 to 2010 when the data covers them, else
#	the whole span.  The result is {first last whole}, whole 1 for the
#	whole span.
#
# Arguments:
#	first last	The years the data spans.

proc ::nivora::stats::reference_years {first last} {
    if {$first <= 1981 && $last >= 2010} {
	return {1981 2010 0}
    }
    list $first $last 1
}

# ::nivora::stats::reference_text --
#
#	Returns how a window names its reference period, with the number
#	of its years a climatology or mean rests on when that is given:
#	"1981-2010, 28 of 30 years".
#
# Arguments:
#	reference	As reference_years returns it.
#	used		The years with a value in the period, or empty.

proc ::nivora::stats::reference_text {reference {used ""}} {
    lassign $reference first last whole
    set text "$first-$last"
    if {$used ne ""} {
	append text ", $used of [expr {$last - $first + 1}] years"
    }
    if {$whole} {
	append text " (the whole span; 1981-2010 not covered)"
    }
    return $text
}

