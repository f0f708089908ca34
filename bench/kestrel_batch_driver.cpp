// SPDX-License-Identifier: MIT
// Not a test: the bench's driver of Kestrel's batch. Opens the main window (offscreen), fills
// the song list with the MP3 files of a folder, converts them all into a WAV folder with the
// given count of songs at once, and prints the seconds from the command to the completion
// message, which a scripted message box takes instead of the user, and the longest time in
// milliseconds the window's event loop left a 10 ms timer waiting (a click would have waited as long).
//
//   kestrel_batch_driver MUSIC_FOLDER WAV_FOLDER AT_ONCE
#include "main_form.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: kestrel_batch_driver MUSIC_FOLDER WAV_FOLDER AT_ONCE\n");
        return 2;
    }
    const QDir music(arguments[1]);
    QStringList songs;
    for (const QString &name : music.entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name))
        songs << music.filePath(name);
    // The settings stay out of the build's folder.
    QTemporaryDir settingsFolder;
    KestrelSettings().SettingsFile = settingsFolder.filePath(QStringLiteral("kestrel.INI"));
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes scoped(&boxes);
    TMainForm form(TMainFormOptions{QCoreApplication::applicationDirPath() + u'/'});
    KestrelSettings().WAVTargetPath = QDir(arguments[2]).absolutePath() + u'/';
    KestrelSettings().DefWavFileName.clear();
    KestrelSettings().ConcurrentConversions = arguments[3].toInt();
    form.AppendSongs(songs);
    boxes.Shown.clear();

    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceTick;
    qint64 longestPauseMs = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestPauseMs = std::max(longestPauseMs, sinceTick.restart()); });
    tick.start(10);
    sinceTick.start();
    form.popAllGoClick();
    while (boxes.Shown.isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!boxes.Shown.first().text.startsWith(QStringLiteral("已經成功的完成 WAV 轉檔"))) {
        std::fprintf(stderr, "%s\n", qPrintable(boxes.Shown.first().text));
        return 1;
    }
    std::printf("%.3f %lld\n", seconds, static_cast<long long>(longestPauseMs));
    return 0;
}
