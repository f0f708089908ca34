// SPDX-License-Identifier: MIT
// Path and file helpers shared by the windows of Kestrel.
// Paths are POSIX paths: "/" separates folders; a volume's root is "/" or the folder where a
// volume is mounted.
#ifndef KESTREL_UTIL_XFUNC1_H
#define KESTREL_UTIL_XFUNC1_H

#include <QString>
#include <QStringList>

// The path without one trailing "/"; unchanged when it has none; empty stays empty.
// "/" gives "" (the root without its separator).
QString StripBackslash(const QString &path);

// True when the path names an existing folder ("/" and a trailing "/" are fine).
bool FolderExists(const QString &path);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), ending with "/".
// It takes the place of the system folder for files the program folder cannot hold.
QString WindowsFolder();

// The text right-aligned in a field of `width` characters filled with "0".
// A text longer than the field is kept whole: (2, "7") -> "07", (2, "100") -> "100".
QString ZeroPadded(int width, const QString &text);

// folder + name when the folder ends with "/", otherwise folder + "/" + name.
QString JoinPath(const QString &folder, const QString &fileName);

// A folder typed by the user, with "~" and "~/..." standing for the home folder as in a shell;
// other texts (also "~name") are returned unchanged.
QString ExpandHomeFolder(const QString &typed);

// Name of the file that FolderWritable creates and deletes.
inline constexpr char kWritableProbeName[] = "~zzyy!!~.tmp";

// True when a file can be created in the folder: creates (replacing) kWritableProbeName there,
// then closes and deletes it. A link of that name counts as not writable and is left alone.
// Never raises.
bool FolderWritable(const QString &folder);

// The roots of the file system a user can pick from: "/" first, then the mount points of the
// other mounted (non-pseudo) volumes, each without a trailing "/" except "/" itself.
QStringList MountedVolumes();

// True when the path (with or without a trailing "/") is one of MountedVolumes().
bool IsVolumeRoot(const QString &path);

#endif
