# make_seeds.tcl --
#
#	Writes the committed seed corpus of the fuzz targets, seeds/<target>/,
#	in the byte language each target decodes (see the decoders in
#	fuzz_format.cpp, fuzz_projection.cpp and fuzz_channel.cpp; the gif
#	target takes GIF files as they are).  The
#	seeds start the fuzzer at the cases that matter: every conversion
#	with the values at its edges, a quoted text long enough for the heap
#	block, a format ending in a lone "%"; each command with too few, the
#	right number and too many arguments, hexadecimal, octal, nan and
#	infinite numbers; and reads, seeks to the extremes, line reads and
#	appends on files around the channel buffer's size; and GIF streams
#	taken and refused: the self-referencing 36-byte file, code sizes
#	outside 2 to 8, cuts, stray bytes, comments and transparency.
#
#	Usage: tclsh make_seeds.tcl   (from any directory; the seeds go
#	beside this script)

set here [file dirname [file normalize [info script]]]

# Bytes of a big-endian int of the given width.
proc be32 {v} {binary format I $v}
proc be16 {v} {binary format S $v}
proc double_bits {v} {
    binary scan [binary format d $v] w bits	;# little-endian machine word
    binary format W $bits
}

proc write_seed {target name bytes} {
    set dir [file join $::here seeds $target]
    file mkdir $dir
    set f [open [file join $dir $name] wb]
    puts -nonewline $f $bytes
    close $f
}

# The format target.

set letters "dsqzcouxXrfeEgGin%bp'hyLk"

# directive flags width precision letter ?value?
#	flags: the characters of "-+ #0="; width and precision: "" (none),
#	a number, or "*" followed by the star value; value: the bytes of the
#	letter's value.
proc directive {flags width precision letter {value ""}} {
    set bits 0
    foreach c [split $flags ""] {
	set bits [expr {$bits | (1 << [string first $c "-+ #0="])}]
    }
    set bytes [binary format cc 1 $bits]
    switch -glob -- $width {
	"" {append bytes [binary format c 0]}
	"\\**" {append bytes [binary format c 2] [be32 [string range $width 1 end]]}
	default {append bytes [binary format c 1] [be16 $width]}
    }
    switch -glob -- $precision {
	"" {append bytes [binary format c 0]}
	"." {append bytes [binary format c 1]}
	"\\**" {append bytes [binary format c 3] [be32 [string range $precision 1 end]]}
	default {append bytes [binary format c 2] [be16 $precision]}
    }
    append bytes [binary format cc 1 [string first $letter $::letters]] $value
}
proc literal {text} {
    return [binary format cc 4 [expr {[string length $text] - 1}]]$text
}
proc str {text} {
    set n [string length $text]
    if {$n < 255} {
	return [binary format cc 1 $n]$text
    }
    return [binary format ccS 1 255 [expr {$n - 255}]]$text
}
set null [binary format c 0]

write_seed format integers [join [list \
    [directive "" 5 "" d [be32 42]] [literal " "] \
    [directive "-0" 5 "" d [be32 -42]] \
    [directive "0" 8 3 d [be32 5]] \
    [directive "" "" "" d [be32 -2147483648]] \
    [directive "" "" "" u [be32 -1]]] ""]
write_seed format prefixes [join [list \
    [directive "#" "" "" x [be32 255]] [directive "#" "" "" X [be32 255]] \
    [directive "#" "" "" o [be32 8]] [directive "#" "" "" b [be32 5]] \
    [directive "#0" 5 "" x [be32 255]]] ""]
write_seed format ordinals [join [list \
    [directive "" "" "" r [be32 11]] [directive "" "" "" r [be32 22]] \
    [directive "" "" 5 r [be32 1]] [directive "+" "" "" i [be32 5]] \
    [directive " " "" "" p [binary format W 123456789]]] ""]
write_seed format floats [join [list \
    [directive "" "" 0 f [double_bits 2.5]] \
    [directive "0" 10 2 f [double_bits -3.5]] \
    [directive "" "" "" e [double_bits 1e100]] \
    [directive "#" "" "" g [double_bits 1]] \
    [directive "+0" 8 "" f [binary format W 0xfff0000000000000]]] ""]
