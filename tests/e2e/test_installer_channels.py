"""The setup as the channels start it, in a prefix of its own: winget from
the generated manifest, deployment tools that read nothing but the exit
code, and the setup's log on a machine nobody watches."""

import shutil
import stat
import time
import unittest

import yaml

import bench
from bench import unix_path
from bench import installer
from bench.disks import fill_disk, small_disk
from bench.installer import (EXIT_DISK_FULL, EXIT_FAILED, EXIT_FILE_IN_USE, EXIT_FOLDER_NOT_EMPTY,
                             EXIT_FOLDER_TOO_LONG, EXIT_FOLDER_UNUSABLE, EXIT_INSTALLED, EXIT_PROGRAM_RUNNING,
                             EXIT_TRY_AGAIN, RECORD_NAME, InstallerTest, hold_folder, installed_state, payload_room,
                             read_log, setup,
                             start_lingering_application, uninstall_values)
from bench.state import snapshot
from bench.setup_texts import log_words, other_files_text

WINGET_INSTALLER = bench.DIST_DIR / "winget" / "VembrioStudio.VembrioStudio.installer.yaml"
DEFAULT_FOLDER = None


def setUpModule():
    global DEFAULT_FOLDER
    DEFAULT_FOLDER = installer.bring_up_bench()[0]


tearDownModule = installer.end_bench


def winget_command_line(manifest, log, location):
    """The switches winget passes a nullsoft setup for a silent install with
    a log and a location, in winget's order: silent, log, location."""
    switches = manifest["InstallerSwitches"]
    return " ".join([switches["Silent"], switches["Log"].replace("<LOGPATH>", log),
                     switches["InstallLocation"].replace("<INSTALLPATH>", location)])


