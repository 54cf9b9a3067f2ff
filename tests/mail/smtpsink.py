"""A throw-away SMTP server on 127.0.0.1 for the mail tests.

Prints "ready <port>" once it listens, writes each message it receives as it came over the wire
into <folder>/<n>.eml and its envelope recipients into <folder>/<n>.rcpt, and stops when its
standard input closes.
"""
import socket
import sys

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        with open(f"{self.folder}/{self.count}.eml", "wb") as f:
            f.write(envelope.original_content)
        with open(f"{self.folder}/{self.count}.rcpt", "w") as f:
            f.write("\n".join(envelope.rcpt_tos))
        return "250 OK"


probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Sink(sys.argv[1]), hostname="127.0.0.1", port=port)
controller.start()
print(f"ready {port}", flush=True)
sys.stdin.read()
controller.stop()
