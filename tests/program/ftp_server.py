"""An FTP server for the program checks, on 127.0.0.1 at a free port:
pyftpdlib serving ROOT to the user "u" (password "s3cr3t") and to
anonymous log-ins. Prints the port on one line, then serves until killed.
Run by a python3 that imports pyftpdlib (Debian's python3-pyftpdlib)."""

import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root = sys.argv[1]
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("u", "s3cr3t", root, perm="elr")
    authorizer.add_anonymous(root)
    handler = FTPHandler
    handler.authorizer = authorizer
    # A refused log-in answers at once.
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
