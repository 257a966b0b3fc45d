"""What the pythonw stand-in recorded: the command line, current folder,
start-up flags and environment the application would have received; and the
wait for a file to appear."""

import time

from .places import TIME_LIMIT


class Record:
    def __init__(self, path):
        fields = path.read_bytes().decode("utf-16-le", "surrogatepass").split("\0")
        self.command_line, self.current_folder = fields[0], fields[1]
        self.startup_flags, self.show_window = int(fields[2]), int(fields[3])
        self.environment = parse_environment("\0".join(fields[4:]))


def parse_environment(block):
    environment = {}
    for entry in block.split("\0"):
        if entry:
            name, _, value = entry[1:].partition("=")  # names may start with '='
            environment[entry[0] + name] = value
    return environment


def wait_for_file(path, timeout=TIME_LIMIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists():
            return True
        time.sleep(0.05)
    return False


def wait_for_record(started, timeout=TIME_LIMIT):
    if not wait_for_file(started.record, timeout):
        raise AssertionError("the application was never started")
    return Record(started.record)