write_seed format strings [join [list \
    [directive "=" 7 "" s [str abc]] [directive "" "" "*-2" s [str abcdef]] \
    [directive "" "" "" z [str owned]] [directive "" "" "" q $null] \
    [literal "a%"]] ""]
write_seed format quoting [join [list \
    [directive "" "" "" q [str "a\"b {x} \t\n\$\[\]\\ \xc8\x7f"]] \
    [directive "" "" "" q [str [string repeat "\$\[\{\x01" 300]]] \
    [directive "" "" 10 q [str "\{\{\{\{"]]] ""]
write_seed format characters [join [list \
    [directive "" "" "" c [be32 321]] [directive "" "" 3 c [be32 120]] \
    [directive "" "" 3 ' -] [directive "" 5 "" ' *] \
    [directive "" 5 "" %] [directive "" "" "" n] \
    [directive "" 1000 "" d [be32 1]] [directive "=" "*-6" "" d [be32 1]]] ""]
write_seed format endings [literal "abc"][directive "" "" "" h][binary format c -1]
write_seed format unfinished [literal "abc"][binary format cc 1 1]

# The projection target: call byte = command (0 geo_of, 1 xy_of,
# 2 set_pole) + 3 * the number of arguments.

proc call {command args} {
    set bytes [binary format c [expr {$command + 3 * [llength $args]}]]
    foreach arg $args {
	append bytes $arg
    }
    return $bytes
}
proc raw {text} {return [binary format cc 0 [string length $text]]$text}
proc int {v} {return [binary format c 1][be32 $v]}
proc hex {v} {return [binary format cc 2 1][be32 $v]}
proc oct {v} {return [binary format cc 2 0][be32 $v]}
proc dbl {v} {return [binary format c 3][double_bits $v]}
proc dblbits {bits} {binary format cW 3 $bits}
proc fixed {places sixteenths tail} {
    return [binary format ccS 4 $places $sixteenths][binary format c [string length $tail]]$tail
}

write_seed projection north [join [list \
    [call 2 [raw N]] [call 0 [int 152] [int 224]] [call 0 [int 0] [int 0]] \
    [call 1 [dbl 0] [dbl 70]] [call 1 [dbl -45] [dbl 70]] \
    [call 0 [int 303] [int 447] [int 9]]] ""]
write_seed projection south [join [list \
    [call 2 [raw Sud]] [call 0 [int 0] [int 0]] [call 0 [int 158] [int 166]] \
    [call 1 [dbl 30] [dbl -70]] [call 1 [dbl 0] [dbl 90]]] ""]
write_seed projection unchosen [join [list \
    [call 1 [dbl 30] [dbl -70]] [call 0 [hex 16] [oct 8]] \
    [call 0 [fixed 1 30 ""] [raw 7]] [call 0 [raw 12abc] [raw " 7"]]] ""]
write_seed projection errors [join [list \
    [call 0] [call 0 [int 1]] [call 1 [dbl 1]] [call 2] [call 2 [raw x]] \
    [call 2 [raw ""]] [call 2 [raw north]] [call 2 [raw "\xc9"]]] ""]
write_seed projection extremes [join [list \
    [call 2 [raw n]] [call 1 [dblbits 0x7ff8000000000000] [dbl 60]] \
    [call 1 [dbl 10] [dblbits 0x7ff0000000000000]] \
    [call 1 [dbl 1e300] [dbl -1e300]] [call 0 [int 2147483647] [int -2147483648]] \
    [call 0 [raw 99999999999999999999] [raw -0x7fffffffffff]] \
    [call 1 [dbl 89.995] [dbl -89.995]]] ""]

# The channel target: files (offset slot, size pick), then operations;
# an operation on a closed slot opens it (file, mode, buffer size).

