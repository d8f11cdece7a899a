#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) for mail tests, on 127.0.0.1.

The crash-report server's port expects one 0x08 byte before the SMTP session: a small relay in
front of aiosmtpd drops it. Prints the relay's port, takes one message, writes its envelope
sender, recipients and content into the folder given as the first argument, and ends after the
client's quit (or after 20 seconds).
"""
import asyncio
import os
import socket
import sys

from aiosmtpd.controller import Controller


class Keep:
    def __init__(self, folder):
        self.folder = folder

    async def handle_DATA(self, server, session, envelope):
        with open(os.path.join(self.folder, "mail_from"), "w") as f:
            f.write(envelope.mail_from)
        with open(os.path.join(self.folder, "rcpt_tos"), "w") as f:
            f.write(";".join(envelope.rcpt_tos))
        with open(os.path.join(self.folder, "content"), "wb") as f:
            f.write(envelope.original_content)
        return "250 Message accepted"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    except ConnectionError:
        pass  # the client may close without reading the last reply
    finally:
        writer.close()


async def main(folder):
    controller = Controller(Keep(folder), hostname="127.0.0.1", port=free_port())
    controller.start()
    done = asyncio.Event()

    async def relay(reader, writer):
        try:
            first = await reader.read(1)
            upstream_reader, upstream_writer = await asyncio.open_connection("127.0.0.1", controller.port)
            if first and first != b"\x08":
                upstream_writer.write(first)
            await asyncio.gather(pipe(reader, upstream_writer), pipe(upstream_reader, writer))
        finally:
            done.set()

    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        await asyncio.wait_for(done.wait(), 20)
    finally:
        server.close()
        controller.stop()


asyncio.run(main(sys.argv[1]))
