#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz harnesses: a few well-formed exchanges each, from which
the fuzzer mutates. Run from anywhere; it rewrites its own files in fuzz/corpus/. Other files
there are inputs the fuzzer found that once broke a promise, kept so that they run again."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def fcs(data):
    reg = 0xFFFF
    for b in data:
        x = (reg ^ b) & 0xFF
        for _ in range(8):
            x = (x >> 1) ^ 0x8408 if x & 1 else x >> 1
        reg = (reg >> 8) ^ x
    return reg


def escape(b):
    return [0xFF, 0xFF - b] if b >= 0xFD else [b]


def frame(seq, cmd, data=()):
    body = [seq, cmd, *data]
    check = ~fcs(body) & 0xFFFF
    out = [0xFD]
    for b in body + [check & 0xFF, check >> 8]:
        out += escape(b)
    return out + [0xFE]


PROBE = [0] * 21 + [0x1C, 0x03, 0x00] + [0] * 8 + [0x11, 0x22, 0x33, 0x44] + [0] * 4
SELECT = [0x00, 0x44, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66]


def timed(header, wire, delays=None):
    """Reply bytes from the front, one delay per byte from the back (last byte's delay first)."""
    delays = delays if delays is not None else [0] * len(wire)
    return bytes(header + wire + list(reversed(delays)))


def write(folder, name, content):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(bytes(content))


# frame_receiver: mode, command, length, sequence before the call; then the timed reply.
write("frame_receiver", "probe-reply", timed([0x00, 0x00, 0, 0], frame(1, 0x00, PROBE)))
write("frame_receiver", "written-status", timed([0x02, 0x52, 17, 0x0F], frame(0x10, 0x2A, [0x55])))
write("frame_receiver", "resend-then-data",
      timed([0x02, 0x51, 1, 4], frame(5, 0x2A, [1]) + frame(5, 0x51, list(range(16)))))
write("frame_receiver", "stale-then-data",
      timed([0x02, 0x45, 1, 7], frame(7, 0x45, SELECT) + frame(8, 0x45, SELECT)))
write("frame_receiver", "escaped-sequence-execute",
      timed([0x01, 0x45, 1, 0xFC], frame(0xFD, 0x45, [0xFD, 0xFE, 0xFF] + SELECT)))
write("frame_receiver", "noise-slow-bytes",
      timed([0x00, 0x22, 0, 0x20], [0x00, 0xFF, 0x03, 0xFE] + frame(0x21, 0x22),
            [10, 5, 30, 99] + [20] * len(frame(0x21, 0x22))))
write("frame_receiver", "card-silent-execute", timed([0x19, 0x4A, 2, 0x30], frame(0x31, 0x2A, [7])))


# card_replies: run, parameter, sequence before; then one answer per request.
def data_reply(data):
    n = len(data)
    return [0x04 if n >= 256 else 0x00, n % 256] + list(data)


def status(s):
    return [0x01, s]


PREPARE = status(0) + data_reply(SELECT) + status(7) + status(0) + data_reply(SELECT)
write("card_replies", "select", [0, 0, 0] + data_reply(SELECT))
write("card_replies", "search", [1, 0, 0] + data_reply(PROBE) + status(0) + data_reply(PROBE))
write("card_replies", "read", [2, 4, 0] + data_reply(range(0x40, 0x50)))
write("card_replies", "transceive", [4, 3, 0] + data_reply([0x0A]))
write("card_replies", "authenticate",
      [5, 0, 0] + data_reply([0xAF] + list(range(8))) + data_reply([0x00] + list(range(8, 16))))
write("card_replies", "prepare", [6, 0, 0] + PREPARE)
write("card_replies", "working-card",
      [10, 0, 0] + PREPARE + data_reply(range(16)) + data_reply([0xAF] + [1] * 8) +
      data_reply([0x00] + [2] * 8) + status(0x55) * 9)
write("card_replies", "identify", [11, 0, 0] + PREPARE + data_reply(range(16)) + status(6))
