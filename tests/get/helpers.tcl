# helpers.tcl --
#
#	Shared helpers of the tests of Get Data: a mirror tree of the
#	products' fixtures in the published folder layout (north/monthly/,
#	north/daily/1979/, south/monthly/, ...), a real nginx with automatic
#	indexes started on a loopback port as this test's own process (a
#	private prefix, configuration and logs in the test directory), the
#	fault server for what nginx cannot do (faultserver.py), and runs of
#	"nivora --get".  HOME and XDG_CONFIG_HOME point into the test
#	directory, so that no test reads the user's ~/.netrc or writes the
#	user's sources.

source [file join $env(NIVORA_SOURCE_DIR) tests archive helpers.tcl]
source [file join $env(NIVORA_SOURCE_DIR) tests archive dailyfixture.tcl]

set nivora [file join $env(NIVORA_BINARY_DIR) app nivora]
testConstraint nginx [expr {![catch {exec which nginx}]}]
testConstraint python3 [expr {![catch {exec which python3}]}]
testConstraint openssl [expr {![catch {exec which openssl}]}]
testConstraint ncgen [expr {![catch {exec which ncgen}]}]

# Short pauses between tries and a short stall, for the tests' pace.
set env(NIVORA_TEST_BACKOFF_SECONDS) 0.05
set env(NIVORA_TEST_STALL_SECONDS) 2
array unset env *_proxy
array unset env *_PROXY

# home_in --
#
#	Points HOME and XDG_CONFIG_HOME into dir.

proc home_in {dir} {
    global env
    file mkdir $dir/home $dir/home/.config
    set env(HOME) $dir/home
    set env(XDG_CONFIG_HOME) $dir/home/.config
    set env(XDG_CACHE_HOME) $dir/home/.cache
}

# write_mirror --
#
#	Writes the mirror tree under www: monthly files of both hemispheres
#	(Bootstrap and CDR v4 in the north, CDR v4 in the south), three
#	CDR v4 daily files of 1979 and the CDR's ancillary file.  Returns
#	the files written, relative to www.

