"""Looks inside the release artefacts without Windows.

  inspect.py zip-names ZIP                 entry names, one a line, in archive order
  inspect.py zip-check ZIP VERSION EXE...  entries dated SOURCE_DATE_EPOCH, exes the
                                           EXE files of their names, text with CRLF
  inspect.py setup-holds SETUP FILE...     the installer's payload holds each FILE
  inspect.py version SETUP                 the fixed file version and ProductVersion
Checks print what is wrong and exit 1.
"""
import lzma
import os
import struct
import sys
import time
import zipfile


def fail(message):
    print(message)
    sys.exit(1)


def zip_names(path):
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            print(name)


def zip_check(path, version, exes):
    built = {os.path.basename(exe): exe for exe in exes}
    when = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
    when = when[:5] + (when[5] // 2 * 2,)  # the format keeps even seconds only
    problems = []
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            data = archive.read(info)
            base = info.filename.rsplit("/", 1)[-1]
            if info.date_time != when:
                problems.append(f"{info.filename}: dated {info.date_time}, not {when}")
            if base.endswith(".exe"):
                with open(built[base], "rb") as f:
                    if f.read() != data:
                        problems.append(f"{info.filename}: not {built[base]}")
            elif data.count(b"\n") != data.count(b"\r\n"):
                problems.append(f"{info.filename}: line ends not CRLF")
            if base == "README.txt" and (version.encode() not in data or b"@VERSION@" in data):
                problems.append(f"{info.filename}: version {version} not filled in")
    if problems:
        fail("\n".join(problems))


def nsis_payload(path):
    # A solid LZMA installer: after the stub comes a 28-byte header signed
    # 0xDEADBEEF "NullsoftInst", then one LZMA stream (5 property bytes, no size)
    # holding the install script and every file.
    data = open(path, "rb").read()
    at = data.find(b"\xef\xbe\xad\xdeNullsoftInst")
    if at < 4:
        fail(f"{path}: no installer header")
    stream = data[at + 24:]
    decoder = lzma.LZMADecompressor(lzma.FORMAT_ALONE)
    return decoder.decompress(stream[:5] + b"\xff" * 8 + stream[5:])


def setup_holds(path, files):
    payload = nsis_payload(path)
    missing = [f for f in files if open(f, "rb").read() not in payload]
    if missing:
        fail(f"{path}: payload lacks " + ", ".join(missing))


def version(path):
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        fail(f"{path}: no version resource")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    print(f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
    key = "ProductVersion\0".encode("utf-16-le")
    at = data.find(key, at)
    if at < 0:
        fail(f"{path}: no ProductVersion")
    at += len(key)
    at += (4 - at % 4) % 4  # the value starts on a 32-bit boundary of the resource
    end = data.find(b"\0\0", at)
    while (end - at) % 2:
        end = data.find(b"\0\0", end + 1)
    print(data[at:end].decode("utf-16-le"))


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "zip-names":
        zip_names(*args)
    elif command == "zip-check":
        zip_check(args[0], args[1], args[2:])
    elif command == "setup-holds":
        setup_holds(args[0], args[1:])
    elif command == "version":
        version(*args)
    else:
        fail(__doc__)
