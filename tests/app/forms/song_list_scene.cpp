// SPDX-License-Identifier: MIT
// Not a test: the main window, maximised, with a full song list of real files (tags in both
// versions, a 48 kHz mono song, a broken and a vanished one) and the second song playing, held
// open for a look on a real display:
//   song_list_scene [SECONDS [over]]     (SDL_AUDIODRIVER=dummy plays without a sound card)
// With "over" the list is twice as long as an 80-minute disc holds.
#include "kestrel_fixture.h"
#include "main_form.h"
#include "mpeginfo/id3v2_tag.h"
#include "song_list_view.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kestrel;

int main(int argc, char **argv) {
    TApplication application(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    QTemporaryDir dir;
    KestrelSettings().SettingsFile = dir.filePath("kestrel.INI");
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes scoped(&boxes);
    if (!test::ToolsAvailable()) {
        std::fprintf(stderr, "lame or sox is not installed\n");
        return 1;
    }

    const QString album = dir.filePath("音樂/周杰倫 - 七里香");
    QDir().mkpath(album);
    const QString tone = dir.filePath("tone.mp3");
    test::MakeTone(tone, 44100, 2, 200, 128);
    struct Song {
        const char *file, *title, *artist;
        bool v2;
    };
    const Song songs[] = {
        {"01 我的地盤.mp3", "我的地盤", "周杰倫", true},
        {"02 七里香.mp3", "七里香", "周杰倫", true},
        {"03 藉口.mp3", "藉口", "周杰倫", false},
        {"04 外婆.mp3", "外婆", "周杰倫", true},
        {"05 將軍.mp3", "將軍", "周杰倫", false},
        {"06 搞笑.mp3", "搞笑", "周杰倫", true},
        {"07 止戰之殤.mp3", "止戰之殤", "周杰倫", true},
        {"08 擱淺.mp3", "擱淺", "周杰倫", false},
        {"09 亂舞春秋.mp3", "亂舞春秋", "周杰倫", true},
        {"10 困獸之鬥.mp3", "困獸之鬥", "周杰倫", true},
        {"11 Yesterday Once More.mp3", "Yesterday Once More", "Carpenters", true},
        {"12 月亮代表我的心.mp3", "月亮代表我的心", "鄧麗君", false},
        {"13 untagged track.mp3", "", "", false},
    };
    QStringList list;
    for (const Song &song : songs) {
        const QString path = album + u'/' + QString::fromUtf8(song.file);
        QFile::copy(tone, path);
        if (song.v2) {
            Id3v2Texts texts;
            texts.Title = QString::fromUtf8(song.title);
            texts.Artist = QString::fromUtf8(song.artist);
            WriteId3v24Tag(path, texts);
        } else if (*song.title) {
            test::AppendId3v1Tag(path, QString::fromUtf8(song.title), QString::fromUtf8(song.artist));
        }
        list << path;
    }
    const QString mono = album + QStringLiteral("/14 電台錄音 48k mono.mp3");
    test::MakeTone(mono, 48000, 1, 95, 64);
    const QString broken = album + QStringLiteral("/15 壞掉的檔案.mp3");
    test::WriteFile(broken, QByteArray(30000, 'x'));
    list << mono << broken << QStringLiteral("/media/cdrom/不見了.mp3");
    for (int i = 0; i < 3; ++i)
        list << list[i];
    if (argc > 2 && QByteArray(argv[2]) == "over") list += list;

    TMainForm form({qEnvironmentVariable("KESTREL_BIN_DIR")});
    form.DL1->SetDirectory(album);
    form.AppendSongs(list);
    form.showMaximized();
    QTimer::singleShot(1500, &form, [&] {
        form.lsbSource->setCurrentRow(1);
        form.lsbSourceClick();
        form.PlayFrom(1);
    });
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    return application.exec();
}
