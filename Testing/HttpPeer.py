#!/usr/bin/env python3
"""An HTTP or HTTPS server on 127.0.0.1 for tests of web clients.

Usage: HttpPeer.py DIR [CERT KEY]
It listens on a free port and writes it to DIR/port. Every request is appended to DIR/requests
as one JSON line (method, path, the Authorization and User-Agent headers, the body). Replies come
from DIR/routes.json, read anew for each request: {"/path": {"status": 200, "body": "...",
"size": n (a body of n 'x' characters), "delay_ms": n}}; unknown paths get 404. The server ends
when its standard input ends (the test closes the pipe, or ends itself) or after five minutes.
"""
import http.server
import json
import os
import select
import ssl
import sys
import threading
import time

root = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {
            "method": self.command,
            "path": self.path,
            "authorization": self.headers.get("Authorization"),
            "user_agent": self.headers.get("User-Agent"),
            "body": body.decode("utf-8", "replace"),
        }
        with open(os.path.join(root, "requests"), "a") as log:
            log.write(json.dumps(record) + "\n")
        try:
            with open(os.path.join(root, "routes.json")) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path, {"status": 404, "body": ""})
        time.sleep(route.get("delay_ms", 0) / 1000.0)
        reply = ("x" * route["size"]) if "size" in route else route.get("body", "")
        data = reply.encode("utf-8")
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            self.wfile.write(data)
        except OSError:
            pass

    do_GET = answer
    do_POST = answer


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) >= 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
with open(os.path.join(root, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(root, "port.tmp"), os.path.join(root, "port"))
# Waits for the end of the input rather than polling, and leaves without shutting the serving
# thread down, which would wait out its half-second poll.
select.select([sys.stdin], [], [], 300)
server.server_close()
