"""Writes the release's manifests for the channels that deliver it, from the
built artifacts, the project's one version and the publisher's metadata:

    make_manifests.py DIST SCRIPT VERSION PUBLISHER HOMEPAGE LICENSE DESCRIPTION RELEASE_URL

DIST     the release's folder (build/dist): the setup and the portable archive
         are read from it, and it gets
           winget/  a winget multi-file manifest (version, installer,
                    defaultLocale) for the setup;
           scoop/vembrio-studio.json  a Scoop manifest for the portable archive;
           SHA256SUMS  every other file of DIST, as sha256sum -c reads it.
SCRIPT   the setup's script, where the exit codes, the product's name and its
         uninstall key are defined once.
RELEASE_URL  the base URL the artifacts will be downloaded from; empty for
         https://not-yet-published.invalid/vembrio-studio/<version>, which
         marks the manifests as not yet published.

The same inputs give the same bytes.
"""

import hashlib
import json
import re
import sys
import urllib.parse
from pathlib import Path

import pefile
import yaml

MANIFEST_VERSION = "1.10.0"
LOCALE = "en-US"
UNPUBLISHED_URL = "https://not-yet-published.invalid/vembrio-studio/{version}"
# What winget tells its user for each of the setup's exit codes, by the
# code's name in the script. A code without a response here fails the build:
# the manifest never falls behind the setup.
WINGET_RESPONSES = {
    "EXIT_CANCELLED": "cancelledByUser",
    "EXIT_FAILED": "contactSupport",
    "EXIT_FILE_IN_USE": "fileInUse",
    "EXIT_DISK_FULL": "diskFull",
    "EXIT_FOLDER_NOT_EMPTY": "invalidParameter",
    "EXIT_FOLDER_UNUSABLE": "invalidParameter",
    "EXIT_FOLDER_TOO_LONG": "invalidParameter",
    "EXIT_NOT_IN_PLACE": "contactSupport",
    "EXIT_NEWER_INSTALLED": "downgrade",
    "EXIT_TRY_AGAIN": "installInProgress",
    "EXIT_PROGRAM_RUNNING": "packageInUse",
}
# The operating systems an application manifest names, oldest first.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "6.0.0.0",   # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "6.1.0.0",   # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "6.2.0.0",   # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "6.3.0.0",   # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10.0.0.0",  # 10 and 11
}
SCOOP_NAME = "vembrio-studio"


def script_defines(script):
    """{name: value} of the script's plain !define lines."""
    return dict(re.findall(r'^!define (\w+) "?([^"\n]*?)"?\s*$', script.read_text(), re.M))


# Codes only /UNINSTALL gives: winget's manifest holds an install's.
UNINSTALL_ONLY = {"EXIT_NOT_INSTALLED"}


def exit_codes(defines):
    """[(name, code)] of every non-zero exit code an install gives, in the
    script's order."""
    codes = [(name, int(value)) for name, value in defines.items()
             if name.startswith("EXIT_") and int(value) != 0 and name not in UNINSTALL_ONLY]
    missing = [name for name, _ in codes if name not in WINGET_RESPONSES]
    if missing:
        raise SystemExit(f"no winget response for the setup's {', '.join(missing)}")
    return codes


def minimum_os_version(program):
    """The oldest Windows the program's own application manifest names."""
    image = pefile.PE(str(program), fast_load=True)
    image.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            data = kind.directory.entries[0].directory.entries[0].data.struct
            manifest = image.get_data(data.OffsetToData, data.Size).decode("utf-8", "replace")
            versions = [SUPPORTED_OS[guid.lower()] for guid in re.findall(r'supportedOS\s+Id="([^"]+)"', manifest)
                        if guid.lower() in SUPPORTED_OS]
            if versions:
                return min(versions, key=lambda version: [int(part) for part in version.split(".")])
    raise SystemExit(f"{program} names no supported Windows in its manifest")


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def url_of(base, name):
    return f"{base.rstrip('/')}/{urllib.parse.quote(name)}"


def write_yaml(path, schema, fields):
    header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{schema}.{MANIFEST_VERSION}.schema.json\n\n"
    path.write_text(header + yaml.safe_dump(fields, sort_keys=False, allow_unicode=True, width=1000), encoding="utf-8")


