"""Wine's relay channel, read: the calls the tests compare, each argument
with a name, and the channel's C-escaped texts turned back into text.

A line reads "0124:0128:Call user32.MessageBoxW(00000000,0031f7c0 L\\"text\\",...) ret=...".
"""

import re

# The calls the tests read, with a name for each argument that they compare;
# None marks an argument left out (an output buffer's address, say).
CALL_FIELDS = {
    "user32.MessageBoxW": ("owner", "text", "caption", "style"),
    "KERNEL32.CreateProcessW": ("application name", "command line", "process attributes", "thread attributes",
                                "inherit handles", "creation flags", "environment", "current folder", None, None),
    "KERNEL32.SetEnvironmentVariableW": ("name", "value"),
    "KERNEL32.FormatMessageW": ("flags", "source", "message id", "language", None, "size", "arguments"),
    "shell32.SHGetFolderPathW": ("owner", "folder", "token", "flags", None),
    "KERNEL32.DeleteFileW": ("path",),
    "advapi32.RegDeleteTreeW": ("key", "sub key"),
    "KERNEL32.SetDefaultDllDirectories": ("flags",),
    "KERNEL32.LoadLibraryExW": ("name", "file", "flags"),
    "KERNEL32.GetTempPathW": ("capacity", None),
    "KERNEL32.GetSystemDirectoryW": (None, "capacity"),
    "user32.SetForegroundWindow": ("window",),
}
# Texts that may also be given as none (0 on the relay channel).
TEXT_FIELDS = {"text", "caption", "application name", "command line", "current folder", "name", "value", "path",
               "sub key"}


def named_arguments(name, arguments):
    """{field: value}: a text as str (None for none), any other value cut to
    its low 32 bits, since relay may print junk in the upper half of a 32-bit
    argument (handles such as HKEY_CURRENT_USER compare that way too)."""
    fields = CALL_FIELDS[name]
    if len(arguments) != len(fields):
        raise AssertionError(f"{name} traced with {len(arguments)} arguments: {arguments}")
    named = {}
    for field, value in zip(fields, arguments):
        if field is None:
            continue
        if isinstance(value, str):
            named[field] = value
        elif field in TEXT_FIELDS and value == 0:
            named[field] = None
        else:
            named[field] = value & 0xFFFFFFFF
    return named


def message_box(text, caption, style):
    return {"owner": 0, "text": text, "caption": caption, "style": style}


def process_start(application_name, command_line, creation_flags, current_folder):
    """The CreateProcessW call both programs make: no security attributes,
    no inherited handles, the environment inherited."""
    return {"application name": application_name, "command line": command_line, "process attributes": 0,
            "thread attributes": 0, "inherit handles": 0, "creation flags": creation_flags, "environment": 0,
            "current folder": current_folder}


BOX_TEXT = re.compile(r'^(?:[0-9a-f]+:)+trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"', re.M)
CALL = re.compile(r"^([0-9a-f]+):[0-9a-f]+:Call ([\w.]+)\((.*)\) ret=[0-9a-f]+$", re.M)


class CutText(str):
    """The start of a wide text that the relay channel printed only in part."""


_ARGUMENT = re.compile(r'([0-9a-f]+)(?: L"((?:[^"\\]|\\.)*)"(\.\.\.)?)?')


def parse_arguments(text):
    """Relay arguments: an int for a plain value, a str for a wide text."""
    arguments = []
    position = 0
    while position < len(text):
        match = _ARGUMENT.match(text, position)
        if not match:
            raise ValueError(f"cannot read relay arguments: {text}")
        if match.group(2) is not None:
            wide_text = unescape_relay(match.group(2))
            arguments.append(CutText(wide_text) if match.group(3) else wide_text)
        else:
            arguments.append(int(match.group(1), 16))
        position = match.end() + 1  # the comma
    return arguments


def unescape_relay(text):
    units = []
    position = 0
    while position < len(text):
        char = text[position]
        if char != "\\":
            units.append(ord(char))
            position += 1
            continue
        following = text[position + 1]
        if following in 'nrt"\\':
            units.append(ord({"n": "\n", "r": "\r", "t": "\t"}.get(following, following)))
            position += 2
        else:
            units.append(int(text[position + 1:position + 5], 16))
            position += 5
    return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", "surrogatepass")
