"""Makes the tests' stand-ins for what a packager downloads: a small zip laid
out as CPython's embeddable package for Windows, with the recording stand-in
as its pythonw.exe, and a folder of two small wheels, the same bytes every
time:

    make_embeddable.py PYTHONW_STANDIN ZIP WHEELS_DIR

The zip holds python.exe, pythonw.exe, python313.dll, python3.dll,
python313.zip, vcruntime140.dll, an extension module and python313._pth with
the real package's lines; only pythonw.exe runs. The wheels: albumkit (pure
Python, with a .pth file and entry points, as Qt's bindings bring) and
pixelcore (cp313-cp313-win_amd64, with an extension module).
"""

import base64
import hashlib
import sys
import zipfile
from pathlib import Path

VERSION = "313"
ENTRY_TIME = (1980, 1, 1, 0, 0, 0)
PTH_LINES = [f"python{VERSION}.zip", ".", "", "# Uncomment to run site.main() automatically", "#import site"]


def add(archive, name, data):
    info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def write_embeddable(pythonw, path):
    files = {
        "python.exe": b"stand-in: the console interpreter",
        "pythonw.exe": pythonw.read_bytes(),
        f"python{VERSION}.dll": b"stand-in: the interpreter's library",
        "python3.dll": b"stand-in: the stable ABI's library",
        f"python{VERSION}.zip": b"stand-in: the standard library",
        "vcruntime140.dll": b"stand-in: the C runtime",
        "_socket.pyd": b"stand-in: an extension module",
        f"python{VERSION}._pth": "".join(line + "\r\n" for line in PTH_LINES).encode(),
    }
    with zipfile.ZipFile(path, "w") as archive:
        for name in sorted(files):
            add(archive, name, files[name])


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def write_wheel(folder, name, version, tag, files, entry_points=None):
    dist_info = f"{name}-{version}.dist-info"
    files = dict(files)
    files[f"{dist_info}/METADATA"] = f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\n".encode()
    files[f"{dist_info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: vembrio-tests\nRoot-Is-Purelib: "
                                   f"{'true' if tag.endswith('any') else 'false'}\nTag: {tag}\n").encode()
    if entry_points:
        files[f"{dist_info}/entry_points.txt"] = entry_points.encode()
    record = [record_line(path, data) for path, data in files.items()] + [f"{dist_info}/RECORD,,"]
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(folder / f"{name}-{version}-{tag}.whl", "w") as archive:
        for path, data in files.items():
            add(archive, path, data)


def main(pythonw, zip_path, wheels):
    pythonw, zip_path, wheels = Path(pythonw), Path(zip_path), Path(wheels)
    zip_path.parent.mkdir(parents=True, exist_ok=True)
    write_embeddable(pythonw, zip_path)
    wheels.mkdir(parents=True, exist_ok=True)
    for old in wheels.glob("*.whl"):
        old.unlink()
    write_wheel(wheels, "albumkit", "1.0", "py3-none-any", {
        "albumkit/__init__.py": b"NAME = 'albumkit'\n",
        "albumkit_plugins/tools.py": b"NAME = 'albumkit plugin tools'\n",
        "albumkit.pth": b"albumkit_plugins\n",
    }, entry_points="[console_scripts]\nalbumkit-tool = albumkit:main\n[gui_scripts]\nalbumkit-designer = albumkit:main\n")
    write_wheel(wheels, "pixelcore", "2.0", f"cp{VERSION}-cp{VERSION}-win_amd64", {
        "pixelcore/__init__.py": b"from pixelcore._native import *\n",
        f"pixelcore/_native.cp{VERSION}-win_amd64.pyd": b"stand-in: an extension module",
    })


if __name__ == "__main__":
    main(*sys.argv[1:])