def winget_manifests(folder, defines, version, publisher, homepage, license_name, description, base, setup):
    product = defines["PRODUCT"]
    identifier = f"{re.sub(r'[^A-Za-z0-9]', '', publisher)}.{re.sub(r'[^A-Za-z0-9]', '', product)}"
    product_code = defines["UNINSTALL_KEY"].rsplit("\\", 1)[1]
    common = {"PackageIdentifier": identifier, "PackageVersion": version}
    folder.mkdir(parents=True, exist_ok=True)
    write_yaml(folder / f"{identifier}.yaml", "version", {
        **common, "DefaultLocale": LOCALE, "ManifestType": "version", "ManifestVersion": MANIFEST_VERSION})
    write_yaml(folder / f"{identifier}.installer.yaml", "installer", {
        **common,
        "MinimumOSVersion": minimum_os_version(setup),
        "InstallerType": "nullsoft",
        "Scope": "user",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "InstallerSwitches": {"Silent": "/S", "SilentWithProgress": "/S", "Log": '/LOG="<LOGPATH>"',
                              "InstallLocation": "/D=<INSTALLPATH>"},
        "UpgradeBehavior": "install",
        "ProductCode": product_code,
        "AppsAndFeaturesEntries": [{"DisplayName": product, "Publisher": publisher, "DisplayVersion": version,
                                    "ProductCode": product_code}],
        "ExpectedReturnCodes": [{"InstallerReturnCode": code, "ReturnResponse": WINGET_RESPONSES[name]}
                                for name, code in exit_codes(defines)],
        "Installers": [{"Architecture": "x64", "InstallerUrl": url_of(base, setup.name),
                        "InstallerSha256": sha256(setup).upper()}],
        "ManifestType": "installer", "ManifestVersion": MANIFEST_VERSION})
    write_yaml(folder / f"{identifier}.locale.{LOCALE}.yaml", "defaultLocale", {
        **common, "PackageLocale": LOCALE, "Publisher": publisher, "PublisherUrl": homepage,
        "PackageName": product, "PackageUrl": homepage, "License": license_name,
        "ShortDescription": description, "ManifestType": "defaultLocale", "ManifestVersion": MANIFEST_VERSION})


def scoop_manifest(folder, defines, version, homepage, license_name, description, base, portable):
    product = defines["PRODUCT"]
    folder.mkdir(parents=True, exist_ok=True)
    # The next version's archive: the version in the base URL and in the name.
    next_url = url_of(base.replace(version, "$version"), portable.name.replace(version, "$version"))
    manifest = {
        "version": version,
        "description": description,
        "homepage": homepage,
        "license": license_name,
        "url": url_of(base, portable.name),
        "hash": sha256(portable),
        "extract_dir": product,
        "shortcuts": [[f"{product}.exe", product]],
        "autoupdate": {"url": next_url.replace("%24version", "$version"), "extract_dir": product},
    }
    (folder / f"{SCOOP_NAME}.json").write_text(json.dumps(manifest, indent=4, ensure_ascii=False) + "\n",
                                               encoding="utf-8")


def checksums(dist):
    """SHA256SUMS of every file below dist but itself, sorted, as sha256sum -c reads it."""
    files = sorted(path for path in dist.rglob("*") if path.is_file() and path.name != "SHA256SUMS")
    lines = [f"{sha256(path)}  {path.relative_to(dist).as_posix()}\n" for path in files]
    (dist / "SHA256SUMS").write_text("".join(lines), encoding="utf-8")


def main(dist, script, version, publisher, homepage, license_name, description, release_url):
    dist, defines = Path(dist), script_defines(Path(script))
    base = release_url or UNPUBLISHED_URL.format(version=version)
    setup = dist / f"{defines['PRODUCT']} Setup.exe"
    portable = dist / f"{defines['PRODUCT']}-{version}-portable.zip"
    winget_manifests(dist / "winget", defines, version, publisher, homepage, license_name, description, base, setup)
    scoop_manifest(dist / "scoop", defines, version, homepage, license_name, description, base, portable)
    checksums(dist)


if __name__ == "__main__":
    main(*sys.argv[1:])
