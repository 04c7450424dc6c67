#!/usr/bin/env python3
"""faultserver.py -- the faults of a file server that nginx cannot make.

Usage: faultserver.py ROOT PORTFILE LOG

Serves ROOT on a free loopback port (written to PORTFILE) with folder
listings and Range requests, and misbehaves on the files (not the listings) of a few
folders while a flag file of the folder's name exists in ROOT:

  drop/    the first request of each file without a Range header gets
           half the body and the connection closed (always, no flag);
           a Range request is answered properly
  trunc/   (flag TRUNC) Content-Length of the whole, half the body, closed
  stall/   (flag STALL) the headers and 100 bytes, then nothing for 60 s
  e500/    (flag E500) status 500
  loop/    (flag LOOP) a redirect to itself, forever

Each request is logged to LOG as "METHOD PATH RANGE".  The server ends
when its standard input closes, or after 10 minutes.
"""

import html
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT, PORTFILE, LOG = sys.argv[1], sys.argv[2], sys.argv[3]
dropped = set()
lock = threading.Lock()


def flag(name):
    return os.path.exists(os.path.join(ROOT, name))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = urllib.parse.unquote(self.path.split("?")[0])
        rng = self.headers.get("Range", "-")
        with lock, open(LOG, "a") as log:
            log.write("GET %s %s\n" % (path, rng))
        local = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if not local.startswith(ROOT):
            return self.send_error(404)
        top = path.strip("/").split("/")[0]
        if os.path.isdir(local):
            return self.listing(path, local)
        if top == "e500" and flag("E500"):
            return self.send_error(500)
        if top == "loop" and flag("LOOP"):
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(local):
            return self.send_error(404)
        with open(local, "rb") as f:
            body = f.read()
        start = 0
        if rng.startswith("bytes=") and rng.endswith("-"):
            start = int(rng[6:-1])
        if top == "trunc" and flag("TRUNC"):
            self.head(200, len(body))
            self.wfile.write(body[: len(body) // 2])
            self.close_connection = True
            return
        if top == "stall" and flag("STALL"):
            self.head(200, len(body))
            self.wfile.write(body[:100])
            self.wfile.flush()
            time.sleep(60)
            self.close_connection = True
            return
        if top == "drop" and start == 0:
            with lock:
                first = path not in dropped
                dropped.add(path)
            if first:
                self.head(200, len(body))
                self.wfile.write(body[: len(body) // 2])
                self.close_connection = True
                return
        if start > 0:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d"
                             % (start, len(body) - 1, len(body)))
            self.send_header("Content-Length", str(len(body) - start))
            self.send_header("ETag", '"%d"' % len(body))
            self.end_headers()
            self.wfile.write(body[start:])
            return
        self.head(200, len(body))
        self.wfile.write(body)

    def head(self, status, length):
        self.send_response(status)
        self.send_header("Content-Length", str(length))
        self.send_header("ETag", '"%d"' % length)
        self.end_headers()

    def listing(self, path, local):
        lines = ['<a href="../">../</a>']
        for name in sorted(os.listdir(local)):
            if name.isupper():
                continue            # the flags
            slash = "/" if os.path.isdir(os.path.join(local, name)) else ""
            lines.append('<a href="%s%s">%s%s</a>'
                         % (urllib.parse.quote(name), slash,
                            html.escape(name), slash))
        body = ("<html><body><pre>%s</pre></body></html>\n"
                % "\n".join(lines)).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(PORTFILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORTFILE + ".tmp", PORTFILE)
threading.Thread(target=server.serve_forever, daemon=True).start()
deadline = time.time() + 600


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
while time.time() < deadline:
    time.sleep(1)
os._exit(0)
