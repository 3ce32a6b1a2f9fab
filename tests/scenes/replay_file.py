"""Reads and writes replay files (engine/replay/replay_file.h) for the tests: the header, the input
stream's frames and events, the ghost track (format 2), and the CRC-32 that seals them."""
import json
import struct
import zlib

MAGIC = b"BUSWAYRP"


def read(data):
    assert data[:8] == MAGIC
    at = 8
    fmt, = struct.unpack_from("<H", data, at); at += 2
    n, = struct.unpack_from("<I", data, at); at += 4
    header = json.loads(data[at:at + n]); at += n
    frames, = struct.unpack_from("<I", data, at); at += 4
    n, = struct.unpack_from("<I", data, at); at += 4
    stream = data[at:at + n]; at += n
    sums = data[at:at + frames]; at += frames
    digest = data[at:at + 64].decode(); at += 64
    track = b""
    if fmt >= 2:
        n, = struct.unpack_from("<I", data, at); at += 4
        track = data[at:at + n]
    return {"format": fmt, "header": header, "frames": frames, "stream": bytearray(stream), "sums": sums, "digest": digest,
            "track": track}


def write(r):
    h = json.dumps(r["header"], separators=(",", ":")).encode()
    out = MAGIC + struct.pack("<H", r["format"]) + struct.pack("<I", len(h)) + h
    out += struct.pack("<I", r["frames"]) + struct.pack("<I", len(r["stream"])) + bytes(r["stream"])
    out += bytes(r["sums"]) + r["digest"].encode()
    if r["format"] >= 2:
        track = bytes(r.get("track", b""))
        out += struct.pack("<I", len(track)) + track
    return out + struct.pack("<I", zlib.crc32(out) & 0xffffffff)


def _var(s, at):
    v, shift = 0, 0
    while True:
        b = s[at]; at += 1
        v |= (b & 0x7f) << shift
        shift += 7
        if not b & 0x80:
            return v, at


def key_events(stream):
    """(frame number from 1, offset of the key's down/up byte, name) of every key event."""
    out, names, frame, at = [], [], 0, 0
    while at < len(stream):
        head, at = _var(stream, at)
        if not head & 1:
            frame += 1 if head & 2 else head >> 2  # a frame whose time alone changed, or an idle run
            continue
        frame += 1
        if head & 2:
            how, at = _var(stream, at)
            if how == 0:
                at += 8
        if head & 4:
            n, at = _var(stream, at)
            for _ in range(n):
                at += 1
                ln, at = _var(stream, at)
                at += ln

        def name(at):
            v, at = _var(stream, at)
            if v == 0:
                ln, at = _var(stream, at)
                names.append(stream[at:at + ln].decode())
                return names[-1], at + ln
            return names[v - 1], at
        for _ in range(head >> 3):
            kind = stream[at]; at += 1
            if kind == 0:
                k, at = name(at)
                out.append((frame, at, k)); at += 1
            elif kind in (1, 7):
                at += 8
            elif kind == 2:
                at += 9
            elif kind == 3:
                n, at = _var(stream, at)
                for _ in range(n):
                    _, at = _var(stream, at)
                    at += 9
            elif kind == 4:
                pass
            elif kind == 5:
                _, at = name(at)
                at += 4
            elif kind == 6:
                at += 13
            else:
                raise ValueError("unknown event kind %d" % kind)
    return out


def track(raw):
    """The ghost track (engine/replay/pose_track.h): step seconds, first step, steps per pose, the poses
    as ((x, y, z), (w, x, y, z)) and the stops' fixed steps; None for a run without one."""
    if not raw:
        return None
    assert raw[0] == 1
    step, = struct.unpack_from("<d", raw, 1)
    at = 9
    per, at = _var(raw, at)
    first, at = _var(raw, at)
    count, at = _var(raw, at)
    nstops, at = _var(raw, at)
    stops, s = [], 0
    for _ in range(nstops):
        d, at = _var(raw, at)
        s += d
        stops.append(s)
    unzig = lambda z: (z >> 1) ^ -(z & 1)  # noqa: E731
    last, before, poses = [0] * 7, [0] * 7, []

    def emit(r):
        v = []
        for c in range(7):
            pred = 0 if not poses else last[c] if len(poses) == 1 else 2 * last[c] - before[c]
            v.append(pred + r[c])
        before[:] = last
        last[:] = v
        poses.append((tuple(x / 100 for x in v[:3]), tuple(x / 32767 for x in v[3:])))
    while len(poses) < count:
        token = raw[at]; at += 1
        if token == 1:
            run, at = _var(raw, at)
            for _ in range(run):
                emit([0] * 7)
        else:
            r = [0] * 7
            for c in range(7):
                if token & (2 << c):
                    z, at = _var(raw, at)
                    r[c] = unzig(z)
            emit(r)
    assert at == len(raw)
    return {"step": step, "per": per, "first": first, "poses": poses, "stops": stops}
