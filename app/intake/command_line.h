// SPDX-License-Identifier: MIT
// Kestrel's command line: files, folders and playlists for the song list, and the two questions
// answered on the terminal (--help, --version) before any window or display is needed.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel::intake {

struct CommandLine {
    enum class Action {
        Run,    // open the window (or hand the paths to the running one)
        Answer, // print `text` on standard output and end with 0
        Refuse, // print `text` on standard error and end with kUsageError
    };
    Action action = Action::Run;
    QString text;
    QStringList paths; // as given; "--" ends the options, so "-- -odd.mp3" names a file
};

// The exit code of a command line that is not understood.
inline constexpr int kUsageError = 2;

// Reads the arguments, the program's name first. The options of Qt's own (-platform, -style,
// -display …) are taken with their values and left to the application object, which acts on
// them; any other option is refused.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &version);

} // namespace kestrel::intake
