#!/usr/bin/env python3
"""Checks of a macOS executable that need no Mac, one per call:

  macho_check.py load-commands BINARY ARCH MIN_OS
    a 64-bit executable for ARCH (arm64, x86_64) started by dyld through
    LC_MAIN, built for macOS with a minimum of at most MIN_OS, that loads
    /usr/lib/libSystem.B.dylib and no other library, and has no search path;
  macho_check.py signature BINARY ARCH
    its code signature is an ad-hoc one whose page hashes match the file;
    arm64 macOS runs no code without one, x86_64 may have none.

Prints what it found; exits 1 with the reason on the first failure.
"""
import hashlib
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
MH_EXECUTE = 2
CPU_TYPES = {"arm64": 0x0100000C, "x86_64": 0x01000007}
LC_LOAD_DYLIB = 0xC
LC_LOAD_DYLINKER = 0xE
LC_CODE_SIGNATURE = 0x1D
LC_LAZY_LOAD_DYLIB = 0x20
LC_BUILD_VERSION = 0x32
LC_LOAD_WEAK_DYLIB = 0x80000018
LC_RPATH = 0x8000001C
LC_REEXPORT_DYLIB = 0x8000001F
LC_LOAD_UPWARD_DYLIB = 0x80000023
LC_MAIN = 0x80000028
DYLIB_COMMANDS = {
    LC_LOAD_DYLIB: "LC_LOAD_DYLIB",
    LC_LAZY_LOAD_DYLIB: "LC_LAZY_LOAD_DYLIB",
    LC_LOAD_WEAK_DYLIB: "LC_LOAD_WEAK_DYLIB",
    LC_REEXPORT_DYLIB: "LC_REEXPORT_DYLIB",
    LC_LOAD_UPWARD_DYLIB: "LC_LOAD_UPWARD_DYLIB",
}
PLATFORM_MACOS = 1
SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib"

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CS_ADHOC = 0x2
CS_LINKER_SIGNED = 0x20000
CS_HASHTYPE_SHA256 = 2


class CheckFailed(Exception):
    pass


def fail(message):
    raise CheckFailed(message)


