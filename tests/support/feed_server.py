#!/usr/bin/env python3
"""A local HTTP server for calendar feed tests.

Serves the files of the folder given as its argument. Beside a file NAME:
NAME.status holds a status to answer instead (e.g. 404), NAME.redirect an
address to send a 302 to. Every request is appended to requests.log in the
folder. Prints http://127.0.0.1:PORT once it listens.
"""
import http.server
import os
import sys

ROOT = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = os.path.basename(self.path.split("?")[0]) or "index"
        path = os.path.join(ROOT, name)
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        if os.path.exists(path + ".redirect"):
            self.send_response(302)
            self.send_header("Location", open(path + ".redirect").read().strip())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(path + ".status"):
            status = int(open(path + ".status").read().strip())
            self.send_response(status)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "text/calendar; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(f"http://127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
