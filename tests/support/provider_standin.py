#!/usr/bin/env python3
"""A local HTTP server that plays the AI providers for tests and benchmarks.

Python 3 standard library only. Listens on 127.0.0.1 only.

Start
    python3 provider_standin.py [--port N]
    The first line on standard output is the base address, e.g.
    "http://127.0.0.1:40123". Stop it with SIGTERM or SIGINT. A test build
    of the program sends every provider's requests here when started with
    TALLYLEAF_TEST_PROVIDER_BASE set to that address.

Provider requests
    The program asks for <base>/<provider id><the provider's own path>, e.g.
    POST /groq/openai/v1/chat/completions or GET /openrouter/api/v1/key.
    A path ending in "/chat/completions" is the "chat" route; anything else
    is the "models" route (model lists and key checks).

Control interface (JSON in, JSON out)
    GET  /_control/health   -> {"ok": true}
    POST /_control/reset    forget every script and the request log
    POST /_control/script   {"provider": id or "*", "route": "chat" | "models" | "*",
                             "replies": [reply, ...]}
                            appends replies to that queue. Each provider
                            request takes the next reply of the most specific
                            queue that has one (provider+route, provider+*,
                            *+route, *+*); with none left it gets the default.
    GET  /_control/log      -> [{"provider", "route", "method", "path",
                                 "headers": {lower-case name: value},
                                 "body": text}, ...] in arrival order

Replies (objects; "kind" picks the form; "times": N repeats it N times)
    {"kind": "stream", "deltas": ["Hel", "lo"], "crlf": false, "done": true,
     "drop_after": N, "delay_ms": 0, "status": 200, "headers": {}}
        A streamed chat-completions reply: a role-only delta, then one
        "data:" line per delta, then "data: [DONE]" unless done is false.
        Lines end in CR LF when crlf is true. With drop_after the connection
        is cut after that many deltas, in the middle of the body.
    {"kind": "lines", "lines": ["data: [DONE]"], "crlf": false, "latin1": false, "status": 200}
        These body lines exactly, each followed by a line end ([] = empty
        stream). With latin1 each character is sent as one byte, which makes
        lines that are not UTF-8 ("\u00ff" becomes the byte FF).
    {"kind": "forever", "delta": "tick", "delay_ms": 20}
        A stream that never ends; it stops when the client goes away.
    {"kind": "stamped", "count": 10000, "per_second": 0}
        A stream of count deltas, each delta the server's CLOCK_MONOTONIC
        time in nanoseconds at sending, then [DONE]. Sent as fast as
        possible, or with per_second > 0 paced at that many deltas a second
        (as a fast model writes; each delta leaves in a packet of its own).
    {"kind": "status", "status": 429, "headers": {"retry-after": "3"},
     "json": {...} or "body": "text"}
        A plain answer (default status 200, empty body).
    {"kind": "models", "ids": ["model-a", "model-b"]}
        200 with {"object": "list", "data": [{"id": ...}, ...]}.
    {"kind": "big", "status": 200, "bytes": 52428800, "line_bytes": 0}
        A body of that many "x" bytes, a line feed after every line_bytes
        bytes when line_bytes > 0.
    {"kind": "hang_up"}
        Closes the connection without answering.
    {"kind": "refusal", "shape": "gemini_invalid_key" | "gemini_rate_limit" |
     "groq_rate_limit", "retry_delay": "33s", "try_again": "7.5s"}
        An error answer in the form that provider documents (see _REFUSALS):
        Gemini's bad key (400, API_KEY_INVALID) and its 429 with the wait in
        a RetryInfo detail; Groq's 429 with the wait in the message. None of
        them sends a retry-after header.

    Any reply may carry "head_delay_ms": the server stays silent that long
    before it answers at all. A "stream" may carry "error": {"shape":
    "openrouter" | "gemini" | "nvidia", "message": ..., "code": ...}: after
    its deltas it sends that provider's mid-stream error event (see
    _stream_error) instead of "[DONE]" and ends the body.

Defaults: chat streams "Hello", " from ", "<provider id>"; models answers an
empty model list (the OpenRouter key endpoint a small key record).
"""

import argparse
import json
import signal
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_lock = threading.Lock()
_queues = {}  # (provider, route) -> [reply, ...]
_log = []


def _take_reply(provider, route):
    with _lock:
        for key in ((provider, route), (provider, "*"), ("*", route), ("*", "*")):
            queue = _queues.get(key)
            if queue:
                reply = queue[0]
                left = reply.get("times", 1) - 1
                if left > 0:
                    queue[0] = dict(reply, times=left)
                else:
                    queue.pop(0)
                return reply
    if route == "chat":
        return {"kind": "stream", "deltas": ["Hello", " from ", provider]}
    if provider == "openrouter":
        return {"kind": "status", "json": {"data": {"label": "stand-in key", "limit": None}}}
    return {"kind": "models", "ids": []}


