# dailyfixture.tcl --
#
#	Daily fixtures of the CDR v4 layout, written as CDL and built with
#	ncgen: the dimensions, variables and decoding attributes of a
#	published daily file (cdr_seaice_conc with its scale, fill, valid
#	range and flags; the grid-mapping variable; time in days since
#	1601; the coordinates), holding a known pattern that varies with the
#	day.  An all-fill day holds the fill value in every cell.

# daily_code --
#
#	The pattern's code at published cell (i, j) of a day; "fill" days
#	are 255 throughout.  Land (254) along the top, coast (253) down the
#	left, a lake (252) block, a missing (255) row, percents elsewhere.
#
# Arguments:
#	i j	The published cell.
#	day	The day's number (days since 1970-01-01).

proc daily_code {i j day} {
    if {$j < 10} {
	return 254
    } elseif {$i < 5} {
	return 253
    } elseif {$i >= 100 && $i < 105 && $j >= 100 && $j < 105} {
	return 252
    } elseif {$j == 300} {
	return 255
    }
    expr {($i * 7 + $j * 3 + $day) % 101}
}

# daily_number --
#
#	Days since 1970-01-01 of a YYYY-MM-DD.

proc daily_number {date} {
    expr {[clock scan $date -format %Y-%m-%d -timezone :UTC] / 86400}
}

# write_daily_cdr4 --
#
#	Writes the daily CDR v4 file of a day into dir and returns its
#	path, of the north or the south.
#
# Arguments:
#	dir	The folder (made when missing).
#	date	YYYY-MM-DD.
#	fill	1 for a day of fill values only.
#	hemisphere	N or S.

proc write_daily_cdr4 {dir date {fill 0} {hemisphere N}} {
    file mkdir $dir
    set day [daily_number $date]
    # The grid: size, upper-left corner (m), projection origin.
    if {$hemisphere eq "N"} {
	lassign {304 448 -3850000 5850000 90. 70. -45. nh} \
		columns rows left top lat0 parallel lon0 tag
    } else {
	lassign {316 332 -3950000 4350000 -90. -70. 0. sh} \
		columns rows left top lat0 parallel lon0 tag
    }
    set values {}
    for {set j 0} {$j < $rows} {incr j} {
	for {set i 0} {$i < $columns} {incr i} {
	    lappend values [expr {$fill ? 255 : [daily_code $i $j $day]}]
	}
    }
    set xs {}
    for {set i 0} {$i < $columns} {incr i} {
	lappend xs [expr {$left + 12500 + 25000 * $i}]
    }
    set ys {}
    for {set j 0} {$j < $rows} {incr j} {
	lappend ys [expr {$top - 12500 - 25000 * $j}]
    }
    set stem seaice_conc_daily_${tag}_[string map {- {}} $date]_f17_v04r00
    set cdl [file join $dir $stem.cdl]
    set f [open $cdl w]
    puts $f "netcdf $stem {
dimensions:
	tdim = UNLIMITED ;
	y = $rows ;
	x = $columns ;
variables:
	ubyte cdr_seaice_conc(tdim, y, x) ;
		cdr_seaice_conc:_FillValue = 255UB ;
		cdr_seaice_conc:units = \"1\" ;
		cdr_seaice_conc:coordinates = \"time ygrid xgrid\" ;
		cdr_seaice_conc:flag_values = 251UB, 252UB, 253UB, 254UB, 255UB ;
		cdr_seaice_conc:flag_meanings = \"pole_hole lakes coastal land_mask missing_data\" ;
		cdr_seaice_conc:grid_mapping = \"projection\" ;
		cdr_seaice_conc:valid_range = 0UB, 100UB ;
		cdr_seaice_conc:scale_factor = 0.01f ;
	char projection ;
		projection:GeoTransform = \"$left.0 25000.0 0 $top.0 0 -25000.0\" ;
		projection:grid_mapping_name = \"polar_stereographic\" ;
		projection:latitude_of_projection_origin = $lat0 ;
		projection:standard_parallel = $parallel ;
		projection:straight_vertical_longitude_from_pole = $lon0 ;
		projection:longitude_of_projection_origin = $lon0 ;
		projection:semimajor_radius = 6378273. ;
		projection:semiminor_radius = 6356889.449 ;
	float time(tdim) ;
		time:units = \"days since 1601-01-01 00:00:00\" ;
		time:calendar = \"gregorian\" ;
		time:axis = \"T\" ;
	float xgrid(x) ;
		xgrid:units = \"meters\" ;
		xgrid:axis = \"X\" ;
	float ygrid(y) ;
		ygrid:units = \"meters\" ;
		ygrid:axis = \"Y\" ;

// global attributes:
		:cdr_variable = \"cdr_seaice_conc\" ;
data:
 time = [expr {$day + 134774}] ;
 xgrid = [join $xs {, }] ;
 ygrid = [join $ys {, }] ;
 cdr_seaice_conc = [join $values {, }] ;
}"
    close $f
    set nc [file join $dir $stem.nc]
    exec ncgen -4 -o $nc $cdl
    file delete $cdl
    return $nc
}
