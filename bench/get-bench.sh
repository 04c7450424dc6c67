#!/bin/sh
# get-bench.sh -- figures of Get Data.
#
# Usage: bench/get-bench.sh NIVORA MKDAILY WORKDIR
# Lays 16,500 daily files of the north in the CDR v4 layout (made once by
# MKDAILY in WORKDIR/daily-data, shared with the daily benchmark) out as
# they are published, north/daily/YYYY/, serves them from nginx with
# automatic indexes on a loopback port (a private configuration in
# WORKDIR, the process ended at the end), and times "nivora --get" of
# the whole tree beside "wget --recursive --no-parent" of the same tree
# in the same run, then an update of the folder with nothing new.  The
# pair is timed GET_BENCH_RUNS times (3 unless set), each time into empty
# folders; each pair's ratio is taken, and the median and the spread of
# the runs printed, with the processor time each side used (the decoding
# workers' included) and the machine's load as the runs began, since a
# machine busy with other work slows the checks (processor-bound) more
# than wget (bound by its one connection's round trips).
# Prints figures; it is not a test.
nivora=${1:?usage: get-bench.sh NIVORA MKDAILY WORKDIR}
mkdaily=$2
work=$3
data=$work/daily-data
www=$work/get-www
mkdir -p "$data" || exit 1
"$mkdaily" "$data" 1978-10-26 16500 || exit 1

# The published layout: a folder a year, links to the files made above.
if [ "$(find "$www" -name '*.nc' 2>/dev/null | wc -l)" -ne 16500 ]; then
    rm -rf "$www"
    for f in "$data"/seaice_conc_daily_nh_*.nc; do
	name=${f##*/}
	year=$(echo "$name" | cut -c22-25)
	mkdir -p "$www/north/daily/$year"
	ln -s "$f" "$www/north/daily/$year/$name"
    done
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
prefix=$work/get-nginx
mkdir -p "$prefix/logs" "$prefix/tmp"
cat > "$prefix/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 256; }
http {
    access_log off;
    client_body_temp_path $prefix/tmp;
    proxy_temp_path $prefix/tmp;
    fastcgi_temp_path $prefix/tmp;
    uwsgi_temp_path $prefix/tmp;
    scgi_temp_path $prefix/tmp;
    default_type application/octet-stream;
    keepalive_requests 100000;
    sendfile on;
    server { listen 127.0.0.1:$port; root $www; autoindex on; }
}
CONF
nginx -p "$prefix/" -c "$prefix/nginx.conf" -e "$prefix/logs/error.log" &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for i in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port))" \
	2>/dev/null && break
    sleep 0.1
done
url=http://127.0.0.1:$port/

runs=${GET_BENCH_RUNS:-3}
ours=$work/get-ours
theirs=$work/get-wget
# Runs a command; prints its wall-clock and processor seconds (its
# children's, waited for, included) and its exit status.
timed() {
    python3 -c '
import resource, subprocess, sys, time
t = time.time()
status = subprocess.call(sys.argv[2:], stderr=open(sys.argv[1], "w"))
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.2f %d" % (time.time() - t, u.ru_utime + u.ru_stime, status))
' "$@"
}
bytes=$(du -sbL "$www" | cut -f1)
figures=$work/get-figures
: > "$figures"
for run in $(seq "$runs"); do
    rm -rf "$ours" "$theirs"
    mkdir -p "$ours" "$theirs"
    load=$(cut -d' ' -f1 /proc/loadavg)
    a=$(timed "$work/get-ours.log" "$nivora" --get "$url" --into "$ours")
    b=$(cd "$theirs" && timed /dev/null wget --recursive --no-parent \
	--level=inf -e robots=off --no-host-directories --quiet \
	--reject 'index.html*' "$url")
    files=$(find "$ours" -name '*.nc' | wc -l)
    wfiles=$(find "$theirs" -name '*.nc' | wc -l)
    echo "$run $a $b $files $wfiles $load" >> "$figures"
done
u=$(timed "$work/get-update.log" "$nivora" --get "$url" --into "$ours")

awk -v bytes="$bytes" -v update="$u" '
function median(v, n,    i, j, t) {
    for (i = 2; i <= n; i++) {
	for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
	    t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
	}
    }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function spread(v, n,    i, lo, hi) {
    lo = hi = v[1]
    for (i = 2; i <= n; i++) {
	if (v[i] < lo) lo = v[i]
	if (v[i] > hi) hi = v[i]
    }
    return sprintf("%.2f to %.2f", lo, hi)
}
{
    n++
    ours[n] = $2; ocpu[n] = $3; st[n] = $4; wget[n] = $5; wcpu[n] = $6
    ratio[n] = $2 / $5
    printf "get: run %d (load %s): nivora --get %d files %.2f s (cpu %.1f s, exit %d), wget %d files %.2f s (cpu %.1f s), ratio %.2f\n", \
	$1, $10, $8, $2, $3, $4, $9, $5, $6, $2 / $5
}
END {
    printf "get: %d daily files, %.1f MB, from nginx on the loopback, %d runs\n", $8, bytes / 1e6, n
    sr = spread(ratio, n); so = spread(ours, n); sw = spread(wget, n)
    mo = median(ours, n); mw = median(wget, n); mr = median(ratio, n)
    printf "get: nivora --get (4 connections, each file decoded): median %.2f s (%s), %.1f MB/s\n", mo, so, bytes / 1e6 / mo
    printf "get: wget --recursive --no-parent: median %.2f s (%s), %.1f MB/s\n", mw, sw, bytes / 1e6 / mw
    printf "get: nivora / wget: median %.2f (%s; target at most 0.5)\n", mr, sr
    split(update, up, " ")
    printf "get: update with nothing new: %.2f s (target at most 5 s)\n", up[1]
}' "$figures"
tail -1 "$work/get-update.log"
