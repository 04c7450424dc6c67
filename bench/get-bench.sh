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
# in the same run, then an update of the folder with nothing new.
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

now() { date +%s.%N; }
ours=$work/get-ours
theirs=$work/get-wget
rm -rf "$ours" "$theirs"
mkdir -p "$ours" "$theirs"

t0=$(now)
"$nivora" --get "$url" --into "$ours" 2>"$work/get-ours.log"
status=$?
t1=$(now)
(cd "$theirs" && wget --recursive --no-parent --level=inf -e robots=off \
    --no-host-directories --quiet --reject 'index.html*' "$url")
t2=$(now)
"$nivora" --get "$url" --into "$ours" 2>"$work/get-update.log"
t3=$(now)

files=$(find "$ours" -name '*.nc' | wc -l)
wfiles=$(find "$theirs" -name '*.nc' | wc -l)
bytes=$(du -sbL "$www" | cut -f1)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v n="$files" -v w="$wfiles" \
    -v bytes="$bytes" -v st="$status" 'BEGIN {
    ours = b - a; wget = c - b; update = d - c
    printf "get: %d daily files, %.1f MB, from nginx on the loopback\n", n, bytes / 1e6
    printf "get: nivora --get (4 connections, each file decoded): %.2f s, %.1f MB/s, exit %d\n", ours, bytes / 1e6 / ours, st
    printf "get: wget --recursive --no-parent (%d files): %.2f s, %.1f MB/s\n", w, wget, bytes / 1e6 / wget
    printf "get: nivora / wget: %.2f (target at most 0.5)\n", ours / wget
    printf "get: update with nothing new: %.2f s (target at most 5 s)\n", update
}'
tail -1 "$work/get-update.log"