proc write_mirror {www} {
    global mkfixture
    file mkdir $www/north/monthly $www/north/daily/1979 $www/south/monthly \
	    $www/ancillary
    set files {}
    foreach month {1 2 3} {
	lappend files [exec $mkfixture bt N 1990 $month $www/north/monthly]
	lappend files [exec $mkfixture cdr4 N 1991 $month $www/north/monthly]
	lappend files [exec $mkfixture cdr4 S 1990 $month $www/south/monthly]
    }
    foreach date {1979-01-01 1979-01-02 1979-01-03} {
	write_daily_cdr4 $www/north/daily/1979 $date
    }
    lappend files [exec $mkfixture ancillary N 0 0 $www/ancillary]
    set n [string length $www/]
    lsort [lmap f [glob -directory $www -type f */* */*/* */*/*/*] {
	string range $f $n end
    }]
}

# tree_files --
#
#	The regular files under dir, relative to it, sorted.

proc tree_files {dir} {
    set out {}
    set n [string length $dir/]
    foreach f [concat [glob -nocomplain -directory $dir -types f *] \
	    [glob -nocomplain -directory $dir -types {f hidden} *]] {
	lappend out [string range $f $n end]
    }
    foreach sub [concat [glob -nocomplain -directory $dir -types d *] \
	    [glob -nocomplain -directory $dir -types {d hidden} *]] {
	if {[file tail $sub] in {. ..}} {
	    continue
	}
	set prefix [string range $sub $n end]
	foreach f [tree_files $sub] {
	    lappend out $prefix/$f
	}
    }
    lsort $out
}

# temporaries --
#
#	The temporaries of runs left in a data folder.

proc temporaries {dir} {
    lsearch -all -inline [tree_files $dir] {*.nivora-get-*[A-Za-z0-9]/*}
}

# same_files --
#
#	The files of the data folder that differ from the server's copy
#	(none when every file fetched is whole).

proc same_files {www data} {
    set bad {}
    foreach f [tree_files $data] {
	if {[string match .nivora-get-state* $f]} {
	    continue
	}
	if {![file exists $www/$f]} {
	    lappend bad "$f: not on the server"
	    continue
	}
	set a [open $www/$f rb]
	set b [open $data/$f rb]
	if {[read $a] ne [read $b]} {
	    lappend bad "$f: differs"
	}
	close $a
	close $b
    }
    return $bad
}

# free_port --
#
#	A loopback port free now.

proc free_port {} {
    set s [socket -server {apply {{c a p} {close $c}}} -myaddr 127.0.0.1 0]
    set port [lindex [fconfigure $s -sockname] 2]
    close $s
    return $port
}

# wait_port --
#
#	Waits until a loopback port takes connections (10 s at most).

proc wait_port {port} {
    for {set k 0} {$k < 200} {incr k} {
	if {![catch {socket 127.0.0.1 $port} s]} {
	    close $s
	    return
	}
	after 50
    }
    error "nothing listens on port $port"
}

# nginx_start --
#
#	Starts nginx serving root with automatic indexes on a free loopback
#	port, in the foreground of a process of this test's own (no
#	daemon, no master), and with any extra server-level directives.
#	With tls (a list of certificate and key) it speaks HTTPS.  Returns
#	{pid port}.

proc nginx_start {dir root {extra {}} {tls {}}} {
    set port [free_port]
    set prefix $dir/nginx-$port
    file mkdir $prefix/logs $prefix/tmp
    if {$tls ne ""} {
	lassign $tls cert key
	set listen "listen 127.0.0.1:$port ssl;
	    ssl_certificate $cert; ssl_certificate_key $key;"
    } else {
	set listen "listen 127.0.0.1:$port;"
    }
    set f [open $prefix/nginx.conf w]
    puts $f "daemon off;
master_process off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 256; }
http {
    access_log $prefix/logs/access.log;
    client_body_temp_path $prefix/tmp;
    proxy_temp_path $prefix/tmp;
    fastcgi_temp_path $prefix/tmp;
    uwsgi_temp_path $prefix/tmp;
    scgi_temp_path $prefix/tmp;
    default_type application/octet-stream;
    server {
	$listen
	root $root;
	autoindex on;
	$extra
    }
}"
    close $f
    set pid [exec nginx -p $prefix/ -c $prefix/nginx.conf \
	    -e $prefix/logs/error.log >>& $prefix/logs/stderr &]
    wait_port $port
    list $pid $port
}

# nginx_log --
#
#	The request lines nginx logged ("GET /path"), for the port's server.

proc nginx_log {dir port} {
    set f [open $dir/nginx-$port/logs/access.log]
    set lines [regexp -all -inline {"(?:GET|HEAD) [^ ]+} [read $f]]
    close $f
    lmap l $lines {string range $l 1 end}
}

# stop --
#
#	Ends a process the test started and waits for it.

proc stop {pid} {
    catch {exec kill $pid}
    for {set k 0} {$k < 100 && ![catch {exec kill -0 $pid}]} {incr k} {
	after 50
	catch {exec true}	;# reaps finished children
    }
}

# faults_start --
#
#	Starts the fault server on root; returns {channel port}.  Closing
#	the channel ends it.

proc faults_start {dir root} {
    global env
    set portfile $dir/faults-port
    file delete $portfile
    set chan [open |[list python3 \
	    [file join $env(NIVORA_SOURCE_DIR) tests get faultserver.py] \
	    $root $portfile $dir/faults.log 2>@stderr] w]
    for {set k 0} {$k < 200 && ![file exists $portfile]} {incr k} {
	after 50
    }
    set f [open $portfile]
    set port [read $f]
    close $f
    wait_port $port
    list $chan $port
}

# get --
#
#	Runs "nivora --get" with the arguments; returns {status output}.

proc get {args} {
    global nivora
    set status 0
    if {[catch {exec $nivora --get {*}$args 2>@1} out options]} {
	set code [dict get $options -errorcode]
	set status [expr {[lindex $code 0] eq "CHILDSTATUS"
		? [lindex $code 2] : $code}]
	regsub {\n?child process exited abnormally$} $out {} out
    }
    list $status $out
}

# reasons --
#
#	The "failed:" lines of a run's output, one per failure: name and
#	reason.

proc reasons {output} {
    set out {}
    foreach line [split $output \n] {
	if {[regexp {^nivora: get: failed: ([^:]+): (.*)$} $line -> name why]} {
	    lappend out [file tail $name] $why
	}
    }
    return $out
}
