# getdata-screenshot.tcl --
#
#	Makes the screenshot of File, Get Data... during a transfer in doc/:
#	the real program under a window manager (openbox), its Get Data
#	dialog and progress window while it fetches the test's mirror tree
#	(tests/get/helpers.tcl) from nginx on a loopback port, slowed down
#	so that the transfer is under way when the screen is taken with
#	ImageMagick's import.  Runs in wish under a private X server
#	(target getdata-screenshot).
#
# Usage: wish8.6 getdata-screenshot.tcl SOURCE-DIR BINARY-DIR WORK DOC

wm withdraw .
lassign $argv source binary work doc
set argv {}
set env(NIVORA_SOURCE_DIR) $source
set env(NIVORA_BINARY_DIR) $binary
source [file join $source tests get helpers.tcl]
source [file join $source tests tcl program.tcl]

set dir [file join $work getdata-shot]
file delete -force $dir
file mkdir $dir
home_in $dir
write_mirror $dir/www
file mkdir $dir/start
exec $mkfixture cdr4 N 1990 1 $dir/start --season
lassign [nginx_start $dir $dir/www [subst {
    location /pub/seaice/ {
	alias $dir/www/;
	autoindex on;
	limit_rate 30k;
    }
}]] nginx port

set wm [window_manager_start]
cd $dir
lassign [nivora_start_real [list start] -timeout 60000] chan app
nivora_send $app [list apply {{address} {
    ::nivora::getdata::file_get_data
    set ::nivora::getdata::address $address
    set ::nivora::getdata::folder ~/seaice
    set ::nivora::getdata::hemisphere N
    set ::nivora::getdata::from 1990-01
    wm geometry . +0+0
    wm geometry .getdata +40+120
    ::nivora::getdata::start
    wm geometry .getdata_progress +120+420
}} http://127.0.0.1:$port/pub/seaice/]
wait_for {[string match {0.[2-9] of *} [nivora_send $::app \
	{set ::nivora::getdata::progress(bytes)}]]} 30000
wait_ms 500
exec import -window root -crop 780x600+0+0 +repage \
	[file join $doc getdata-progress.png]
puts "wrote [file join $doc getdata-progress.png]"
nivora_send $app ::nivora::getdata::cancel
wait_ms 500
nivora_stop $chan $app
window_manager_stop $wm
stop $nginx
exit
