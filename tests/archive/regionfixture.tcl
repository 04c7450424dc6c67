# regionfixture.tcl --
#
#	Region-mask fixtures of the published layout (cdl/0780-regions-*.cdl)
#	written with ncgen over a known pattern of regions and surface.
#	write_mask writes into $::dir.

# region_of --
#
#	The pattern's region code at published cell (i, j): bands of 17
#	columns from 1 to 18 (north) or of 64 from 1 to 5 (south), none (0,
#	ocean in no region) in the first 40 rows.

proc region_of {hemi i j} {
    if {$j < 40} {
	return 0
    }
    if {$hemi eq "N"} {
	return [expr {1 + ($i / 17) % 18}]
    }
    expr {1 + ($i / 64) % 5}
}

# surface_of --
#
#	The pattern's surface mask at (i, j): land (30) in the first nine
#	columns (the product's land and coast but one column), fresh water
#	(32) in a block of the product's ocean, else the region.

proc surface_of {hemi i j} {
    if {$i < 9} {
	return 30
    }
    if {$i >= 100 && $i < 110 && $j >= 100 && $j < 105} {
	return 32
    }
    region_of $hemi $i $j
}

# write_mask --
#
#	Writes a region-mask file from the published layout (cdl/), its
#	data the pattern's; the y coordinates run bottom up when flip is
#	set (the rows written in that order too), and shift moves the x
#	coordinates off the cell centres.  Returns the file's path.

proc write_mask {hemi name {flip 0} {shift 0}} {
    set f [open [file join $::env(NIVORA_SOURCE_DIR) tests archive cdl \
	0780-regions-$hemi.cdl]]
    set cdl [string trimright [read $f]]
    close $f
    set cdl [string range $cdl 0 end-1]
    set columns $::grid_columns($hemi)
    set rows $::grid_rows($hemi)
    set order {}
    for {set j 0} {$j < $rows} {incr j} {
	lappend order [expr {$flip ? $rows - 1 - $j : $j}]
    }
    set sets [expr {$hemi eq "N" ? {sea_ice_region} : {sea_ice_region_NASA sea_ice_region_RH}}]
    append cdl "data:\n"
    foreach var $sets {
	set region {}
	set surface {}
	foreach j $order {
	    for {set i 0} {$i < $columns} {incr i} {
		set r [region_of $hemi $i $j]
		# The second southern set numbers its regions the other way.
		if {$var eq "sea_ice_region_RH" && $r > 0} {
		    set r [expr {6 - $r}]
		}
		lappend region $r
		set s [surface_of $hemi $i $j]
		lappend surface [expr {$s < 30 ? $r : $s}]
	    }
	}
	append cdl " $var = [join $region ,] ;\n"
	append cdl " ${var}_surface_mask = [join $surface ,] ;\n"
    }
    set xs {}
    for {set i 0} {$i < $columns} {incr i} {
	lappend xs [expr {$::grid_left($hemi) + 25000 * $i + 12500 + $shift}]
    }
    set ys {}
    foreach j $order {
	lappend ys [expr {$::grid_top($hemi) - 25000 * $j - 12500}]
    }
    append cdl " x = [join $xs ,] ;\n y = [join $ys ,] ;\n\x7d\n"
    set f [open $::dir/$name.cdl w]
    puts $f $cdl
    close $f
    exec ncgen -4 -o $::dir/$name.nc $::dir/$name.cdl
    return $::dir/$name.nc
}
