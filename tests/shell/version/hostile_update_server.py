#!/usr/bin/env python3
"""A misbehaving update service on loopback, for the start-up's bounds.

Serves plain HTTP and HTTPS (with --cert/--key) on free ports, prints
"READY <http port> <https port>" and runs until its standard input closes.
Every route answers GET and POST alike:

  /files/NAME          the file DIR/NAME with its length
  /to-http/REST        307 to the same REST on the plain HTTP port
  /to-https/REST       307 to the same REST on the HTTPS port
  /sig/MODE/NAME       DIR/NAME; NAME.sig is sent by MODE: "to-http" redirects it to
                       /files/NAME.sig on plain HTTP, "big" is 2048 bytes
  /sized/N             N bytes of "x" with their length
  /endless             bytes with no length until the client goes (256 MiB at most)
  /drip                a length of 65536, then one byte every 0.2 s
  /silent              reads the request and answers nothing (120 s at most)
"""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.route()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        self.route()

    def send_bytes(self, body, status=200):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, url):
        self.send_response(307)
        self.send_header("Location", url)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()

    def serve_file(self, name):
        path = os.path.join(self.server.root, os.path.basename(name))
        try:
            with open(path, "rb") as f:
                body = f.read()
        except OSError:
            return self.send_bytes(b"missing", 404)
        self.send_bytes(body)

    def route(self):
        path = self.path.split("?")[0]
        ports = self.server.ports
        if path.startswith("/files/"):
            return self.serve_file(path[len("/files/"):])
        if path.startswith("/to-http/"):
            return self.redirect("http://127.0.0.1:%d/%s" % (ports["http"], path[len("/to-http/"):]))
        if path.startswith("/to-https/"):
            return self.redirect("https://127.0.0.1:%d/%s" % (ports["https"], path[len("/to-https/"):]))
        if path.startswith("/sig/"):
            mode, _, name = path[len("/sig/"):].partition("/")
            if not name.endswith(".sig"):
                return self.serve_file(name)
            if mode == "to-http":
                return self.redirect("http://127.0.0.1:%d/files/%s" % (ports["http"], name))
            return self.send_bytes(b"s" * 2048)
        if path.startswith("/sized/"):
            return self.send_bytes(b"x" * int(path[len("/sized/"):]))
        if path == "/endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"e" * 65536
            try:
                for _ in range(4096):
                    self.wfile.write(chunk)
            except OSError:
                pass
            return
        if path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "65536")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                for _ in range(600):
                    self.wfile.write(b"d")
                    self.wfile.flush()
                    time.sleep(0.2)
            except OSError:
                pass
            return
        if path == "/silent":
            self.connection.settimeout(120)
            try:
                self.connection.recv(1)  # until the client goes
            except OSError:
                pass
            self.close_connection = True
            return
        self.send_bytes(b"no such route", 404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--root", required=True)
    args = ap.parse_args()
    ports = {}
    servers = []
    for scheme in ("http", "https"):
        s = Server(("127.0.0.1", 0), Handler)
        if scheme == "https":
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(args.cert, args.key)
            s.socket = ctx.wrap_socket(s.socket, server_side=True)
        s.root = args.root
        s.ports = ports
        ports[scheme] = s.server_address[1]
        servers.append(s)
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("READY %d %d" % (ports["http"], ports["https"]), flush=True)
    sys.stdin.read()  # until the test goes away
    os._exit(0)


if __name__ == "__main__":
    main()