# Error events inside a 200 stream, as each provider documents them.
def _stream_error(spec):
    shape = spec.get("shape", "openrouter")
    message = spec.get("message", "Provider disconnected unexpectedly")
    if shape == "openrouter":
        # A chunk with a top-level error and a choice finished with "error".
        return {"id": "gen-standin", "object": "chat.completion.chunk", "created": 1700000000,
                "model": "openrouter/free", "provider": "standin",
                "error": {"code": spec.get("code", "server_error"), "message": message},
                "choices": [{"index": 0, "delta": {"content": ""}, "finish_reason": "error"}]}
    if shape == "gemini":
        return {"error": {"code": spec.get("code", 503), "message": message,
                          "status": spec.get("status", "UNAVAILABLE")}}
    if shape == "nvidia":
        return {"error": {"object": "error", "message": message, "type": "BadRequestError",
                          "param": None, "code": spec.get("code", 400)}}
    raise ValueError("unknown stream error shape " + str(shape))


def _refusal(reply):
    shape = reply.get("shape")
    if shape == "gemini_invalid_key":
        return 400, [{"error": {
            "code": 400, "message": "API key not valid. Please pass a valid API key.",
            "status": "INVALID_ARGUMENT",
            "details": [{"@type": "type.googleapis.com/google.rpc.ErrorInfo", "reason": "API_KEY_INVALID",
                         "domain": "googleapis.com",
                         "metadata": {"service": "generativelanguage.googleapis.com"}}]}}]
    if shape == "gemini_rate_limit":
        return 429, [{"error": {
            "code": 429,
            "message": "You exceeded your current quota, please check your plan and billing details.",
            "status": "RESOURCE_EXHAUSTED",
            "details": [
                {"@type": "type.googleapis.com/google.rpc.QuotaFailure",
                 "violations": [{"quotaMetric": "generativelanguage.googleapis.com/generate_content_free_tier_requests",
                                 "quotaId": "GenerateRequestsPerMinutePerProjectPerModel-FreeTier"}]},
                {"@type": "type.googleapis.com/google.rpc.Help", "links": [{"description": "Learn more"}]},
                {"@type": "type.googleapis.com/google.rpc.RetryInfo",
                 "retryDelay": reply.get("retry_delay", "33s")}]}}]
    if shape == "groq_rate_limit":
        return 429, {"error": {
            "message": "Rate limit reached for model `llama-3.3-70b-versatile` in organization `org_standin` "
                       "service tier `on_demand` on tokens per minute (TPM): Limit 6000, Used 5832, "
                       "Requested 1180. Please try again in " + reply.get("try_again", "7.5s") + ".",
            "type": "tokens", "code": "rate_limit_exceeded"}}
    raise ValueError("unknown refusal shape " + str(shape))


