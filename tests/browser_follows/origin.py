"""The origin that the browser fetches from: plain HTTP on port 80 and HTTPS on port 443 of each
ADDRESS, each request written as one JSON line {scheme, path, peer} to the log, so that the peer
address tells which way the request came.
    origin.py LOG CERT KEY ADDRESS..."""

import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log_path, cert, key = sys.argv[1:4]
addresses = sys.argv[4:]
log_lock = threading.Lock()


def handler(scheme):
    class Origin(BaseHTTPRequestHandler):
        def do_GET(self):
            with log_lock, open(log_path, "a") as log:
                log.write(json.dumps({"scheme": scheme, "path": self.path, "peer": self.client_address[0]}) + "\n")
            body = f"<p id=origin>{scheme} {self.path}</p>".encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *_):
            pass

    return Origin


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
servers = []
for address in addresses:
    servers.append(ThreadingHTTPServer((address, 80), handler("http")))
    secure = ThreadingHTTPServer((address, 443), handler("https"))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    servers.append(secure)
for server in servers[1:]:
    threading.Thread(target=server.serve_forever, daemon=True).start()
servers[0].serve_forever()
