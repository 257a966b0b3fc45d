"""The registry of the bench's user, written and read in one step each:
keys written in one reg import, keys listed with one reg query, values read
from one reg export (UTF-16; reg query prints in the console's code page)."""

import re

from .places import RUNS_DIR, new_run, windows_path
from .programs import StepFailed, wine, wine_step


def import_registry(step, keys):
    """Writes {key: {name: value}} in one reg import; a value of None for a
    key deletes it with all it holds. Strings are REG_SZ, ints REG_DWORD,
    bytes REG_BINARY."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        full = long_key(key)
        if values is None:
            lines += [f"[-{full}]", ""]
            continue
        lines.append(f"[{full}]")
        for name, value in values.items():
            if isinstance(value, int):
                lines.append(f'"{name}"=dword:{value:08x}')
            elif isinstance(value, bytes):
                lines.append(f'"{name}"=hex:{",".join(f"{byte:02x}" for byte in value)}')
            else:
                escaped = value.replace("\\", "\\\\").replace('"', '\\"')
                lines.append(f'"{name}"="{escaped}"')
        lines.append("")
    reg_file = RUNS_DIR / f"{new_run()}.reg"
    reg_file.write_bytes(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
    wine_step(step, "reg", "import", windows_path(reg_file))


def registry_keys(root):
    """Every key below root, root included, as the registry holds it now."""
    result = wine("reg", "query", root, "/s")
    if result.returncode != 0:
        if "Unable to find" in result.stderr + result.stdout:
            return set()
        raise StepFailed(f"reg query {root} /s: exit code {result.returncode}\n{result.stdout}{result.stderr}")
    return {line.strip() for line in result.stdout.splitlines() if line.startswith("HKEY_")}


def long_key(key):
    return key.replace("HKCU\\", "HKEY_CURRENT_USER\\", 1)


def export_lines(key):
    """The lines of a reg export of key; None when there is no such key.
    On a loaded two-core machine a reg export of a key that was there once
    failed; a missing key fails every time, so a failure is tried twice more
    before it counts as one."""
    for _ in range(3):
        exported = RUNS_DIR / f"{new_run()}.reg"
        if wine("reg", "export", key, windows_path(exported), "/y").returncode == 0:
            return exported.read_bytes().decode("utf-16").splitlines()
    return None


def key_values(key):
    """{name: value} of the key's own values, a DWORD as int; None when there
    is no key."""
    lines = export_lines(key)
    if lines is None:
        return None
    values = {}
    for line in lines:
        match = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))', line)
        if match:
            name, text, dword = match.groups()
            values[unescape_reg(name)] = int(dword, 16) if dword else unescape_reg(text)
    return values


def unescape_reg(text):
    return re.sub(r"\\(.)", r"\1", text)