def _chat_line(content):
    return "data: " + json.dumps({"choices": [{"index": 0, "delta": {"content": content}}]})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ProviderStandIn/1"

    def log_message(self, format, *args):  # quiet
        pass

    # ---- plumbing ----

    def _read_body(self):
        length = int(self.headers.get("content-length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _send_plain(self, status, body=b"", headers=None, content_type="application/json"):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("content-type", content_type)
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _start_chunked(self, status, headers=None):
        self.send_response(status)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("content-type", "text/event-stream")
        self.send_header("cache-control", "no-cache")
        self.send_header("transfer-encoding", "chunked")
        self.end_headers()

    def _chunk(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        if data:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))

    def _end_chunked(self):
        self.wfile.write(b"0\r\n\r\n")

    def _cut(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # ---- control ----

    def _control(self, method, body):
        global _log
        path = self.path.split("?", 1)[0]
        if path == "/_control/health":
            return self._send_plain(200, b'{"ok":true}')
        if path == "/_control/log" and method == "GET":
            with _lock:
                data = json.dumps(_log).encode()
            return self._send_plain(200, data)
        if path == "/_control/reset" and method == "POST":
            with _lock:
                _queues.clear()
                _log = []
            return self._send_plain(200, b"null")
        if path == "/_control/script" and method == "POST":
            try:
                spec = json.loads(body or b"{}")
                key = (spec.get("provider", "*"), spec.get("route", "*"))
                replies = list(spec["replies"])
            except (ValueError, KeyError, TypeError, AttributeError) as e:
                return self._send_plain(400, json.dumps({"error": str(e)}).encode())
            with _lock:
                _queues.setdefault(key, []).extend(replies)
            return self._send_plain(200, b"null")
        return self._send_plain(404, b'{"error":"unknown control path"}')

    # ---- provider requests ----

    def _serve(self, method):
        body = self._read_body()
        if self.path.startswith("/_control/"):
            return self._control(method, body)
        parts = self.path.split("?", 1)[0].split("/", 2)
        provider = parts[1] if len(parts) > 1 else ""
        route = "chat" if self.path.split("?", 1)[0].endswith("/chat/completions") else "models"
        with _lock:
            _log.append({
                "provider": provider,
                "route": route,
                "method": method,
                "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
        reply = _take_reply(provider, route)
        try:
            self._reply(reply, provider)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def _reply(self, reply, provider):
        kind = reply.get("kind", "status")
        status = int(reply.get("status", 200))
        headers = reply.get("headers", {})
        if reply.get("head_delay_ms"):
            time.sleep(reply["head_delay_ms"] / 1000.0)
        if kind == "hang_up":
            self.close_connection = True
            return
        if kind == "status":
            if "json" in reply:
                data = json.dumps(reply["json"]).encode()
            else:
                data = reply.get("body", "").encode()
            return self._send_plain(status, data, headers)
        if kind == "refusal":
            status, body = _refusal(reply)
            return self._send_plain(status, json.dumps(body).encode(), headers)
        if kind == "models":
            data = json.dumps({"object": "list", "data": [{"id": i, "object": "model"} for i in reply.get("ids", [])]})
            return self._send_plain(status, data.encode(), headers)
        if kind == "big":
            total = int(reply.get("bytes", 50 * 1024 * 1024))
            every = int(reply.get("line_bytes", 0))
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("content-type", "application/json")
            self.send_header("content-length", str(total))
            self.end_headers()
            if every > 0:
                line = b"x" * (every - 1) + b"\n"
                block = line * max(1, 65536 // every)
            else:
                block = b"x" * 65536
            sent = 0
            while sent < total:
                piece = block[: total - sent]
                self.wfile.write(piece)
                sent += len(piece)
            return
        end = "\r\n" if reply.get("crlf") else "\n"
        if kind == "lines":
            self._start_chunked(status, headers)
            encoding = "latin-1" if reply.get("latin1") else "utf-8"
            for line in reply.get("lines", []):
                self._chunk((line + end).encode(encoding))
            return self._end_chunked()
        if kind == "stream":
            delay = reply.get("delay_ms", 0) / 1000.0
            drop_after = reply.get("drop_after")
            self._start_chunked(status, headers)
            self._chunk("data: " + json.dumps({"choices": [{"index": 0, "delta": {"role": "assistant"}}]}) + end + end)
            for i, delta in enumerate(reply.get("deltas", [])):
                if drop_after is not None and i >= drop_after:
                    return self._cut()
                if delay:
                    time.sleep(delay)
                self._chunk(_chat_line(delta) + end + end)
            if drop_after is not None:
                return self._cut()
            if "error" in reply:
                self._chunk("data: " + json.dumps(_stream_error(reply["error"])) + end + end)
                return self._end_chunked()
            if reply.get("done", True):
                self._chunk("data: [DONE]" + end + end)
            return self._end_chunked()
        if kind == "forever":
            delay = reply.get("delay_ms", 20) / 1000.0
            delta = reply.get("delta", "tick")
            self._start_chunked(status, headers)
            while True:  # ends with BrokenPipeError when the client leaves
                self._chunk(_chat_line(delta) + end)
                time.sleep(delay)
        if kind == "stamped":
            count = int(reply.get("count", 10000))
            self._start_chunked(status, headers)
            template = (_chat_line("%d") + "\n\n").encode()
            write, clock = self.wfile.write, time.monotonic_ns
            rate = float(reply.get("per_second", 0))
            if rate > 0:
                # Small writes must not wait for the previous one's ACK.
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                step, start = 1e9 / rate, clock()
                for i in range(count):
                    wait = start + i * step - clock()
                    if wait > 0:
                        time.sleep(wait / 1e9)
                    line = template % clock()
                    write(b"%x\r\n%s\r\n" % (len(line), line))
            else:
                for _ in range(count):
                    line = template % clock()
                    write(b"%x\r\n%s\r\n" % (len(line), line))
            self._chunk("data: [DONE]\n\n")
            return self._end_chunked()
        self._send_plain(500, json.dumps({"error": "unknown reply kind " + str(kind)}).encode())

    def do_GET(self):
        self._serve("GET")

    def do_POST(self):
        self._serve("POST")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="Local stand-in for the AI providers.")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
