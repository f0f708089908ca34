// SPDX-License-Identifier: MIT
// Not a test: the CD side of the main window on a real display, to look at it:
//   cd_scene <music folder> <WAV folder> settings|disc [seconds each step stays, default 6]
// "settings" shows the settings page with its CD group; "disc" adds every MP3 file of the folder
// to the song list and runs "製作 CD 光碟": its dialog (accepted after the time), the progress
// and the completion message (closed after the time), with the program's own message boxes.
#include "app_icon.h"
#include "main_form.h"
#include "songlist/disc_maker.h"
#include "util/application.h"
#include "util/settings.h"

#include <QDialog>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    if (argc < 4) return 2;
    QApplication::setWindowIcon(kestrel::ProgramIcon());
    QTemporaryDir dir;
    KestrelSettings().SettingsFile = dir.filePath("kestrel.INI");
    const QString music = QString::fromLocal8Bit(argv[1]);
    const QString scene = QString::fromLocal8Bit(argv[3]);
    const int seconds = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 6;

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    KestrelSettings().WAVTargetPath = QString::fromLocal8Bit(argv[2]) + u'/';
    KestrelSettings().CdFormat = true;
    KestrelSettings().DiscGapSeconds = 0;
    KestrelSettings().BurnCommand = QStringLiteral("cdrdao write --device /dev/sr0 %f");
    form.DL1->SetDirectory(music);
    form.btnFileAllSelectClick();
    form.btnFileToSrcClick();
    form.show();
    if (scene == QLatin1String("settings")) {
        form.pc1->setCurrentWidget(form.tabsOptions);
        QTimer::singleShot(seconds * 1000, &application, &QApplication::quit);
        return application.exec();
    }
    // The dialog is accepted and the message closed from a timer, each after the time.
    int shownTicks = 0;
    QWidget *last = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        shownTicks = modal && modal == last ? shownTicks + 1 : 0;
        last = modal;
        if (!modal || shownTicks < seconds * 10) return;
        if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog->objectName() == "TDiscDialog")
            dialog->accept();
        else
            modal->close();
    });
    closer.start(100);
    QTimer::singleShot(500, &form, [&] {
        form.btnMakeDiscClick();
        // A disc refused at once has ended (and its message been closed) by now.
        if (form.DiscMaker && form.DiscMaker->Running())
            QObject::connect(form.DiscMaker, &kestrel::DiscMaker::finished, &application, &QApplication::quit,
                             Qt::QueuedConnection);
        else
            application.quit();
    });
    return application.exec();
}
