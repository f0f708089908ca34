// SPDX-License-Identifier: MIT
// Kestrel's start: the application object (title "Tunewright") with the interface language (the
// settings page's choice, else the locale's) for Kestrel's texts and Qt's own, and the main window, the only
// window created at start; it opens maximised. Files, folders and playlists named on the command line join
// the song list; while a Kestrel window runs, a later start hands them to it and ends. --help and --version
// answer on the terminal without a display.
#include "main_form.h"
#include "util/application.h"

#include "app_icon.h"
#include "intake/command_line.h"
#include "intake/instance_channel.h"
#include "translations/interface_language.h"
#include "util/native_path.h"
#include "util/settings.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

// Kestrel's texts and Qt's own in the interface language: the settings page's choice, else the
// locale's.
static void InstallInterfaceLanguage(QCoreApplication &application) {
    TKestrelSettings &settings = KestrelSettings();
    settings.FixLocation();
    const auto chosen = kestrel::LanguageOfCode(ReadInterfaceLanguage(TIniFile(settings.SettingsFile)));
    kestrel::InstallTranslations(application, kestrel::ChosenLanguage(chosen, kestrel::MessagesLocaleName()));
}

// The command line is read before the window's application object exists: that one needs a
// display, and a question on the terminal must not.
static kestrel::intake::CommandLine ReadArguments(int argc, char **argv) {
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    InstallInterfaceLanguage(core);
    // From the bytes themselves: Qt's list makes the bytes of a name that is not UTF-8 (a Big5 or
    // Latin-1 file name) replacement characters, and such a file could not be found again.
    QStringList arguments;
    for (int i = 0; i < coreArgc; ++i)
        arguments << PathFromNative(argv[i]);
    return kestrel::intake::ReadCommandLine(arguments, QStringLiteral(KESTREL_VERSION));
}

int main(int argc, char **argv) {
    const kestrel::intake::CommandLine line = ReadArguments(argc, argv);
    if (line.action != kestrel::intake::CommandLine::Action::Run) {
        const bool answered = line.action == kestrel::intake::CommandLine::Action::Answer;
        std::fputs(line.text.toLocal8Bit().constData(), answered ? stdout : stderr);
        return answered ? 0 : kestrel::intake::kUsageError;
    }
    TApplication application(argc, argv);
    // Made absolute here: the running window has a working folder of its own.
    QStringList paths;
    for (const QString &argument : line.paths)
        paths << AbsolutePath(argument);

    // Without a folder of the user's own for the socket, this start neither hands over nor listens.
    const QString socketPath = kestrel::intake::InstanceSocketPath();
    const auto handed = socketPath.isEmpty() ? kestrel::intake::HandOverResult::NoWindow
                                             : kestrel::intake::HandOver(socketPath, paths);
    if (handed == kestrel::intake::HandOverResult::Delivered) return 0;
    if (socketPath.isEmpty())
        std::fprintf(stderr, "kestrel: no folder of this user's own for the socket; opening a window\n");
    if (handed == kestrel::intake::HandOverResult::NoAnswer)
        std::fprintf(stderr, "kestrel: the running window does not answer; opening another\n");
    if (handed == kestrel::intake::HandOverResult::Foreign)
        std::fprintf(stderr, "kestrel: %s belongs to another user; opening a window\n",
                     qPrintable(socketPath));

    InstallInterfaceLanguage(application);
    QApplication::setWindowIcon(kestrel::ProgramIcon());
    // The channel listens before the window is made: a start while the window is being made
    // (or shows an error box at start) hands over to this one, and its paths wait for the window.
    TMainForm *window = nullptr;
    QStringList early;
    kestrel::intake::InstanceChannel channel;
    const bool free = handed == kestrel::intake::HandOverResult::NoWindow ||
                      handed == kestrel::intake::HandOverResult::Foreign;
    if (!socketPath.isEmpty() && free && !channel.Listen(socketPath))
        std::fprintf(stderr, "kestrel: %s: %s\n", qPrintable(socketPath), qPrintable(channel.Error()));
    QObject::connect(&channel, &kestrel::intake::InstanceChannel::pathsReceived, &channel,
                     [&window, &early](const QStringList &received) {
                         if (!window) {
                             early += received;
                             return;
                         }
                         window->AddPaths(received);
                         window->raise();
                         window->activateWindow();
                     });
    TMainForm MainForm;
    window = &MainForm;
    MainForm.AddPaths(paths + early);
    MainForm.showMaximized();
    const int result = application.exec();
    window = nullptr;
    return result;
}
