"""A mail server on 127.0.0.1:25 for the e-mail output tests.

    smtp_test_server.py DIRECTORY          a real SMTP server (aiosmtpd)
    smtp_test_server.py DIRECTORY --stall [GREETING]
                                           greets (by default with "220-") and
                                           then never answers

DIRECTORY receives "ready" once the server listens, one line a connection in
"connections", and for every delivered mail N the files "mail-N.envelope"
(sender and recipients, one a line) and "mail-N.data" (the data as it arrived,
line ends kept, leading dots removed). Recipients beginning with "refused" are
answered 550. Runs until it is terminated.
"""

import os
import signal
import socket
import sys
import threading

directory = sys.argv[1]
stall = "--stall" in sys.argv[2:]
greeting = sys.argv[3] if stall and len(sys.argv) > 3 else "220-stalling server ready"
counting = threading.Event()


def append(name, text):
    with open(os.path.join(directory, name), "a") as file:
        file.write(text)


def announce_ready():
    open(os.path.join(directory, "ready"), "w").close()


def run_stalling_server():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 25))
    listener.listen(8)
    announce_ready()
    held = []
    while True:
        connection, _ = listener.accept()
        append("connections", "connected\n")
        connection.sendall(greeting.encode() + b"\r\n")
        held.append(connection)


def run_mail_server():
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import SMTP

    class Counting_smtp(SMTP):
        def connection_made(self, transport):
            if counting.is_set():
                append("connections", "connected\n")
            super().connection_made(transport)

    class Handler:
        delivered = 0

        async def handle_RCPT(self, server, session, envelope, address, options):
            if address.startswith("refused"):
                return "550 5.1.1 no such user"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            Handler.delivered += 1
            stem = os.path.join(directory, "mail-%d" % Handler.delivered)
            with open(stem + ".envelope", "w") as file:
                file.write("\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
            with open(stem + ".data", "wb") as file:
                file.write(envelope.original_content)
            return "250 Message accepted for delivery"

    class Counting_controller(Controller):
        def factory(self):
            return Counting_smtp(self.handler, **self.SMTP_kwargs)

    controller = Counting_controller(Handler(), hostname="127.0.0.1", port=25)
    controller.start()
    counting.set()  # the controller's own start-up probe is not counted
    announce_ready()
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    controller.stop()


signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
if stall:
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGTERM, signal.SIGINT})
    run_stalling_server()
else:
    run_mail_server()
