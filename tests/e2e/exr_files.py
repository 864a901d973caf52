"""OpenEXR files written byte by byte, for what no writer makes: tiled
files whose chunks hold less than their pixels, headers that claim more
than their files hold."""

import struct

HALF, FLOAT = 1, 2
NONE, RLE, ZIPS, ZIP = 0, 1, 2, 3


def attribute(name, kind, value):
    return name.encode() + b"\0" + kind.encode() + b"\0" + struct.pack("<i", len(value)) + value


def header(data_window, display_window=None, channels="BGR", compression=RLE, tile=None, pixel=HALF):
    """The magic, version and header of a file; windows as (x0, y0, x1, y1)."""
    chlist = b"".join(c.encode() + b"\0" + struct.pack("<iB3xii", pixel, 0, 1, 1) for c in sorted(channels)) + b"\0"
    attrs = [
        attribute("channels", "chlist", chlist),
        attribute("compression", "compression", bytes([compression])),
        attribute("dataWindow", "box2i", struct.pack("<4i", *data_window)),
        attribute("displayWindow", "box2i", struct.pack("<4i", *(display_window or data_window))),
        attribute("lineOrder", "lineOrder", b"\0"),
        attribute("pixelAspectRatio", "float", struct.pack("<f", 1)),
        attribute("screenWindowCenter", "v2f", struct.pack("<2f", 0, 0)),
        attribute("screenWindowWidth", "float", struct.pack("<f", 1)),
    ]
    if tile:
        attrs.append(attribute("tiles", "tiledesc", struct.pack("<IIB", tile[0], tile[1], 0)))
    version = 2 | (0x200 if tile else 0)
    return b"\x76\x2f\x31\x01" + struct.pack("<i", version) + b"".join(attrs) + b"\0"


def tiled(width, height, tile, chunk, compression=RLE, pad=0):
    """A one-level tiled file of width x height half RGB pixels, every tile
    of tile x tile pixels holding the bytes chunk, and pad bytes of 0 after
    the last one (room enough, to a reader that counts bytes, for pixels the
    chunks do not hold)."""
    head = header((0, 0, width - 1, height - 1), compression=compression, tile=(tile, tile))
    across, down = -(-width // tile), -(-height // tile)
    at = len(head) + 8 * across * down
    offsets, chunks = [], []
    for dy in range(down):
        for dx in range(across):
            offsets.append(at)
            piece = struct.pack("<5i", dx, dy, 0, 0, len(chunk)) + chunk
            chunks.append(piece)
            at += len(piece)
    return head + struct.pack(f"<{len(offsets)}Q", *offsets) + b"".join(chunks) + bytes(pad)


def rle_runs(value, runs):
    """RLE data of runs runs of 128 bytes of value, 2 bytes each."""
    return bytes([127, value]) * runs


def scanlines(data_window, display_window, rows_per_chunk, chunk, compression=ZIP):
    """A scanline file of half RGB pixels, every chunk holding the bytes chunk."""
    head = header(data_window, display_window, compression=compression)
    first, last = data_window[1], data_window[3]
    starts = list(range(first, last + 1, rows_per_chunk))
    at = len(head) + 8 * len(starts)
    offsets, chunks = [], []
    for y in starts:
        offsets.append(at)
        piece = struct.pack("<2i", y, len(chunk)) + chunk
        chunks.append(piece)
        at += len(piece)
    return head + struct.pack(f"<{len(offsets)}Q", *offsets) + b"".join(chunks)