class Channels(InstallerTest):
    @classmethod
    def setUpClass(cls):
        cls.manifest = yaml.safe_load(WINGET_INSTALLER.read_text())
        cls.responses = {entry["InstallerReturnCode"]: entry["ReturnResponse"]
                         for entry in cls.manifest["ExpectedReturnCodes"]}

    def test_started_as_winget_starts_it(self):
        folder = "C:\\Zo\u00eb's Apps\\Vembrio Studio"
        log = unix_path("C:\\Log files \u00e9t\u00e9\\setup.log")
        log.parent.mkdir(parents=True, exist_ok=True)
        tail = winget_command_line(self.manifest, bench.windows_path(log), folder)
        self.assertEqual(setup(tail).wait(), EXIT_INSTALLED)
        # Later tests start from no installation, whatever fails here.
        self.addCleanup(self.remove_installation, folder)
        self.assert_installed(folder)
        entry = self.manifest["AppsAndFeaturesEntries"][0]
        values = uninstall_values()
        self.assertEqual({name: values[name] for name in ("DisplayName", "Publisher", "DisplayVersion")},
                         {name: entry[name] for name in ("DisplayName", "Publisher", "DisplayVersion")})
        self.assertEqual(entry["ProductCode"], installer.UNINSTALL_KEY.rsplit("\\", 1)[1])
        lines = read_log(log)
        self.assertEqual(lines[0], f"Vembrio Studio Setup {bench.VERSION}")
        self.assertIn("Silent", lines)
        self.assertIn(f"Target folder: {folder} (from /D=)", lines)
        self.assertEqual(lines[-1], "Exit code 0: installed.")

        # A refusal started the same way gives the code the manifest maps
        # to the response that says why.
        other = unix_path("C:\\Zo\u00eb's Albums\\Vembrio Studio")
        other.mkdir(parents=True)
        (other / "summer.vembrio").write_text("album")
        tail = winget_command_line(self.manifest, bench.windows_path(log), "C:\\Zo\u00eb's Albums")
        code = setup(tail).wait()
        self.assertEqual(code, EXIT_FOLDER_NOT_EMPTY)
        self.assertEqual(self.responses[code], "invalidParameter")
        self.assertEqual(read_log(log)[-2:], [
            "Refused: " + log_words(other_files_text("C:\\Zo\u00eb's Albums\\Vembrio Studio")), f"Exit code {EXIT_FOLDER_NOT_EMPTY}: the folder holds other files."])
        self.uninstall(folder)
        shutil.rmtree(other.parent, ignore_errors=True)

    def test_each_silent_outcome_has_its_code_and_says_it_last(self):
        # (what is arranged, the /D= folder, the exit code, the log's last words)
        too_long = "C:\\" + "t" * (259 - 17 - 1 - payload_room() - 3 - 15 + 1)

        def other_files():
            unix_path("C:\\Outcomes\\Taken\\Vembrio Studio").mkdir(parents=True)
            (unix_path("C:\\Outcomes\\Taken\\Vembrio Studio") / "summer.vembrio").write_text("album")

        def file_in_the_way():
            unix_path("C:\\Outcomes").mkdir(exist_ok=True)
            unix_path("C:\\Outcomes\\A file").write_text("not a folder")

        def application_running():
            self.assertEqual(setup("/S /D=C:\\Outcomes\\Running").wait(), EXIT_INSTALLED)
            return start_lingering_application(self, "C:\\Outcomes\\Running\\Vembrio Studio").release_application

        def full_disk():
            fill_disk(small_disk(self))

        cases = [("nothing", "Albums", EXIT_FOLDER_UNUSABLE, "the folder is not usable"),
                 ("nothing", too_long, EXIT_FOLDER_TOO_LONG, "the folder is too long"),
                 (other_files, "C:\\Outcomes\\Taken", EXIT_FOLDER_NOT_EMPTY, "the folder holds other files"),
                 (application_running, "C:\\Outcomes\\Running", EXIT_PROGRAM_RUNNING,
                  "a program of the folder is running"),
                 (installer.start_another_setup, "C:\\Outcomes\\Second", EXIT_TRY_AGAIN,
                  "another setup or an uninstall is running; try again later"),
                 (full_disk, "S:\\Apps", EXIT_DISK_FULL, "not enough space"),
                 (file_in_the_way, "C:\\Outcomes\\A file\\Below", EXIT_FAILED, "failed")]
        self.addCleanup(shutil.rmtree, unix_path("C:\\Outcomes"), ignore_errors=True)
        for arrange, folder, exit_code, meaning in cases:
            with self.subTest(outcome=meaning):
                undo = arrange() if callable(arrange) else None
                before = snapshot()
                log = bench.RUNS_DIR / "outcome.log"
                # The full drive in French: the log still gives English units.
                french = {"LANG": "fr_FR.UTF-8", "LC_ALL": "fr_FR.UTF-8"} if arrange is full_disk else {}
                self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)} /D={folder}", **(
                    {"environment": french} if french else {})).wait(), exit_code)
                self.assertEqual(read_log(log)[-1], f"Exit code {exit_code}: {meaning}.")
                if french:
                    self.assertRegex("\n".join(read_log(log)),
                                     r"Refused: There is not enough space on drive S: for Vembrio Studio\. "
                                     r"It needs \d+\.\d [KMG]B, and \d+\.\d [KMG]B is available\.")
                self.assertEqual(self.responses[exit_code], {
                    EXIT_FOLDER_UNUSABLE: "invalidParameter", EXIT_FOLDER_TOO_LONG: "invalidParameter",
                    EXIT_FOLDER_NOT_EMPTY: "invalidParameter", EXIT_PROGRAM_RUNNING: "packageInUse",
                    EXIT_TRY_AGAIN: "installInProgress", EXIT_DISK_FULL: "diskFull",
                    EXIT_FAILED: "contactSupport"}[exit_code])
                after = snapshot()
                # Nothing written but the log itself.
                self.assertEqual({name for name in after[0] - before[0] if "outcome.log" not in name}, set())
                self.assertEqual(after[1], before[1])
                if undo:
                    undo()
        self.remove_installation("C:\\Outcomes\\Running\\Vembrio Studio")

    def test_log_that_cannot_be_written_changes_nothing_else(self):
        read_only = unix_path("C:\\Logs\\read-only.log")
        read_only.parent.mkdir(parents=True, exist_ok=True)
        read_only.write_text("kept\n")
        read_only.chmod(stat.S_IRUSR)
        for log in ("C:\\No such folder\\setup.log", "C:\\Logs\\read-only.log"):
            with self.subTest(log=log):
                self.assertEqual(setup(f'/S /LOG="{log}"').wait(), EXIT_INSTALLED)
                self.assert_installed(DEFAULT_FOLDER)
                self.assertFalse(unix_path("C:\\No such folder").exists())
                application = start_lingering_application(self, DEFAULT_FOLDER)
                self.assertEqual(setup(f'/S /LOG="{log}"').wait(), EXIT_PROGRAM_RUNNING)
                application.release_application()
                self.remove_installation(DEFAULT_FOLDER)

    def test_swap_held_by_a_program_in_the_installed_folder_is_file_in_use(self):
        folder = "C:\\Held\\Vembrio Studio"
        self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
        self.addCleanup(shutil.rmtree, unix_path("C:\\Held"), ignore_errors=True)
        pinger = hold_folder(self, folder)
        before = installed_state(folder)
        log = bench.RUNS_DIR / "held.log"
        began = time.monotonic()
        code = setup(f"/S /LOG={bench.windows_path(log)}").wait()
        self.assertEqual(code, EXIT_FILE_IN_USE)
        self.assertEqual(self.responses[code], "fileInUse")
        self.assertGreaterEqual(time.monotonic() - began, 2.5, "the rename was not tried again")
        self.assertEqual(installed_state(folder), before)
        self.assertIn("Failed: Could not move the installed version aside. A file of it is held open by another "
                      "program.", read_log(log))
        bench.kill_process(pinger)
        self.assertEqual(setup("/S").wait(), EXIT_INSTALLED)
        self.remove_installation(folder)

    def test_failed_update_gives_each_users_entry_back_under_its_own_name(self):
        # An older version whose record has no vembrio\: the user's own
        # vembrio\ is kept beside the new version's, as "vembrio (yours)",
        # until the swap fails and it goes back.
        folder = "C:\\Y\\Vembrio Studio"
        root = unix_path(folder)
        self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
        self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
        self.addCleanup(self.remove_installation, folder)
        record = (root / RECORD_NAME).read_text(encoding="utf-8")
        (root / RECORD_NAME).write_text(record.replace("vembrio\n", ""), encoding="utf-8", newline="")
        (root / "vembrio" / "mine.txt").write_bytes(b"the user's")
        pinger = hold_folder(self, folder)
        before = installed_state(folder)

        log = bench.RUNS_DIR / "given-back.log"
        self.assertEqual(setup(f"/S /LOG={bench.windows_path(log)}").wait(), EXIT_FILE_IN_USE)
        self.assertEqual(installed_state(folder), before)
        lines = read_log(log)
        self.assertIn('Kept the user\'s "vembrio" beside the new version\'s, as "vembrio (yours)".', lines)
        self.assertIn(f'Moved the user\'s "vembrio (yours)" back into "{folder}" as "vembrio".', lines)
        self.assertEqual(lines[-2:], ["Refused: Vembrio Studio could not be installed. Nothing was changed.",
                                      f"Exit code {EXIT_FILE_IN_USE}: a file of the installed version is held open."])
        bench.kill_process(pinger)
        self.remove_installation(folder)

    def test_log_inside_the_install_folder_is_the_setups_and_stays(self):
        # (the case, how the folder is before)
        for case in ("an update", "a first install into an empty folder"):
            with self.subTest(case=case):
                folder = "C:\\Logged\\Vembrio Studio"
                root = unix_path(folder)
                self.addCleanup(shutil.rmtree, root.parent, ignore_errors=True)
                self.addCleanup(self.remove_installation, folder)
                if case == "an update":
                    self.assertEqual(setup(f"/S /D={folder}").wait(), EXIT_INSTALLED)
                else:
                    root.mkdir(parents=True)
                log = folder + "\\setup.log"
                self.assertEqual(setup(f'/S /LOG="{log}" /D={folder}').wait(), EXIT_INSTALLED)
                self.assert_installed(folder, extra_files={"setup.log"})
                lines = read_log(unix_path(log))
                self.assertEqual(lines[-1], "Exit code 0: installed.")
                self.assertIn('Moved the setup\'s log "setup.log" into the new version, as "setup.log".', lines)
                self.assertFalse([line for line in lines if "user's \"setup.log\"" in line], lines)
                self.assertEqual(sorted(path.name for path in root.parent.iterdir()), ["Vembrio Studio"])
                self.remove_installation(folder)
                shutil.rmtree(root.parent)

if __name__ == "__main__":
    unittest.main()
