// SPDX-License-Identifier: MIT
// Not a test: converts every MP3 file of a folder into a WAV folder with the program's own
// message boxes, to look at the completion message on a real display (for a full disk, mount a
// small tmpfs as the WAV folder first):
//   batch_failure_scene <music folder> <WAV folder> [seconds the message stays, default 10]
// The message is closed by itself after that time, so a screenshot can be taken meanwhile.
#include "app_icon.h"
#include "main_form.h"
#include "songlist/song_runner.h"
#include "util/application.h"
#include "util/settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    if (argc < 3) return 2;
    QApplication::setWindowIcon(kestrel::ProgramIcon());
    QTemporaryDir dir;
    KestrelSettings().SettingsFile = dir.filePath("kestrel.INI");
    const QString music = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 10;

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    KestrelSettings().WAVTargetPath = QString::fromLocal8Bit(argv[2]) + u'/';
    form.DL1->SetDirectory(music);
    form.btnFileAllSelectClick();
    form.btnFileToSrcClick();
    form.resize(800, 560);
    form.show();
    // The message box runs its own loop inside the runner's signal; it is closed from a timer.
    int shownTicks = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *box = QApplication::activeModalWidget();
        shownTicks = box ? shownTicks + 1 : 0;
        if (box && shownTicks >= seconds * 10) box->close();
    });
    closer.start(100);
    QObject::connect(form.Runner, &kestrel::SongRunner::queueFinished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(500, &form, [&] { form.popAllGoClick(); });
    return application.exec();
}