def c_string(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode()


def version_text(packed):
    return f"{packed >> 16}.{(packed >> 8) & 0xFF}.{packed & 0xFF}"


def version_of(text):
    parts = [int(part) for part in text.split(".")] + [0, 0]
    return (parts[0] << 16) | (parts[1] << 8) | parts[2]


def load_commands(data, arch):
    """The executable's load commands as (command, offset, size)."""
    if len(data) < 32:
        fail("too short for a Mach-O header")
    magic, cputype, _, filetype, ncmds, sizeofcmds, _, _ = struct.unpack_from("<IiiIIIII", data)
    if magic != MH_MAGIC_64:
        fail(f"not a 64-bit Mach-O file (magic {magic:#x})")
    if cputype != CPU_TYPES[arch]:
        fail(f"built for CPU type {cputype:#x}, not {arch}")
    if filetype != MH_EXECUTE:
        fail(f"file type {filetype}, not an executable")
    if 32 + sizeofcmds > len(data):
        fail("the load commands run past the end of the file")
    commands, offset = [], 32
    for _ in range(ncmds):
        command, size = struct.unpack_from("<II", data, offset)
        if size < 8 or offset + size > 32 + sizeofcmds:
            fail(f"load command {command:#x} at {offset} has a bad size {size}")
        commands.append((command, offset, size))
        offset += size
    return commands


def check_load_commands(data, arch, min_os):
    commands = load_commands(data, arch)
    kinds = [command for command, _, _ in commands]
    if kinds.count(LC_MAIN) != 1:
        fail("no single LC_MAIN: not started by dyld as a program")
    dylinkers = [c_string(data, offset + struct.unpack_from("<I", data, offset + 8)[0])
                 for command, offset, _ in commands if command == LC_LOAD_DYLINKER]
    if dylinkers != ["/usr/lib/dyld"]:
        fail(f"dynamic linker {dylinkers}, not /usr/lib/dyld")
    versions = [struct.unpack_from("<IIII", data, offset + 8)
                for command, offset, _ in commands if command == LC_BUILD_VERSION]
    if len(versions) != 1:
        fail(f"{len(versions)} LC_BUILD_VERSION commands, not one")
    platform, minos, sdk, _ = versions[0]
    if platform != PLATFORM_MACOS:
        fail(f"built for platform {platform}, not macOS")
    if minos > version_of(min_os):
        fail(f"needs macOS {version_text(minos)}, newer than {min_os}")
    print(f"LC_BUILD_VERSION: macOS, minimum {version_text(minos)}, SDK {version_text(sdk)}")
    libraries = []
    for command, offset, _ in commands:
        if command in DYLIB_COMMANDS:
            name = c_string(data, offset + struct.unpack_from("<I", data, offset + 8)[0])
            libraries.append(f"{DYLIB_COMMANDS[command]} {name}")
    if libraries != [f"LC_LOAD_DYLIB {SYSTEM_LIBRARY}"]:
        fail(f"loads {libraries}, not {SYSTEM_LIBRARY} alone")
    print(f"libraries: {SYSTEM_LIBRARY} alone")
    if LC_RPATH in kinds:
        fail("it has a library search path (LC_RPATH)")


def check_signature(data, arch):
    commands = load_commands(data, arch)
    signatures = [struct.unpack_from("<II", data, offset + 8)
                  for command, offset, _ in commands if command == LC_CODE_SIGNATURE]
    if not signatures:
        if arch == "arm64":
            fail("no code signature: arm64 macOS refuses to run it")
        print("no code signature (x86_64 needs none)")
        return
    dataoff, datasize = signatures[0]
    if dataoff + datasize > len(data):
        fail("the signature runs past the end of the file")
    blob = data[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        fail(f"signature magic {magic:#x}, not an embedded signature")
    directories = [offset for slot, offset in
                   (struct.unpack_from(">II", blob, 12 + 8 * i) for i in range(count))
                   if slot == CSSLOT_CODEDIRECTORY]
    if len(directories) != 1:
        fail(f"{len(directories)} code directories, not one")
    base = directories[0]
    (magic, _, version, flags, hash_offset, _, special_slots, code_slots, code_limit, hash_size,
     hash_type, _, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", blob, base)
    if magic != CSMAGIC_CODEDIRECTORY:
        fail(f"code directory magic {magic:#x}")
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
        fail(f"hash type {hash_type} of {hash_size} bytes, not SHA-256")
    if not flags & CS_ADHOC:
        fail(f"flags {flags:#x}: not ad-hoc, yet no certificate comes with it")
    if code_limit != dataoff:
        fail(f"the hashes cover {code_limit} bytes, not the {dataoff} before the signature")
    page = 1 << page_shift
    if code_slots != (code_limit + page - 1) // page:
        fail(f"{code_slots} page hashes for {code_limit} bytes in pages of {page}")
    for slot in range(code_slots):
        start = base + hash_offset + slot * hash_size
        want = blob[start:start + hash_size]
        got = hashlib.sha256(data[slot * page:min((slot + 1) * page, code_limit)]).digest()
        if got != want:
            fail(f"the hash of page {slot} does not match")
    kind = "linker-signed" if flags & CS_LINKER_SIGNED else "signed"
    print(f"code signature: ad-hoc, {kind} (flags {flags:#x}, version {version:#x}), SHA-256, "
          f"{code_slots} pages of {page // 1024} KiB verified, {special_slots} special slots")


def main(argv):
    usage = "usage: macho_check.py load-commands BINARY ARCH MIN_OS | signature BINARY ARCH"
    if len(argv) < 3 or argv[2] not in CPU_TYPES:
        print(usage, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as file:
        data = file.read()
    try:
        if argv[0] == "load-commands" and len(argv) == 4:
            check_load_commands(data, argv[2], argv[3])
        elif argv[0] == "signature" and len(argv) == 3:
            check_signature(data, argv[2])
        else:
            print(usage, file=sys.stderr)
            return 2
    except CheckFailed as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
