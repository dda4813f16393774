#!/usr/bin/env python3
"""Makes the Windows packages of a Windows build: a zip to unpack by hand and an NSIS installer.

    make-packages.py <build>/packaging/windows-packages.json <output folder>

Both hold what `cmake --install` puts in place (the plug-ins, the Standalone app, tarnwell.exe and
the factory presets), plus the licences; the zip also a text on where each part goes. The file
times are the last commit's (or SOURCE_DATE_EPOCH's), so that the same sources make the same zip.
cmake/WindowsPackages.cmake writes the configuration and runs this.
"""

import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent

# Where each folder of the package goes on Windows, as the installer names it. The top folder (the
# app, tarnwell.exe and the licences) goes into the folder the user picks, Program Files\<company>\
# <product> unless told otherwise; the text on where things go is for the zip only.
INSTALLER_DESTINATIONS = {
    "VST3": r"$COMMONFILES64\VST3",
    "CLAP": r"$COMMONFILES64\CLAP",
    "VST3 Presets": r"$APPDATA\VST3 Presets",  # ProgramData: the installer works for every user
    "": r"$INSTDIR",
}
ZIP_ONLY = {"README.txt"}


def fail(message):
    sys.exit(f"make-packages.py: {message}")


def source_date(source):
    if "SOURCE_DATE_EPOCH" in os.environ:
        return int(os.environ["SOURCE_DATE_EPOCH"])
    try:
        return int(subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
                                  capture_output=True, text=True).stdout)
    except (subprocess.CalledProcessError, ValueError, FileNotFoundError):
        return int(datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc).timestamp())


def windows_text(text):
    """The text with Windows line endings, as Notepad and every other Windows editor want them."""
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def install(config, prefix):
    for component in ("plugins", "tools"):
        result = subprocess.run(["cmake", "--install", config["build"], "--prefix", str(prefix),
                                 "--component", component], capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"cmake --install failed:\n{result.stdout}{result.stderr}")


def arrange(config, installed, tree):
    """Moves the installed files into the package's folders; anything the install rules put
    elsewhere is an error, so that nothing is left out unnoticed."""
    folders = config["folders"]
    placement = [
        (folders["vst3"], "VST3"),
        (folders["clap"], "CLAP"),
        (folders["vst3-presets"], "VST3 Presets"),
        (folders["programs"], ""),
    ]
    for folder, target in placement:
        source = installed / folder
        if source.is_dir():
            shutil.copytree(source, tree / target, dirs_exist_ok=True)
            shutil.rmtree(source)

    left = [str(path.relative_to(installed)) for path in installed.rglob("*") if path.is_file()]
    if left:
        fail("installed outside the package's folders: " + ", ".join(sorted(left)))

    expected = ["VST3", "VST3 Presets"] + (["CLAP"] if config["clap"] else [])
    for folder in expected:
        if not (tree / folder).is_dir():
            fail(f"nothing was installed into {folder}")


