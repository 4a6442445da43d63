#!/usr/bin/env python3
"""Copies the data vault out of an AML table's bytes.

Usage: extract-vault.py TABLE OUTPUT

Finds the Buffer terms of the table's body whose contents start like a vault
segment header (signature E5 1F, a header of at most 148 bytes, major version
1 or 2) and writes the contents of the one it finds to OUTPUT.  The table is
scanned byte by byte rather than parsed, so each candidate must also be a
well-formed Buffer term that ends inside the table; more than one match is an
error rather than a guess.
"""
import hashlib
import struct
import sys

TABLE_HEADER_SIZE = 36
BUFFER_OP = 0x11
# Size terms: opcode -> width of the constant that follows it.
SIZE_TERMS = {0x0A: 1, 0x0B: 2, 0x0C: 4}
VAULT_SIGNATURE = b"\xe5\x1f"
VAULT_MAX_HEADER_SIZE = 148


def package_length(data, offset):
    """Returns (length, bytes used) of the package length at offset, or None."""
    if offset >= len(data):
        return None
    lead = data[offset]
    follow = lead >> 6
    if follow == 0:
        return lead & 0x3F, 1
    if offset + 1 + follow > len(data):
        return None
    length = lead & 0x0F
    for i in range(follow):
        length |= data[offset + 1 + i] << (4 + 8 * i)
    return length, 1 + follow


def buffer_at(data, offset):
    """Returns the contents of the Buffer term at offset, or None if it is not one."""
    parsed = package_length(data, offset + 1)
    if parsed is None:
        return None
    length, used = parsed
    end = offset + 1 + length
    size_at = offset + 1 + used
    if end > len(data) or size_at >= end:
        return None
    width = SIZE_TERMS.get(data[size_at])
    if width is None or size_at + 1 + width > end:
        return None
    size = int.from_bytes(data[size_at + 1:size_at + 1 + width], "little")
    start = size_at + 1 + width
    # The declared size may exceed the initialiser (the rest reads as zeros),
    # but a vault is always written out in full.
    if size == 0 or start + size != end:
        return None
    return data[start:end]


def looks_like_vault(contents):
    if len(contents) < 8 or contents[:2] != VAULT_SIGNATURE:
        return False
    (header_size,) = struct.unpack_from("<H", contents, 2)
    return 8 <= header_size <= min(VAULT_MAX_HEADER_SIZE, len(contents)) and contents[7] in (1, 2)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as table:
        data = table.read()
    if len(data) < TABLE_HEADER_SIZE:
        sys.stderr.write(f"{argv[1]}: shorter than a table header\n")
        return 1
    found = []
    for offset in range(TABLE_HEADER_SIZE, len(data)):
        if data[offset] != BUFFER_OP:
            continue
        contents = buffer_at(data, offset)
        if contents is not None and looks_like_vault(contents):
            found.append((offset, contents))
    if len(found) != 1:
        sys.stderr.write(f"{argv[1]}: {len(found)} vault buffers, expected one\n")
        return 1
    offset, contents = found[0]
    with open(argv[2], "wb") as out:
        out.write(contents)
    print(f"{argv[2]}: {len(contents)} bytes from the Buffer at 0x{offset:x}, "
          f"version {contents[7]}, sha256 {hashlib.sha256(contents).hexdigest()}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
