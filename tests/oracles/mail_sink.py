#!/usr/bin/python3
"""A local SMTP sink for the mail tests: listens on 127.0.0.1 (a free port,
printed on the first line of standard output), takes every message, and
writes what Python's own mail parser reads from it as JSON files into the
folder given as the first argument. Ends when standard input closes."""
import asyncio
import base64
import json
import os
import socket
import sys
from email import policy
from email.parser import BytesParser

from aiosmtpd.controller import Controller


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        msg = BytesParser(policy=policy.default).parsebytes(envelope.original_content)
        body = msg.get_body(preferencelist=("plain",))
        parts = []
        for part in msg.iter_attachments():
            parts.append({
                "filename": part.get_filename(),
                "data": base64.b64encode(part.get_payload(decode=True)).decode("ascii"),
            })
        summary = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["From"] or ""),
            "to": str(msg["To"] or ""),
            "cc": str(msg["Cc"] or ""),
            "bcc_header": msg["Bcc"] is not None,
            "subject": str(msg["Subject"] or ""),
            "body": body.get_content() if body is not None else None,
            "attachments": parts,
        }
        self.count += 1
        path = os.path.join(self.folder, "mail%d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(summary, f)
        os.replace(path + ".tmp", path)
        return "250 OK"


def main():
    folder = sys.argv[1]
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    controller = Controller(Sink(folder), hostname="127.0.0.1", port=port)
    controller.start()
    print(port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