def write_texts(config, tree):
    source = Path(config["source"])
    codecs = Path(config["codecs"])
    licences = tree / "Licences"
    licences.mkdir()

    # The where-it-goes text; lines marked for the CLAP only where the package has one.
    lines = []
    for line in (HERE / "README.txt.in").read_text(encoding="utf-8").splitlines():
        if line.startswith("?clap"):
            if not config["clap"]:
                continue
            # The marker and the one space after it; the line's own indentation stays.
            line = line[len("?clap "):]
        lines.append(line)
    readme = "\n".join(lines) + "\n"
    for key in ("product", "company", "version", "website", "package"):
        readme = readme.replace(f"@{key.upper()}@", config[key])
    (tree / "README.txt").write_bytes(windows_text(readme))

    (tree / "LICENSE.txt").write_bytes(windows_text((source / "LICENSE").read_text(encoding="utf-8")))

    # The Linux package's record of the framework's and the CLAP's licences, with its remark on the
    # codecs (Debian's shared libraries there) made true for Windows.
    copyright_text = (source / "packaging/linux/copyright").read_text(encoding="utf-8")
    windows_comment = (HERE / "copyright-comment.txt").read_text(encoding="utf-8").rstrip("\n")
    first, rest = copyright_text.split("\n\n", 1)
    first, replaced = re.subn(r"^Comment:\n(?: [^\n]*\n?)+", windows_comment + "\n", first + "\n", flags=re.M)
    copyright_text = first + "\n" + rest
    if replaced != 1:
        fail("packaging/linux/copyright has no Comment field in its first paragraph to replace")
    (licences / "copyright.txt").write_bytes(windows_text(copyright_text))

    # The codecs' own licences, from the source packages they were built from.
    versions = {}
    for line in (codecs / "prefix/versions").read_text().splitlines():
        package, version = line.split()
        versions[package] = version
    codec_licences = [
        ("libogg", "COPYING", "Ogg.txt"),
        ("libvorbis", "COPYING", "Vorbis.txt"),
        ("flac", "COPYING.Xiph", "FLAC.txt"),
        ("libpng1.6", "LICENSE", "libpng.txt"),
        ("libjpeg-turbo", "LICENSE.md", "libjpeg-turbo.txt"),
        ("libjpeg-turbo", "README.ijg", "libjpeg-turbo (IJG).txt"),
    ]
    for package, name, target in codec_licences:
        if package not in versions:
            fail(f"{codecs}/prefix/versions names no {package}")
        upstream = re.sub(r"^\d+:", "", versions[package]).rsplit("-", 1)[0]
        path = codecs / "src" / f"{package}-{upstream}" / name
        if not path.is_file():
            fail(f"no licence at {path}: scripts/build-windows-codecs.sh keeps the sources there")
        (licences / target).write_bytes(windows_text(path.read_text(encoding="utf-8", errors="replace")))

    # zlib and the MinGW-w64 run-time libraries (the C run-time's start-up code and winpthreads),
    # as Debian's MinGW packages describe them.
    for package, target in (("libz-mingw-w64", "zlib.txt"), ("mingw-w64-common", "MinGW-w64.txt")):
        path = Path("/usr/share/doc") / package / "copyright"
        if not path.is_file():
            fail(f"no {path}: scripts/setup.sh --windows installs it")
        (licences / target).write_bytes(windows_text(path.read_text(encoding="utf-8")))

    third_party = (HERE / "THIRD-PARTY.txt").read_text(encoding="utf-8")
    third_party += "\nBuilt from Debian's source packages:\n" + "".join(
        f"  {package} {version}\n" for package, version in versions.items())
    (licences / "THIRD-PARTY.txt").write_bytes(windows_text(third_party))


def strip(config, tree, epoch):
    """Strips the symbols and debugging sections from the binaries, as the Linux package does; the
    time that strip writes into each is the package's."""
    for path in files_of(tree):
        if path.suffix in (".exe", ".vst3", ".clap"):
            subprocess.run([config["strip"], "--strip-all", str(path)], check=True,
                           env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch)})


def files_of(tree):
    """The files below the folder, in the order of their names as strings (as `sort` in the C
    locale has them), the zip's order."""
    return sorted((path for path in tree.rglob("*") if path.is_file()), key=lambda path: str(path))


def write_zip(tree, zip_path, epoch):
    # Times in a zip are local times without a zone: the commit's time in UTC, the same everywhere.
    date_time = datetime.datetime.fromtimestamp(max(epoch, 315532800), datetime.timezone.utc).timetuple()[:6]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for path in files_of(tree):
            info = zipfile.ZipInfo(str(path.relative_to(tree.parent)), date_time)
            info.create_system = 0  # made for Windows: no Unix owner or permissions
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, as Windows' own zip folders write
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, path.read_bytes(), compresslevel=9)


def nsis_path(path):
    return str(path).replace("/", "\\")


