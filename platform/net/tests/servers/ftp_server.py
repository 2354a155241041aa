"""Loopback FTP server for the tests: one user whose home (the FTP root) is the given
folder, passive and active data connections, for a bounded time. Prints "PORT <n>"
once it listens on 127.0.0.1."""

import argparse
import logging
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

ap = argparse.ArgumentParser()
ap.add_argument("--root", required=True)
ap.add_argument("--user", required=True)
ap.add_argument("--password", required=True)
ap.add_argument("--lifetime", type=float, default=120.0)
args = ap.parse_args()

logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.timeout = 60
server = FTPServer(("127.0.0.1", 0), handler)
print("PORT %d" % server.address[1], flush=True)
deadline = time.monotonic() + args.lifetime
while time.monotonic() < deadline:
    server.serve_forever(timeout=0.2, blocking=False)
server.close_all()
