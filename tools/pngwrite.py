"""A minimal PNG encoder for the resource generators (no third-party packages on the build machines)."""
import struct
import zlib

RGB = 2
RGBA = 6


def png_bytes(width, height, rows, color_type=RGBA):
    """8-bit PNG bytes from raw rows (each a bytes object of width * channels), filter 0 on every row."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)  # no interlace
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_png(path, width, height, rgba_rows):
    """Writes 8-bit RGBA rows (each a bytes object of width * 4) as a PNG file."""
    path.write_bytes(png_bytes(width, height, rgba_rows, RGBA))