def write_installer(config, tree, output, epoch):
    """The NSIS lists of what to install and what to remove, then makensis."""
    install_lines = []
    uninstall_lines = []
    size = 0
    for top, destination in INSTALLER_DESTINATIONS.items():
        root = tree / top
        if not root.is_dir():
            continue
        folders = set()
        for path in files_of(root):
            relative = path.relative_to(root)
            if top == "" and (relative.parts[0] in INSTALLER_DESTINATIONS or str(relative) in ZIP_ONLY):
                continue
            size += path.stat().st_size
            folder = destination + "".join("\\" + part for part in relative.parts[:-1])
            install_lines += [f'SetOutPath "{folder}"', f'File "{path}"']
            uninstall_lines.append(f'Delete "{destination}\\{nsis_path(relative)}"')
            for depth in range(1, len(relative.parts)):
                folders.add(relative.parts[:depth])
        # Folders deepest first, each only if it is empty, then the destination itself: a folder
        # that other software put files into stays.
        for folder in sorted(folders, key=len, reverse=True):
            uninstall_lines.append(f'RMDir "{destination}\\{nsis_path(Path(*folder))}"')
        if top != "":
            uninstall_lines.append(f'RMDir "{destination}"')

    lists = output / "installer-files.nsh"
    lists.write_text("; Written by packaging/windows/make-packages.py.\n"
                     "!macro TARNWELL_INSTALL_FILES\n" + "".join(f"    {line}\n" for line in install_lines)
                     + "!macroend\n!macro TARNWELL_UNINSTALL_FILES\n"
                     + "".join(f"    {line}\n" for line in uninstall_lines) + "!macroend\n", encoding="utf-8")

    installer = output / f"{package_name(config)}-setup.exe"
    defines = {
        "PRODUCT": config["product"],
        "COMPANY": config["company"],
        "VERSION": config["version"],
        "WEBSITE": config["website"],
        "APP_EXE": f"{config['product']}.exe",
        "LICENSE_FILE": str(tree / "LICENSE.txt"),
        "FILE_LISTS": str(lists),
        "SIZE_KB": str((size + 1023) // 1024),
        "OUTFILE": str(installer),
    }
    command = [config["makensis"], "-V2", "-INPUTCHARSET", "UTF8"]
    command += [f"-D{key}={value}" for key, value in defines.items()]
    command.append(str(HERE / "installer.nsi"))
    result = subprocess.run(command, capture_output=True, text=True,
                            env={**os.environ, "SOURCE_DATE_EPOCH": str(epoch), "LC_ALL": "C.UTF-8"})
    if result.returncode != 0:
        fail(f"makensis failed:\n{result.stdout}{result.stderr}")
    return installer


def package_name(config):
    return f"{config['package']}-{config['version']}-windows-x64"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-packages.py <build>/packaging/windows-packages.json <output folder>")
    config = json.loads(Path(sys.argv[1]).read_text(encoding="utf-8"))
    output = Path(sys.argv[2]).resolve()
    epoch = source_date(config["source"])

    zip_path = output / f"{package_name(config)}.zip"
    for old in (zip_path, output / f"{package_name(config)}-setup.exe"):
        old.unlink(missing_ok=True)
    stage = output / "stage"
    shutil.rmtree(stage, ignore_errors=True)
    tree = stage / package_name(config)
    tree.mkdir(parents=True)
    installed = stage / "installed"
    install(config, installed)
    arrange(config, installed, tree)
    shutil.rmtree(installed)
    strip(config, tree, epoch)
    write_texts(config, tree)

    # The same time on every file, which the installer also keeps.
    for path in [tree, *tree.rglob("*")]:
        os.utime(path, (epoch, epoch))

    write_zip(tree, zip_path, epoch)
    installer = write_installer(config, tree, output, epoch)
    print(zip_path)
    print(installer)


if __name__ == "__main__":
    main()
