// SPDX-License-Identifier: MIT
// How an installed Kestrel is laid out, and how a run tells an installed program from one in its
// build folder or in an unpacked copy. A program in a build folder or a copied folder keeps its
// settings beside itself when it can; an installed one never writes into the system's binary
// folder, which no user owns and no package should gain files in, and keeps what it writes in
// the user's own folders.
#ifndef KESTREL_UTIL_INSTALL_LAYOUT_H
#define KESTREL_UTIL_INSTALL_LAYOUT_H

#include <QString>

// The name of Kestrel's folders below the user's base folders (and of the installed worker's).
inline constexpr char kProgramFolderName[] = "kestrel";

// The batch's worker of an installed tree: the private program folder of the configured
// libexec folder, relative to the program's folder ("../libexec/kestrel/kestrel-worker").
QString InstalledWorkerProgram(const QString &programFolder);

// True when the program in `programFolder` runs installed: the folder is the configured binary
// folder, or the tree around it is laid out as an installation lays it out (the worker in the
// libexec folder relative to it), as in a tree staged for a package (DESTDIR) or installed under
// another prefix.
bool RunsInstalled(const QString &programFolder);

// The folder of an installed Kestrel's settings: $XDG_CONFIG_HOME/kestrel/ (~/.config/kestrel/),
// ending with "/".
QString UserSettingsFolder();

// Where an installed Kestrel writes the files it makes for a moment (the external player's
// playlist): $XDG_RUNTIME_DIR when it names a folder, private to the user; otherwise
// $XDG_CACHE_HOME/kestrel/ (~/.cache/kestrel/), made when missing. Ends with "/".
QString UserScratchFolder();

#endif
