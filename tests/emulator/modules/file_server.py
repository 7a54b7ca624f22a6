"""Serves a directory on the loopback interface, and prints its port once it listens.

usage: file_server.py http|ftp directory
"""
import os
import sys


def serve_http(directory):
    """Takes any free port. /moved/x redirects to /x."""
    from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

    class Handler(SimpleHTTPRequestHandler):
        def do_GET(self):
            if not self.path.startswith("/moved/"):
                return super().do_GET()
            self.send_response(302)
            self.send_header("Location", f"http://localhost:{server.server_port}{self.path[len('/moved'):]}")
            self.end_headers()

    os.chdir(directory)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_port, flush=True)
    server.serve_forever()


def serve_ftp(directory):
    """Takes port 21, for anonymous users and for user:pa:ss. Only "stranger" gets data from any port but 20."""
    import socket

    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import ActiveDTP, FTPHandler
    from pyftpdlib.servers import FTPServer

    class FromDataPort(ActiveDTP):
        def bind(self, address):
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            super().bind((address[0], 0 if self.cmd_channel.username == "stranger" else 20))

    FTPHandler.active_dtp = FromDataPort
    FTPHandler.auth_failed_timeout = 0
    FTPHandler.authorizer = DummyAuthorizer()
    FTPHandler.authorizer.add_anonymous(directory)
    FTPHandler.authorizer.add_user("user", "pa:ss", directory)
    FTPHandler.authorizer.add_user("stranger", "", directory)
    server = FTPServer(("127.0.0.1", 21), FTPHandler)
    print(21, flush=True)
    server.serve_forever()


{"http": serve_http, "ftp": serve_ftp}[sys.argv[1]](sys.argv[2])
