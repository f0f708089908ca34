// SPDX-License-Identifier: MIT
// Saves pictures of the main window's two pages and of its dialogs, to look at the layout:
//   xvfb-run -a -s "-screen 0 1280x800x24" main_form_screenshots <folder>
#include "about_form.h"
#include "app_icon.h"
#include "m3u_type_option.h"
#include "main_form.h"
#include "song_list_view.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// Drives a real main window through its states and saves each as a PNG: songs selected, nothing
// selected, a conversion under way, the settings page, a smaller window, then the two dialogs. The
// target folder is the first argument, or the current folder without one, and it must exist
// already because saving does not create it. All pictures share one window, so every step starts
// from the state the step before left. The waits let pending layout and paint events run before a
// picture is grabbed.
int main(int argc, char **argv) {
    TApplication application(argc, argv);
    QApplication::setWindowIcon(kestrel::ProgramIcon());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir;
    KestrelSettings().SettingsFile = dir.filePath("kestrel.INI");
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes scoped(&boxes);

    const QString music = dir.filePath("音樂");
    QDir().mkpath(music + "/專輯一");
    // Empty files are enough here, since the pictures need their names in the list and not their
    // sound.
    for (const char *name :
         {"01 晴天.mp3", "02 七里香.MP3", "03 Yesterday Once More.mp3", "04 月亮代表我的心.mp3"})
        QFile(music + "/" + QString::fromUtf8(name)).open(QIODevice::WriteOnly);

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    form.DL1->SetDirectory(music);
    form.flist->item(1)->setSelected(true);
    form.flist->item(2)->setSelected(true);
    form.flistClick();
    // The third path lies outside the temporary folder and need not exist; it shows how a song
    // from another place looks in the list.
    form.AppendSongs({music + "/01 晴天.mp3", music + "/04 月亮代表我的心.mp3", "/media/cdrom/歌曲三.mp3"});
    form.lsbSource->setCurrentRow(1);
    form.lsbSourceClick();
    form.resize(1024, 700);
    form.show();
    QTest::qWait(500);
    form.grab().save(out + "/main-songs.png");

    // Nothing selected: the arrows and the trash can are disabled next to the enabled ones.
    form.btnSrcNoSelectClick();
    form.btnFileNoSelectClick();
    QTest::qWait(200);
    form.grab().save(out + "/main-songs-none-selected.png");

    // No song is converted for this picture: the status text, the panels and a bar at 40 of 100
    // are set by hand and hidden again afterwards.
    form.pnlStatus->setText(QStringLiteral("正在處理 04 月亮代表我的心.mp3"));
    form.pnlStatus->show();
    form.pnlPbar->show();
    form.Pbar->setRange(0, 100);
    form.Pbar->setValue(40);
    QTest::qWait(200);
    form.grab().save(out + "/main-converting.png");
    form.pnlStatus->hide();
    form.pnlPbar->hide();

    form.pc1->setCurrentIndex(1);
    QTest::qWait(300);
    form.grab().save(out + "/main-settings.png");

    form.resize(640, 480);
    form.pc1->setCurrentIndex(0);
    QTest::qWait(300);
    form.grab().save(out + "/main-songs-640.png");

    TAboutForm about(&form);
    about.show();
    about.PageControl1->setCurrentIndex(1);
    QTest::qWait(300);
    about.grab().save(out + "/about.png");
    about.hide();

    int format = 4;
    bool extended = true;
    Tm3uTypeOption option(format, extended, &form);
    option.show();
    QTest::qWait(300);
    option.grab().save(out + "/m3u-option.png");
    return 0;
}
