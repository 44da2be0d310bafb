#!/usr/bin/env python3
"""A local HTTPS server that plays the update service for tests.

Python 3 standard library plus the openssl command (for a throw-away
certificate). Listens on 127.0.0.1 only.

Start
    python3 update_server.py ROOT CERT_DIR
    Makes CERT_DIR/cert.pem (for 127.0.0.1 and localhost) and its key, then
    prints its host and port, e.g. "127.0.0.1:40123", as the first line on
    standard output. Stop it with SIGTERM or SIGINT. A test build of the
    program asks it when started with TALLYLEAF_TEST_UPDATE_HOST set to that
    line and TALLYLEAF_TEST_UPDATE_CA to the certificate.

Serving
    GET /some/path answers the file ROOT/some/path (200, its length announced).
    Beside a file, these change the answer (the test writes them; the server
    reads them on every request):
      PATH.status    an answer with this status and no body (e.g. 204)
      PATH.truncate  the full length is announced but only this many bytes
                     are sent before the connection is closed
    A missing file answers 404.
"""
import http.server
import os
import socketserver
import ssl
import subprocess
import sys


def make_certificate(cert_dir):
    cert = os.path.join(cert_dir, "cert.pem")
    key = os.path.join(cert_dir, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        rel = self.path.split("?", 1)[0].lstrip("/")
        path = os.path.realpath(os.path.join(self.root, rel))
        if not path.startswith(os.path.realpath(self.root) + os.sep):
            return self.answer(404)
        if os.path.exists(path + ".status"):
            with open(path + ".status") as f:
                return self.answer(int(f.read().strip()))
        if not os.path.isfile(path):
            return self.answer(404)
        with open(path, "rb") as f:
            body = f.read()
        send = len(body)
        if os.path.exists(path + ".truncate"):
            with open(path + ".truncate") as f:
                send = int(f.read().strip())
        self.send_response(200)
        self.send_header("content-type", "application/octet-stream")
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:send])
        self.wfile.flush()
        if send < len(body):
            self.close_connection = True

    def answer(self, status):
        self.send_response(status)
        if status not in (204, 304):
            self.send_header("content-length", "0")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    root, cert_dir = sys.argv[1], sys.argv[2]
    cert, key = make_certificate(cert_dir)
    Handler.root = root
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    import signal
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    main()
