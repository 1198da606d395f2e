#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Gathers what Windows users download into one folder, the portable program (mirelo.exe with
# everything it needs on a Windows machine with nothing installed), packs that folder into the zip,
# and writes the installer's lists of the files to install and, for the uninstaller, to remove.
# Run by the build (packaging/windows/CMakeLists.txt), which passes every path.
import argparse
import os
import shutil
import subprocess
import sys
import zipfile


def text_file(path, text, bom=False):
    """A text file as Windows' Notepad reads it best: CR LF, UTF-8 (with a BOM where asked)."""
    data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")
    with open(path, "wb") as f:
        f.write((b"\xef\xbb\xbf" if bom else b"") + data)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--name", required=True, help="the folder's and the zip's name")
    p.add_argument("--out", required=True, help="the folder that gets the folder and the zip")
    p.add_argument("--strip", required=True)
    p.add_argument("--qt-bins", required=True)
    p.add_argument("--qt-plugins", required=True)
    p.add_argument("--qt-translations", required=True)
    p.add_argument("--runtime", action="append", default=[], help="a MinGW runtime DLL")
    p.add_argument("--licence", required=True, help="the project's LICENSE")
    p.add_argument("--readme", required=True)
    p.add_argument("--qt-notice", required=True)
    p.add_argument("--common-licenses", required=True, help="Debian's licence texts")
    p.add_argument("--runtime-copyright", action="append", default=[],
                   help="NAME=FILE: the Debian copyright file of a runtime part")
    p.add_argument("--install-list", required=True)
    p.add_argument("--uninstall-list", required=True)
    a = p.parse_args()

    top = os.path.join(a.out, a.name)
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)

    def binary(source, relative):
        target = os.path.join(top, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)
        # Qt's DLLs come with their symbols; users need none of them.
        subprocess.run([a.strip, "--strip-unneeded", target], check=True)

    binary(a.program, "mirelo.exe")
    for module in ("Qt6Core", "Qt6Gui", "Qt6Widgets"):
        binary(os.path.join(a.qt_bins, module + ".dll"), module + ".dll")
    # The window on Windows' own display, in Windows' own look.
    binary(os.path.join(a.qt_plugins, "platforms", "qwindows.dll"),
           os.path.join("platforms", "qwindows.dll"))
    # Windows' own look for Qt's dialogs: qwindowsvistastyle up to Qt 6.6, qmodernwindowsstyle
    # from Qt 6.7 on; whichever this Qt built.
    styles = [name for name in ("qwindowsvistastyle.dll", "qmodernwindowsstyle.dll")
              if os.path.isfile(os.path.join(a.qt_plugins, "styles", name))]
    if not styles:
        sys.exit("stage.py: no Windows style plugin in " + os.path.join(a.qt_plugins, "styles"))
    for name in styles:
        binary(os.path.join(a.qt_plugins, "styles", name), os.path.join("styles", name))
    for dll in a.runtime:
        binary(dll, os.path.basename(dll))
    # Qt's own dialog texts in Japanese, where the program looks for them: Qt's translations folder,
    # which qt.conf puts beside the program (as its plugins).
    os.makedirs(os.path.join(top, "translations"))
    shutil.copyfile(os.path.join(a.qt_translations, "qtbase_ja.qm"),
                    os.path.join(top, "translations", "qtbase_ja.qm"))
    text_file(os.path.join(top, "qt.conf"),
              "; Qt's folders, beside mirelo.exe.\n[Paths]\nPrefix = .\nPlugins = .\n"
              "Translations = translations\n")

    text_file(os.path.join(top, "readme.txt"), read(a.readme), bom=True)
    text_file(os.path.join(top, "LICENSE.txt"), read(a.licence))
    licences = os.path.join(top, "licenses")
    os.makedirs(licences)
    text_file(os.path.join(licences, "Qt.txt"), read(a.qt_notice))
    for name in ("LGPL-3", "GPL-3"):
        text_file(os.path.join(licences, name + ".txt"),
                  read(os.path.join(a.common_licenses, name)))
    for item in a.runtime_copyright:
        name, path = item.split("=", 1)
        text_file(os.path.join(licences, name + ".txt"), read(path))

    files = sorted(os.path.relpath(os.path.join(d, f), top)
                   for d, _, names in os.walk(top) for f in names)
    folders = sorted({os.path.dirname(f) for f in files if os.path.dirname(f)},
                     key=lambda d: (-d.count(os.sep), d))

    # One folder in the zip, named as the zip.
    zip_path = os.path.join(a.out, a.name + ".zip")
    with zipfile.ZipFile(zip_path + ".new", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for f in files:
            z.write(os.path.join(top, f), a.name + "/" + f.replace(os.sep, "/"))
    os.replace(zip_path + ".new", zip_path)

    # NSIS: what the installer copies, and what the uninstaller removes (those files, then their
    # folders when empty, deepest first: nothing it did not install).
    win = lambda f: f.replace(os.sep, "\\")
    install = []
    for d in [""] + sorted({os.path.dirname(f) for f in files}):
        inside = [f for f in files if os.path.dirname(f) == d]
        if not inside:
            continue
        install.append('SetOutPath "$INSTDIR%s"' % ("\\" + win(d) if d else ""))
        install += ['File "%s"' % os.path.join(top, f) for f in inside]
    install.append('SetOutPath "$INSTDIR"')
    uninstall = ['Delete "$INSTDIR\\%s"' % win(f) for f in files]
    uninstall += ['RMDir "$INSTDIR\\%s"' % win(d) for d in folders]
    text_file(a.install_list, "\n".join(install) + "\n")
    text_file(a.uninstall_list, "\n".join(uninstall) + "\n")


if __name__ == "__main__":
    sys.exit(main())
