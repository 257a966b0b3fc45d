"""What a packager does with the two programs: builds them again, installs
them and signs them."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

import pefile
import yaml

import bench

PROGRAMS = (bench.LAUNCHER, bench.UNINSTALLER)
PORTABLE = bench.DIST_DIR / f"Vembrio Studio-{bench.VERSION}-portable.zip"
# What a packager ships: the two programs, and the installer and the
# portable archive made of them.
SHIPPED = PROGRAMS + (bench.SETUP, PORTABLE)
WINGET = bench.DIST_DIR / "winget"
WINGET_ID = "VembrioStudio.VembrioStudio"
SCOOP = bench.DIST_DIR / "scoop" / "vembrio-studio.json"
# The manifests, written from the artifacts at the end of the build.
MANIFESTS = (WINGET / f"{WINGET_ID}.yaml", WINGET / f"{WINGET_ID}.installer.yaml",
             WINGET / f"{WINGET_ID}.locale.en-US.yaml", SCOOP, bench.DIST_DIR / "SHA256SUMS")
UNPUBLISHED = f"https://not-yet-published.invalid/vembrio-studio/{bench.VERSION}"
# What the setup writes under its uninstall key, as the installer's tests
# read it back.
KEY_NAME = "VembrioStudio"
PAYLOAD = bench.STANDIN_PAYLOAD
PASSWORD = "not a real secret: 'quoted' & $spaced"


def run(*command, **kwargs):
    return subprocess.run([str(part) for part in command], check=True, capture_output=True, text=True, **kwargs)


def make_certificate(folder, password):
    """A throwaway self-signed code-signing certificate: (PKCS#12 file, PEM certificate)."""
    key, certificate, bundle = folder / "key.pem", folder / "certificate.pem", folder / "certificate.p12"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key,
        "-out", certificate, "-subj", "/CN=Vembrio Studio test signing", "-addext", "extendedKeyUsage=codeSigning")
    run("openssl", "pkcs12", "-export", "-inkey", key, "-in", certificate, "-out", bundle,
        "-passout", "env:CERTIFICATE_PASSWORD", env={**os.environ, "CERTIFICATE_PASSWORD": password})
    return bundle, certificate


def copy_sources(folder):
    """What a clean clone holds: the files git knows of (committed, changed
    or new and not ignored), never a build's."""
    if not (bench.SOURCE_DIR / ".git").exists() or shutil.which("git") is None:
        shutil.copytree(bench.SOURCE_DIR, folder, ignore=shutil.ignore_patterns("build", ".git", "__pycache__"))
        return
    listed = run("git", "ls-files", "-z", "--cached", "--others", "--exclude-standard", cwd=bench.SOURCE_DIR).stdout
    for name in filter(None, listed.split("\0")):
        source = bench.SOURCE_DIR / name
        if source.is_file():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, folder / name)


