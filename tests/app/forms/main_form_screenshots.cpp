// Saves pictures of the main window's two pages, to look at the layout:
//   xvfb-run -a -s "-screen 0 1280x800x24" main_form_screenshots <folder>
#include "main_form.h"
#include "app_icon.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    QApplication::setWindowIcon(kestrel::ProgramIcon());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir settingsDir;
    KestrelSettings().SettingsFile = settingsDir.filePath("kestrel.INI");
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes scoped(&boxes);

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    form.lsbSource->addItems({"/home/user/音樂/周杰倫 - 晴天.mp3", "/home/user/音樂/Album/Track 02.mp3",
                              "/media/cdrom/歌曲三.mp3"});
    form.lsbSourceClick();
    form.resize(1024, 700);
    form.show();
    QTest::qWait(500);
    form.grab().save(out + "/main-songs.png");
    form.pc1->setCurrentIndex(1);
    QTest::qWait(300);
    form.grab().save(out + "/main-settings.png");
    form.resize(640, 480);
    form.showNormal();
    form.pc1->setCurrentIndex(0);
    QTest::qWait(300);
    form.grab().save(out + "/main-songs-640.png");
    return 0;
}