proc files {args} {
    set bytes [binary format c [expr {[llength $args] / 2 - 1}]]
    foreach {offset pick} $args {
	append bytes [binary format cc $offset $pick]
    }
    return $bytes
}
proc open_ {slot mode file buffer} {
    binary format cccc [expr {$slot << 3}] $file $mode $buffer
}
proc op {slot kind args} {
    return [binary format c [expr {($slot << 3) | $kind}]][join $args ""]
}
proc read_ {slot pick} {op $slot 0 [binary format c $pick]}
proc seek_ {slot mode kind args} {op $slot 2 [binary format cc $mode $kind] {*}$args}

# Size picks: below 240 the size itself; 240 + i one of the big sizes
# (1023, 1024, 1025, 4095, 4096, 4097, 8191, 8192, 8193, ...).
write_seed channel reads [join [list \
    [files 0 10 1 244 2 0] [open_ 0 0 0 6] [read_ 0 4] [read_ 0 100] \
    [op 0 4] [op 0 3] [open_ 1 0 1 0] [read_ 1 199] [read_ 1 211] \
    [op 1 5] [op 1 4] [open_ 2 0 2 2] [read_ 2 1] [op 2 4] [op 2 7]] ""]
write_seed channel seeks [join [list \
    [files 0 100] [open_ 0 0 0 3] [seek_ 0 0 0 [be16 290]] [op 0 3] \
    [seek_ 0 2 0 [be16 310]] [read_ 0 5] [op 0 4] [seek_ 0 1 1 [binary format cc 4 4]] \
    [seek_ 0 2 2 [binary format c 0]] [op 0 3] [seek_ 0 1 2 [binary format c 0]] \
    [seek_ 0 0 2 [binary format c 2]] [seek_ 0 3 3 [binary format W -1]] [op 0 3]] ""]
write_seed channel lines [join [list \
    [files 0 250 3 60] [open_ 0 0 0 4] [op 0 6] [op 0 6] [read_ 0 0] \
    [op 0 4] [open_ 1 0 1 0] [op 1 6] [op 1 6] [op 1 4]] ""]
write_seed channel modes [join [list \
    [files 1 200] [open_ 0 1 0 5] [read_ 0 10] [open_ 1 2 0 5] [op 1 3] \
    [read_ 1 10] [op 1 4] [open_ 2 3 0 1] [open_ 3 5 0 6] [op 3 3] \
    [op 0 7] [op 1 7] [op 2 7] [op 3 7]] ""]

# The gif target: GIF files.  A screen with a global table of four
# colours, then blocks; an image of 2 by 2 pixels at code size 2 whose
# four literals each follow a clear code, so that every code is 3 bits.

proc gif_screen {width height} {
    binary format a6ssccc GIF89a $width $height 0x81 0 0
}
set gif_colours [binary format c12 {0 0 0 -1 -1 -1 64 64 64 -1 0 0}]
proc gif_image {width height {flags 0}} {
    binary format a1ssssc , 0 0 $width $height $flags
}
set gif_data [binary format c7 {2 4 0x04 0x43 0x71 0x05 0}]
set gif_small [gif_screen 2 2]$gif_colours[gif_image 2 2]$gif_data\x3b

write_seed gif small $gif_small
write_seed gif self-referencing [binary format H* \
    4749463839613001c001f00000000000ffffff2c000000003001c001000203b4ed02003b]
write_seed gif no-trailer [string range $gif_small 0 end-1]
write_seed gif stray-bytes [gif_screen 2 2]${gif_colours}X\x00[gif_image 2 2]${gif_data}X\x3b
write_seed gif interlaced [gif_screen 2 2]$gif_colours[gif_image 2 2 0x40]$gif_data\x3b
write_seed gif transparent-comment [gif_screen 2 2]$gif_colours[binary format \
    c8 {0x21 0xf9 4 1 0 0 2 0}][binary format c6 {0x21 0xfe 2 110 105 0}][gif_image \
    2 2]$gif_data\x3b
write_seed gif code-size-12 [gif_screen 2 2]$gif_colours[gif_image 2 2]\x0c[string \
    range $gif_data 1 end]\x3b
write_seed gif huge-screen [gif_screen 30000 30000]$gif_colours[gif_image 2 2]$gif_data\x3b
write_seed gif local-table [gif_screen 2 2]$gif_colours[gif_image 2 2 0x81]$gif_colours$gif_data\x3b