class Release(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp())
        cls.source = cls.folder / "source"
        copy_sources(cls.source)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def build(self, name, *options, environment=None):
        """Builds the two programs from the copied sources; returns the build folder."""
        build = self.folder / name
        run("cmake", "-S", self.source, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + str(
            self.source / "cmake" / "mingw-w64-x86_64.cmake"), "-DVEMBRIO_BUILD_TESTS=OFF",
            f"-DVEMBRIO_PAYLOAD_DIR={PAYLOAD}", *options)
        run("cmake", "--build", build, "-j2", env={**os.environ, **(environment or {})})
        return build

    def test_same_sources_in_another_folder_give_the_same_bytes(self):
        dist = self.build("unsigned") / "dist"
        for program in SHIPPED + MANIFESTS:
            with self.subTest(program=program.name):
                self.assertEqual((dist / program.relative_to(bench.DIST_DIR)).read_bytes(), program.read_bytes())

    def test_ninja_gives_the_same_bytes_as_the_makefiles(self):
        dist = self.build("ninja", "-G", "Ninja") / "dist"
        for program in SHIPPED + MANIFESTS:
            with self.subTest(program=program.name):
                self.assertEqual((dist / program.relative_to(bench.DIST_DIR)).read_bytes(), program.read_bytes())

    def test_programs_alone_build_without_a_payload(self):
        # A packager's first build: no tests, no payload. The two programs,
        # the same bytes; the rest of the release left out, said once, and
        # each part asked for by name fails saying what it needs.
        build = self.folder / "programs alone"
        configured = run("cmake", "-S", self.source, "-B", build, "-DCMAKE_TOOLCHAIN_FILE=" + str(
            self.source / "cmake" / "mingw-w64-x86_64.cmake"), "-DVEMBRIO_BUILD_TESTS=OFF")
        self.assertEqual(configured.stderr.count(
            "No payload is given: the installer, the portable archive and the manifests are left out, and only "
            "the two programs are built. They need a payload: -DVEMBRIO_PAYLOAD_DIR=DIR (a folder holding runtime\\ "
            "and vembrio\\), or -DVEMBRIO_PYTHON_EMBED=ZIP with -DVEMBRIO_APP_DIR=DIR (and -DVEMBRIO_WHEELS_DIR=DIR) "
            "to make one."), 1, configured.stderr)
        run("cmake", "--build", build, "-j2")
        self.assertEqual(sorted(path.name for path in (build / "dist").iterdir()), sorted(p.name for p in PROGRAMS))
        for program in PROGRAMS:
            self.assertEqual((build / "dist" / program.name).read_bytes(), program.read_bytes(), program.name)
        needs = {"installer": "The installer needs", "portable": "The portable archive needs",
                 "manifests": "The manifests need the installer and the portable archive"}
        for target, message in needs.items():
            with self.subTest(target=target):
                result = subprocess.run(["cmake", "--build", str(build), "--target", target], capture_output=True,
                                        text=True)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stdout)

    def configure(self, name, *options):
        return subprocess.run(["cmake", "-S", str(self.source), "-B", str(self.folder / name),
                               "-DCMAKE_TOOLCHAIN_FILE=" + str(self.source / "cmake" / "mingw-w64-x86_64.cmake"),
                               "-DVEMBRIO_BUILD_TESTS=OFF", *options], capture_output=True, text=True)

    def test_payload_made_from_the_embeddable_package_gives_the_same_release(self):
        # The tests' stand-in payload is made from these inputs: a packager's
        # build from them, in another folder, gives the same bytes.
        inputs = bench.BUILD_DIR / "standin-inputs"
        application = self.source / "tests" / "standins" / "payload" / "vembrio"
        configured = self.configure("made", f"-DVEMBRIO_PYTHON_EMBED={inputs / 'python-3.13.0-embed-amd64.zip'}",
                                    f"-DVEMBRIO_APP_DIR={application}", f"-DVEMBRIO_WHEELS_DIR={inputs / 'wheels'}")
        self.assertEqual(configured.returncode, 0, configured.stderr)
        run("cmake", "--build", self.folder / "made", "-j2")
        for program in SHIPPED + MANIFESTS:
            with self.subTest(program=program.name):
                self.assertEqual((self.folder / "made" / "dist" / program.relative_to(bench.DIST_DIR)).read_bytes(),
                                 program.read_bytes())

    def test_payload_given_twice_or_that_cannot_start_is_refused_at_configure_time(self):
        inputs = bench.BUILD_DIR / "standin-inputs"
        embeddable = inputs / "python-3.13.0-embed-amd64.zip"
        application = self.source / "tests" / "standins" / "payload" / "vembrio"
        no_main = self.folder / "no-main"
        no_main.mkdir()
        (no_main / "__init__.py").write_text("")
        device_name = self.folder / "device name"
        shutil.copytree(application, device_name)
        (device_name / "CON.py").write_text("")
        changed = self.folder / "changed wheels"
        changed.mkdir()
        with zipfile.ZipFile(inputs / "wheels" / "albumkit-1.0-py3-none-any.whl") as original, \
                zipfile.ZipFile(changed / "albumkit-1.0-py3-none-any.whl", "w") as copy:
            for info in original.infolist():
                copy.writestr(info, b"NAME = 'changed!'\n" if info.filename == "albumkit/__init__.py" else
                              original.read(info.filename))
        cases = [("both", [f"-DVEMBRIO_PAYLOAD_DIR={PAYLOAD}", f"-DVEMBRIO_PYTHON_EMBED={embeddable}",
                           f"-DVEMBRIO_APP_DIR={application}"],
                  "Give either -DVEMBRIO_PAYLOAD_DIR (a ready payload) or -DVEMBRIO_PYTHON_EMBED with "
                  "-DVEMBRIO_APP_DIR (a payload to make), not both."),
                 ("no application", [f"-DVEMBRIO_PYTHON_EMBED={embeddable}"],
                  "A payload to make needs both -DVEMBRIO_PYTHON_EMBED=ZIP and -DVEMBRIO_APP_DIR=DIR."),
                 ("cannot start", [f"-DVEMBRIO_PYTHON_EMBED={embeddable}", f"-DVEMBRIO_APP_DIR={no_main}"],
                  f"The payload cannot be made: {no_main}: no __main__.py: not a package that runs with -m vembrio"),
                 ("a device's name", [f"-DVEMBRIO_PYTHON_EMBED={embeddable}", f"-DVEMBRIO_APP_DIR={device_name}"],
                  f"The payload cannot be made: {device_name}: its vembrio/CON.py: CON.py is a device's name on "
                  "Windows"),
                 ("a file its RECORD does not match", [f"-DVEMBRIO_PYTHON_EMBED={embeddable}",
                                                       f"-DVEMBRIO_APP_DIR={application}",
                                                       f"-DVEMBRIO_WHEELS_DIR={changed}"],
                  f"The payload cannot be made: {changed / 'albumkit-1.0-py3-none-any.whl'}: its albumkit/__init__.py "
                  "does not have the sha256 hash its RECORD gives"),
                 ("a semicolon in a setting", [f"-DVEMBRIO_PYTHON_EMBED={embeddable}", f"-DVEMBRIO_APP_DIR={application};x"],
                  "The payload cannot be made: -DVEMBRIO_APP_DIR holds a ;, which CMake takes apart as a list: give a "
                  "path without one.")]
        for case, options, message in cases:
            with self.subTest(case=case):
                configured = self.configure(f"refused {case}", *options)
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(message, configured.stderr.splitlines())
                self.assertFalse((self.folder / f"refused {case}" / "dist").exists())

    def test_payload_is_made_anew_after_any_change_to_its_inputs_with_either_generator(self):
        inputs = bench.BUILD_DIR / "standin-inputs"
        for generator in ("Unix Makefiles", "Ninja"):
            with self.subTest(generator=generator):
                # Brackets in the path and a ; in a name, which a pattern or a list would take apart.
                given = self.folder / f"given [1] to {generator}"
                shutil.copytree(self.source / "tests" / "standins" / "payload" / "vembrio", given / "vembrio")
                shutil.copytree(inputs / "wheels", given / "wheels")
                (given / "vembrio" / "old.py").write_text("")
                (given / "vembrio" / "ui").mkdir()
                (given / "vembrio" / "ui" / "named.py").write_text("")
                (given / "vembrio" / "a;b.py").write_text("")
                build = self.folder / f"changed with {generator}"
                configured = self.configure(build.name, "-G", generator,
                                            f"-DVEMBRIO_PYTHON_EMBED={inputs / 'python-3.13.0-embed-amd64.zip'}",
                                            f"-DVEMBRIO_APP_DIR={given / 'vembrio'}",
                                            f"-DVEMBRIO_WHEELS_DIR={given / 'wheels'}")
                self.assertEqual(configured.returncode, 0, configured.stderr)
                payload = build / "payload"

                def made():
                    run("cmake", "--build", build, "--target", "assembled_payload")
                    return sorted(path.relative_to(payload).as_posix() for path in payload.rglob("*.py"))

                self.assertIn("vembrio/old.py", made())
                self.assertIn("vembrio/a;b.py", made())
                (given / "vembrio" / "old.py").unlink()
                self.assertNotIn("vembrio/old.py", made())
                (given / "vembrio" / "ui" / "named.py").rename(given / "vembrio" / "ui" / "renamed.py")
                self.assertEqual([path for path in made() if path.startswith("vembrio/ui/")],
                                 ["vembrio/ui/renamed.py"])
                added = given / "vembrio" / "added.py"
                added.write_text("")
                os.utime(added, (946684800, 946684800))  # 2000, older than every payload
                self.assertIn("vembrio/added.py", made())
                # A file rewritten with an older time, as cp -p and rsync -a do.
                (given / "vembrio" / "a;b.py").write_text("changed")
                os.utime(given / "vembrio" / "a;b.py", (946684800, 946684800))
                made()
                self.assertEqual((payload / "vembrio" / "a;b.py").read_text(), "changed")
                # A wheel replaced by another of its name, with an older time.
                albumkit = given / "wheels" / "albumkit-1.0-py3-none-any.whl"
                with zipfile.ZipFile(albumkit, "a") as archive:
                    archive.comment = b"built again"
                os.utime(albumkit, (946684800, 946684800))
                self.assertIn("Assembling the payload",
                              run("cmake", "--build", build, "--target", "assembled_payload").stdout)
                (given / "wheels" / "pixelcore-2.0-cp313-cp313-win_amd64.whl").unlink()
                self.assertEqual([path for path in made() if "pixelcore" in path], [])
                # A touched source and a new configure leave the payload and
                # the archive holding the payload alone.
                (given / "vembrio" / "__init__.py").touch()
                run("cmake", build)
                run("cmake", "--build", build, "--target", "portable")
                self.assertEqual(sorted(path.name for path in payload.iterdir()), ["runtime", "vembrio"])
                with zipfile.ZipFile(build / "dist" / PORTABLE.name) as archive:
                    tops = {name.split("/")[1] for name in archive.namelist() if name.count("/") >= 1 and
                            name.split("/")[1]}
                self.assertEqual(tops, {"Vembrio Studio.exe", "runtime", "vembrio"})

    def test_manifests_name_the_artifacts_the_version_and_the_setups_codes(self):
        def sha256(path):
            return hashlib.sha256(path.read_bytes()).hexdigest()

        version, installer, locale = (yaml.safe_load(path.read_text()) for path in MANIFESTS[:3])
        for manifest in (version, installer, locale):
            self.assertEqual((manifest["PackageIdentifier"], manifest["PackageVersion"], manifest["ManifestVersion"]),
                             (WINGET_ID, bench.VERSION, "1.10.0"))
        [setup] = installer["Installers"]
        self.assertEqual(setup["InstallerSha256"], sha256(bench.SETUP).upper())
        self.assertEqual(setup["InstallerUrl"], f"{UNPUBLISHED}/Vembrio%20Studio%20Setup.exe")
        self.assertEqual(installer["ProductCode"], KEY_NAME)
        self.assertEqual(installer["AppsAndFeaturesEntries"], [
            {"DisplayName": "Vembrio Studio", "Publisher": "Vembrio Studio", "DisplayVersion": bench.VERSION,
             "ProductCode": KEY_NAME}])
        self.assertEqual(installer["MinimumOSVersion"], "10.0.0.0")
        # Every non-zero code the script defines, with the response the
        # packager's guide gives it.
        script = (bench.SOURCE_DIR / "installer" / "vembrio-studio.nsi").read_text()
        # (1605 is the managed uninstall's alone.)
        defined = {int(code) for code in re.findall(r"^!define EXIT_\w+ (\d+)", script, re.M)} - {0, 1605}
        self.assertEqual({entry["InstallerReturnCode"]: entry["ReturnResponse"]
                          for entry in installer["ExpectedReturnCodes"]},
                         {1: "cancelledByUser", 2: "contactSupport", 32: "fileInUse", 112: "diskFull",
                          145: "invalidParameter", 161: "invalidParameter", 206: "invalidParameter", 1603: "contactSupport",
                          1618: "installInProgress", 1638: "downgrade", 15618: "packageInUse"})
        self.assertEqual(defined, {entry["InstallerReturnCode"] for entry in installer["ExpectedReturnCodes"]})
        self.assertEqual(locale["ManifestType"], "defaultLocale")

        scoop = json.loads(SCOOP.read_text())
        self.assertEqual((scoop["version"], scoop["hash"], scoop["url"], scoop["extract_dir"]),
                         (bench.VERSION, sha256(PORTABLE), f"{UNPUBLISHED}/Vembrio%20Studio-{bench.VERSION}-portable.zip",
                          "Vembrio Studio"))
        self.assertEqual(scoop["autoupdate"]["url"], "https://not-yet-published.invalid/vembrio-studio/$version/"
                                                     "Vembrio%20Studio-$version-portable.zip")
        with zipfile.ZipFile(PORTABLE) as archive:
            self.assertIn(f"{scoop['extract_dir']}/{scoop['shortcuts'][0][0]}", archive.namelist())

        checked = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=bench.DIST_DIR, capture_output=True,
                                 text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        listed = sorted(line.split("  ", 1)[1] for line in (bench.DIST_DIR / "SHA256SUMS").read_text().splitlines())
        self.assertEqual(listed, sorted(path.relative_to(bench.DIST_DIR).as_posix() for path in
                                        bench.DIST_DIR.rglob("*") if path.is_file() and path.name != "SHA256SUMS"))

    def test_release_url_and_publisher_reach_the_manifests(self):
        build = self.build("published", "-DVEMBRIO_RELEASE_URL=https://downloads.vembrio.example/releases/v"
                           + bench.VERSION, "-DVEMBRIO_PUBLISHER=Vembrio Makers")
        installer = yaml.safe_load((build / "dist" / "winget" / "VembrioMakers.VembrioStudio.installer.yaml").read_text())
        self.assertEqual(installer["Installers"][0]["InstallerUrl"],
                         f"https://downloads.vembrio.example/releases/v{bench.VERSION}/Vembrio%20Studio%20Setup.exe")
        self.assertEqual(installer["AppsAndFeaturesEntries"][0]["Publisher"], "Vembrio Makers")
        scoop = json.loads((build / "dist" / "scoop" / "vembrio-studio.json").read_text())
        self.assertEqual(scoop["autoupdate"]["url"],
                         "https://downloads.vembrio.example/releases/v$version/Vembrio%20Studio-$version-portable.zip")
        # Configured again with the first publisher, dist/ holds that
        # release alone, and what no build made stays: a file of the user's,
        # and one of a name a configuration never built would have made.
        (build / "dist" / "notes.txt").write_text("mine")
        run("cmake", build, "-DVEMBRIO_PUBLISHER=Acme")
        (build / "dist" / "winget" / "Acme.VembrioStudio.yaml").write_text("mine")
        run("cmake", build, "-DVEMBRIO_RELEASE_URL=", "-DVEMBRIO_PUBLISHER=Vembrio Studio")
        run("cmake", "--build", build, "-j2")
        self.assertEqual(sorted(path.relative_to(build / "dist").as_posix() for path in (build / "dist").rglob("*")
                                if path.is_file()),
                         sorted(["notes.txt", "winget/Acme.VembrioStudio.yaml"] + [
                             path.relative_to(bench.DIST_DIR).as_posix() for path in bench.DIST_DIR.rglob("*")
                             if path.is_file()]))
        for manifest in MANIFESTS[:4]:
            self.assertEqual((build / "dist" / manifest.relative_to(bench.DIST_DIR)).read_bytes(),
                             manifest.read_bytes())

    def test_the_packagers_version_reaches_every_place_it_shows(self):
        dist = self.build("versioned", "-DVEMBRIO_VERSION=3.1.4") / "dist"
        for program in PROGRAMS + (bench.SETUP,):
            with self.subTest(program=program.name):
                image = pefile.PE(str(dist / program.name))
                fixed = image.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS,
                                  fixed.ProductVersionLS), (3 << 16 | 1, 4 << 16, 3 << 16 | 1, 4 << 16))
                strings = dict(image.FileInfo[0][0].StringTable[0].entries.items())
                self.assertEqual((strings[b"FileVersion"], strings[b"ProductVersion"]), (b"3.1.4", b"3.1.4"))
                if program != bench.SETUP:
                    self.assertIn(b'<assemblyIdentity type="win32" name="Vembrio.Studio" version="3.1.4.0"/>',
                                  (dist / program.name).read_bytes())
        self.assertTrue((dist / "Vembrio Studio-3.1.4-portable.zip").is_file())
        self.assertFalse((dist / PORTABLE.name).exists())
        version, installer, locale = (yaml.safe_load((dist / path.relative_to(bench.DIST_DIR)).read_text())
                                      for path in MANIFESTS[:3])
        self.assertEqual({manifest["PackageVersion"] for manifest in (version, installer, locale)}, {"3.1.4"})
        self.assertEqual(installer["AppsAndFeaturesEntries"][0]["DisplayVersion"], "3.1.4")
        self.assertTrue(installer["Installers"][0]["InstallerUrl"].startswith(
            "https://not-yet-published.invalid/vembrio-studio/3.1.4/"))
        scoop = json.loads((dist / SCOOP.relative_to(bench.DIST_DIR)).read_text())
        self.assertEqual((scoop["version"], scoop["url"]), ("3.1.4", "https://not-yet-published.invalid/vembrio-studio/"
                                                           "3.1.4/Vembrio%20Studio-3.1.4-portable.zip"))

    def test_a_version_windows_cannot_hold_is_refused_at_configure_time(self):
        not_numbers = ("VEMBRIO_VERSION \"{}\" is not a version: give one to four numbers separated by dots, each "
                       "at most 65535, such as 1.2.3.")
        too_large = "VEMBRIO_VERSION \"{}\" is not a version: each of its numbers must be at most 65535, as Windows holds them."
        leading_zeros = ("VEMBRIO_VERSION \"{}\" is not a version: its numbers are written without leading zeros, "
                         "such as 1.2 rather than 01.2.")
        cases = [("", not_numbers), ("1.2.3.4.5", not_numbers), ("1..2", not_numbers), ("v1.2", not_numbers),
                 ("1.2.0-beta", not_numbers), ("1,2", not_numbers), ("1.65536", too_large),
                 ("0.1000000", too_large), ("01.2", leading_zeros), ("1.00", leading_zeros),
                 ("0000000000000000001", leading_zeros)]
        for number, (version, message) in enumerate(cases):
            with self.subTest(version=version):
                configured = self.configure(f"refused version {number}", f"-DVEMBRIO_VERSION={version}")
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(message.format(version), " ".join(configured.stderr.split()))
                self.assertFalse((self.folder / f"refused version {number}" / "dist").exists())

    def test_install_puts_both_programs_at_the_root(self):
        prefix = self.folder / "installed"
        run("cmake", "--install", bench.BUILD_DIR, "--prefix", prefix)
        self.assertEqual(sorted(path.name for path in prefix.rglob("*")), sorted(p.name for p in PROGRAMS))
        for program in PROGRAMS:
            with self.subTest(program=program.name):
                self.assertEqual((prefix / program.name).read_bytes(), program.read_bytes())

    def test_signed_build_is_the_unsigned_one_and_a_valid_signature(self):
        bundle, certificate = make_certificate(self.folder, PASSWORD)
        build = self.build("signed", f"-DVEMBRIO_SIGNING_CERTIFICATE={bundle}",
                           environment={"VEMBRIO_SIGNING_PASSWORD": PASSWORD})
        with zipfile.ZipFile(build / "dist" / PORTABLE.name) as archive:
            portable_launcher = self.folder / "portable launcher.exe"
            portable_launcher.write_bytes(archive.read("Vembrio Studio/Vembrio Studio.exe"))
        self.assertEqual(portable_launcher.read_bytes(), (build / "dist" / bench.LAUNCHER.name).read_bytes())
        for program in PROGRAMS + (bench.SETUP,):
            with self.subTest(program=program.name):
                signed = build / "dist" / program.name
                verified = run("osslsigncode", "verify", "-CAfile", certificate, "-in", signed).stdout
                self.assertIn("Signature verification: ok", verified)
                self.assertNotEqual(signed.read_bytes(), program.read_bytes())
                if program == bench.SETUP:
                    # It holds the signed programs, so it differs from the
                    # unsigned one inside too; test_installer runs it.
                    continue
                stripped = self.folder / f"stripped {program.name}"
                run("osslsigncode", "remove-signature", "-in", signed, "-out", stripped)
                self.assertEqual(stripped.read_bytes(), program.read_bytes())
        # The manifests' hashes are the signed files'.
        checked = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=build / "dist", capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn(hashlib.sha256((build / "dist" / bench.SETUP.name).read_bytes()).hexdigest().upper(),
                      (build / "dist" / "winget" / f"{WINGET_ID}.installer.yaml").read_text())
        # The installer's plugin, unpacked and loaded by it, is signed too.
        plugin = build / "installer" / "plugin" / "amd64-unicode" / "VembrioSetup.dll"
        self.assertIn("Signature verification: ok",
                      run("osslsigncode", "verify", "-CAfile", certificate, "-in", plugin).stdout)
        # The password is given at build time only and is written nowhere.
        written = [path for path in build.rglob("*") if path.is_file() and PASSWORD.encode() in path.read_bytes()]
        self.assertEqual(written, [])

    def test_a_certificate_without_password_signs_with_no_password_set(self):
        bundle, certificate = make_certificate(self.folder, "")
        program = self.folder / "unprotected.exe"
        shutil.copy(bench.LAUNCHER, program)
        environment = {name: value for name, value in os.environ.items() if name != "VEMBRIO_SIGNING_PASSWORD"}
        run(bench.SOURCE_DIR / "cmake" / "sign-program", bundle, "", program, env=environment)
        self.assertIn("Signature verification: ok",
                      run("osslsigncode", "verify", "-CAfile", certificate, "-in", program).stdout)

    def test_a_signing_failure_fails_and_leaves_the_program_unsigned(self):
        bundle, _ = make_certificate(self.folder, PASSWORD)
        cases = {"wrong password": ("wrong", ""),
                 "time-stamp server not reached": (PASSWORD, "http://127.0.0.1:9/")}
        for case, (password, timestamp_url) in cases.items():
            with self.subTest(case=case):
                program = self.folder / "program.exe"
                shutil.copy(bench.LAUNCHER, program)
                result = subprocess.run([str(bench.SOURCE_DIR / "cmake" / "sign-program"), str(bundle),
                                         timestamp_url, str(program)], capture_output=True, text=True,
                                        env={**os.environ, "VEMBRIO_SIGNING_PASSWORD": password})
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"Signing {program} failed:", result.stderr)
                self.assertEqual(program.read_bytes(), bench.LAUNCHER.read_bytes())
                self.assertEqual(sorted(path.name for path in self.folder.glob("program.exe*")), ["program.exe"])


if __name__ == "__main__":
    unittest.main()
