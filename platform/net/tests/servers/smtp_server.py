"""Loopback SMTP server for the tests: accepts mail for a while, writes each message
it receives as JSON (envelope, decoded headers, HTML parts, attachments in base64)
into the output folder and one line per event (connection, log-in, recipient) into
events.log. Prints "PORT <n>" once it listens on 127.0.0.1."""

import argparse
import asyncio
import base64
import email
import json
import os
import ssl
import sys
from email import policy

from aiosmtpd.smtp import SMTP, AuthResult

ap = argparse.ArgumentParser()
ap.add_argument("--out", required=True)
# starttls: STARTTLS offered and required before anything else; offered: STARTTLS
# offered, but mail and log-ins taken without it too.
ap.add_argument("--mode", choices=["plain", "starttls", "offered", "ssl"], default="plain")
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--user", default="")
ap.add_argument("--password", default="")
ap.add_argument("--reject", action="append", default=[])
ap.add_argument("--lifetime", type=float, default=120.0)
args = ap.parse_args()

os.makedirs(args.out, exist_ok=True)


def event(text):
    with open(os.path.join(args.out, "events.log"), "a", encoding="utf-8") as f:
        f.write(text + "\n")


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        event("rcpt " + address)
        if address in args.reject:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=policy.default)
        html, attachments = [], []
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_filename():
                attachments.append({"filename": part.get_filename(),
                                    "content_type": part.get_content_type(),
                                    "base64": base64.b64encode(part.get_payload(decode=True) or b"").decode()})
            elif part.get_content_type() == "text/html":
                html.append({"charset": part.get_content_charset(), "text": part.get_content()})
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(msg["from"]),
            "to": str(msg["to"]),
            "cc": str(msg["cc"]) if msg["cc"] else None,
            "subject": str(msg["subject"]),
            "html": html,
            "attachments": attachments,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "login": session.auth_data.decode() if isinstance(session.auth_data, bytes) else None,
        }
        with open(os.path.join(args.out, "%03d.json" % self.count), "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode() if auth_data.login else ""
    ok = login == args.user and (auth_data.password or b"").decode() == args.password
    event("auth %s %s" % (login, "ok" if ok else "refused"))
    event("auth over %s" % ("tls" if server.transport.get_extra_info("ssl_object") is not None else "plain"))
    return AuthResult(success=ok, handled=False, auth_data=login.encode() if ok else None)


def context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(args.cert, args.key)
    return ctx


async def main():
    handler = Handler()
    tls = context() if args.mode != "plain" else None

    def factory():
        event("connect")
        return SMTP(handler,
                    hostname="localhost",
                    authenticator=authenticator if args.user else None,
                    auth_required=bool(args.user),
                    auth_require_tls=args.mode == "starttls",
                    tls_context=tls if args.mode in ("starttls", "offered") else None,
                    require_starttls=args.mode == "starttls")

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=tls if args.mode == "ssl" else None)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(args.lifetime)
    server.close()


asyncio.run(main())
sys.exit(0)
