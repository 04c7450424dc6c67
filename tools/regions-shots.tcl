# regions-shots.tcl --
#
#	Makes the screenshots of the Extent and Area window on a named
#	Arctic region and of a trend map in doc/: the 46 years of generated
#	seasonal files (season-shots.tcl) with a region mask of the
#	published layout (tests/archive/cdl/0780-regions-N.cdl) whose
#	eighteen regions are generated sectors about the pole, written with
#	ncgen.  Runs in wish under a private X server (target
#	region-screenshots).
#
# Usage: wish8.6 regions-shots.tcl NIVORA MKFIXTURE WORK DOC

wm withdraw .
lassign $argv nivora mkfixture work doc
set source [file join [file dirname [info script]] ..]
source [file join $source tests tcl program.tcl]
source [file join [file dirname [info script]] season-shots.tcl]
set data [season_data $mkfixture $work]

# The mask: 18 sectors about the pole beyond 500 km of it, the first
# (Central Arctic) within; land as the generated files have it is left
# to the product, so the mask codes every cell as ocean.
set f [open [file join $source tests archive cdl 0780-regions-N.cdl]]
set cdl [string range [string trimright [read $f]] 0 end-1]
close $f
set codes {}
for {set j 0} {$j < 448} {incr j} {
    for {set i 0} {$i < 304} {incr i} {
	set x [expr {-3850000 + 25000 * $i + 12500}]
	set y [expr {5850000 - 25000 * $j - 12500}]
	if {hypot($x, $y) < 1000000} {
	    lappend codes 1
	} else {
	    set a [expr {atan2($y, $x) + 3.14159265358979}]
	    lappend codes [expr {2 + int($a / (2 * 3.14159265358979) * 17) % 17}]
	}
    }
}
append cdl "data:\n sea_ice_region = [join $codes ,] ;\n"
append cdl " sea_ice_region_surface_mask = [join $codes ,] ;\n"
set xs {}
for {set i 0} {$i < 304} {incr i} {
    lappend xs [expr {-3850000 + 25000 * $i + 12500}]
}
set ys {}
for {set j 0} {$j < 448} {incr j} {
    lappend ys [expr {5850000 - 25000 * $j - 12500}]
}
append cdl " x = [join $xs ,] ;\n y = [join $ys ,] ;\n\x7d\n"
set mask [file join $work regions-N.nc]
set f [open [file join $work regions-N.cdl] w]
puts $f $cdl
close $f
exec ncgen -4 -o $mask [file join $work regions-N.cdl]
set ::env(XDG_CONFIG_HOME) [file join $work config]

lassign [nivora_start_real [list $data] -binary $nivora -timeout 120000] chan app
send $app [list apply {{mask} {
    archive regions $mask
    ::nivora::data::show_year 2012
    step_to 8
    set ::nivora::map::region_choice "Beaufort Sea"
    ::nivora::map::region_changed
    ::nivora::extent::view
    update
}} $mask]
window_shot $app .extent [file join $doc extent-arctic-region.png]
send $app {
    destroy .extent
    set ::nivora::map::region_choice hemisphere
    ::nivora::map::region_changed
    set ::nivora::map::mode trend
    set ::nivora::map::range 10
    set ::nivora::map::show_bar 1
    ::nivora::map::bar_toggle
    ::nivora::map::mode_changed
    update
}
send $app [list ::nivora::export::map_image [send $app ::nivora::map::view] \
	[file join $doc map-trend.png]]
puts "wrote [file join $doc map-trend.png]"
catch {send $app {after 0 file_quit}}
nivora_exit $chan
exit
