// Playlists through the main window: opening (appending, twice, skipped lines in the status line,
// legacy code page), saving in the four formats, the overwrite question, and the option dialog
// with its remembered choice, Esc and close box.
#include "file_dialogs.h"
#include "forms_fixture.h"
#include "m3u_type_option.h"
#include "main_form.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kestrel;

class PlaylistFormTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openAppendsAndCountsSkippedLines();
    void openCancelledOrMissing();
    void openLegacyCodePagePlaylist();
    void openShowsNormalisedPaths();
    void saveEachFormat_data();
    void saveEachFormat();
    void saveAddsExtensionAndAsksBeforeReplacing();
    void optionDialogRemembersItsChoice();
    void optionDialogEscAndCloseBox();

private:
    std::unique_ptr<TMainForm> MakeForm();
    // Answers the next option dialog: checks radio button `radio` (1..4, 0 for none) and then
    // closes it by `how`.
    enum class Close { Button, Escape, CloseBox };
    void AnswerOptionDialog(int radio, Close how, int *shownChoice = nullptr);
    QString Path(const QString &name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedMessageBoxes> boxes_;
    std::unique_ptr<ScopedMessageBoxes> scopedBoxes_;
    std::unique_ptr<ScriptedFileDialogs> files_;
    std::unique_ptr<ScopedFileDialogs> scopedFiles_;
    int optionDialogs_ = 0;
};

void PlaylistFormTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QDir(dir_->path()).mkpath("prog");
    QDir(dir_->path()).mkpath("CD/Album");
    KestrelSettings() = TKestrelSettings();
    KestrelSettings().ProgramFile = Path("prog/kestrel");
    KestrelSettings().CurrentFolder = dir_->path();
    boxes_ = std::make_unique<ScriptedMessageBoxes>();
    scopedBoxes_ = std::make_unique<ScopedMessageBoxes>(boxes_.get());
    files_ = std::make_unique<ScriptedFileDialogs>();
    scopedFiles_ = std::make_unique<ScopedFileDialogs>(files_.get());
    optionDialogs_ = 0;
}

void PlaylistFormTest::cleanup() {
    scopedFiles_.reset();
    files_.reset();
    scopedBoxes_.reset();
    boxes_.reset();
    dir_.reset();
}

std::unique_ptr<TMainForm> PlaylistFormTest::MakeForm() {
    auto form = std::make_unique<TMainForm>(TMainFormOptions{test::EngineFolder()});
    form->show();
    // Active, as a window the user works in: focus changes and window-wide keys need it.
    QApplication::setActiveWindow(form.get());
    (void)QTest::qWaitForWindowActive(form.get(), 1000);
    boxes_->Shown.clear(); // playlists need no engine: a missing one is not these tests' concern
    return form;
}

void PlaylistFormTest::AnswerOptionDialog(int radio, Close how, int *shownChoice) {
    QTimer::singleShot(0, this, [=, this] {
        auto *dialog = qobject_cast<Tm3uTypeOption *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ++optionDialogs_;
        QRadioButton *radios[] = {dialog->RadioBtn1, dialog->RadioBtn2, dialog->RadioBtn3, dialog->RadioBtn4};
        if (shownChoice)
            for (int i = 0; i < 4; ++i)
                if (radios[i]->isChecked()) *shownChoice = i + 1;
        if (radio > 0) QTest::mouseClick(radios[radio - 1], Qt::LeftButton);
        switch (how) {
        case Close::Button:
            dialog->btnOk->click();
            break;
        case Close::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Close::CloseBox:
            dialog->close();
            break;
        }
    });
}

void PlaylistFormTest::openAppendsAndCountsSkippedLines() {
    for (const char *name : {"CD/Album/a.mp3", "CD/Album/b.MP3", "CD/Album/c.mp2"})
        QVERIFY(test::WriteFile(Path(name), "x"));
    QVERIFY(test::WriteFile(Path("CD/list.m3u"), "#EXTM3U\r\nAlbum\\a.mp3\r\nAlbum/b.MP3\r\nAlbum/c.mp2\r\n"
                                                 "Album/gone.mp3\r\n\r\n"));
    auto form = MakeForm();
    form->lsbSource->addItem("/earlier/song.mp3");
    files_->Answers << Path("CD/list.m3u");
    form->btnOpenM3uClick();
    QCOMPARE(files_->Shown.size(), 1);
    QCOMPARE(files_->Shown[0].title, QStringLiteral("取歌曲清單"));
    QVERIFY(!files_->Shown[0].save);
    QCOMPARE(form->SongList(),
             QStringList({"/earlier/song.mp3", Path("CD/Album/a.mp3"), Path("CD/Album/b.MP3")}));
    QVERIFY(form->pnlMsg->text().contains(QStringLiteral("2 行")));
    QVERIFY(form->btnMpPlay->isEnabled() && form->btnToWav->isEnabled() && form->btnSaveM3u->isEnabled() &&
            form->popAllGo->isEnabled() && form->btnSrcAllSelect->isEnabled());
    QVERIFY(form->btnSrcRandom->isEnabled()); // three songs

    // The same playlist again lists its songs twice.
    files_->Answers << Path("CD/list.m3u");
    form->btnOpenM3uClick();
    QCOMPARE(form->lsbSource->count(), 5);

    // A playlist that names nothing usable says so.
    QVERIFY(test::WriteFile(Path("CD/empty.m3u"), "nothing.mp3\r\nother.wav\r\n"));
    form->LoadM3uFile(Path("CD/empty.m3u"));
    QCOMPARE(form->lsbSource->count(), 5);
    QVERIFY(form->pnlMsg->text().contains(QStringLiteral("加入 0 首")));
    QVERIFY(form->pnlMsg->text().contains(QStringLiteral("2 行")));
    QVERIFY(boxes_->Shown.isEmpty());
}

void PlaylistFormTest::openCancelledOrMissing() {
    auto form = MakeForm();
    form->btnOpenM3uClick(); // cancelled
    files_->Answers << Path("CD/none.m3u");
    form->btnOpenM3uClick(); // does not exist
    QCOMPARE(form->lsbSource->count(), 0);
    QVERIFY(!form->btnSaveM3u->isEnabled());
    QVERIFY(boxes_->Shown.isEmpty());
}

void PlaylistFormTest::openLegacyCodePagePlaylist() {
    QVERIFY(test::WriteFile(Path("CD/Album/歌曲.mp3"), "x"));
    QVERIFY(test::WriteFile(Path("CD/Album/big5.m3u"), "\xBA\x71\xA6\xB1.mp3\r\n"));
    // The settings' code page decides; "BIG5" when the file names none.
    TIniFile(Path("prog/kestrel.INI")).WriteString("ID3TagEditor", "Charset", "BIG5");
    auto form = MakeForm();
    form->LoadM3uFile(Path("CD/Album/big5.m3u"));
    QCOMPARE(form->SongList(), QStringList({Path("CD/Album/歌曲.mp3")}));
}

void PlaylistFormTest::openShowsNormalisedPaths() {
    QVERIFY(QDir(dir_->path()).mkpath("elsewhere/deep"));
    for (const char *name : {"CD/Album/a.mp3", "CD/Album/b.mp3", "elsewhere/c.mp3", "CD/c.mp3"})
        QVERIFY(test::WriteFile(Path(name), "x"));
    // "link/.." is the folder above the link's target, not the playlist's folder.
    QVERIFY(QFile::link(Path("elsewhere/deep"), Path("CD/link")));
    QVERIFY(test::WriteFile(Path("CD/list.m3u"), "Album/../Album/a.mp3\n./Album//b.mp3\nlink/../c.mp3\n" +
                                                     Path("CD/Album/./a.mp3").toUtf8() + "\n"));
    auto form = MakeForm();
    form->LoadM3uFile(Path("CD/list.m3u"));
    QCOMPARE(form->SongList(),
             QStringList({Path("CD/Album/a.mp3"), Path("CD/Album/b.mp3"),
                          QFileInfo(Path("elsewhere/c.mp3")).canonicalFilePath(), Path("CD/Album/a.mp3")}));
}

void PlaylistFormTest::saveEachFormat_data() {
    QTest::addColumn<int>("radio");
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("lines");
    QTest::newRow("file name") << 1 << "CD/Album/list.m3u"
                               << "a.mp3\r\n二.mp3\r\n";
    QTest::newRow("one folder") << 2 << "CD/list.m3u"
                                << "Album/a.mp3\r\nAlbum/二.mp3\r\n";
    QTest::newRow("full path") << 4 << "list.m3u"
                               << "<dir>/CD/Album/a.mp3\r\n<dir>/CD/Album/二.mp3\r\n";
}

void PlaylistFormTest::saveEachFormat() {
    QFETCH(int, radio);
    QFETCH(QString, playlist);
    QFETCH(QString, lines);
    const QStringList songs{Path("CD/Album/a.mp3"), Path("CD/Album/二.mp3")};
    for (const QString &song : songs)
        QVERIFY(test::WriteFile(song, "x"));
    auto form = MakeForm();
    form->lsbSource->addItems(songs);
    files_->Answers << Path(playlist);
    AnswerOptionDialog(radio, Close::Button);
    form->btnSaveM3uClick();
    QCOMPARE(optionDialogs_, 1);
    QCOMPARE(files_->Shown[0].title, QStringLiteral("專輯(播放清單)存檔"));
    QCOMPARE(files_->Shown[0].defaultSuffix, QStringLiteral("m3u"));
    QCOMPARE(form->M3uLineFormat, radio - 1);
    QCOMPARE(QString::fromUtf8(test::ReadFile(Path(playlist))),
             QString(lines).replace("<dir>", dir_->path()));

    // Read back from where it lies, the songs come back in order.
    form->lsbSource->clear();
    form->LoadM3uFile(Path(playlist));
    QCOMPARE(form->SongList(), songs);
}

void PlaylistFormTest::saveAddsExtensionAndAsksBeforeReplacing() {
    auto form = MakeForm();
    form->btnSaveM3uClick(); // empty list: no dialog at all
    QVERIFY(files_->Shown.isEmpty());

    form->lsbSource->addItems({"/m/a.mp3"});
    files_->Answers << Path("Name");
    AnswerOptionDialog(0, Close::Button);
    form->btnSaveM3uClick();
    QCOMPARE(test::ReadFile(Path("Name.m3u")), QByteArray("/m/a.mp3\r\n"));

    // Replacing asks first; No writes nothing and shows no option dialog.
    form->lsbSource->addItems({"/m/b.mp3"});
    boxes_->Answers << mbNo;
    files_->Answers << Path("Name.m3u");
    form->btnSaveM3uClick();
    QCOMPARE(boxes_->Shown.size(), 1);
    QCOMPARE(boxes_->Shown[0].text, QStringLiteral("檔案 Name.m3u 已經存在，是否要取代？"));
    QCOMPARE(boxes_->Shown[0].caption, QStringLiteral("詢問"));
    QCOMPARE(boxes_->Shown[0].icon, MsgIcon::Question);
    QCOMPARE(boxes_->Shown[0].buttons, mbYes | mbNo);
    QCOMPARE(optionDialogs_, 1);
    QCOMPARE(test::ReadFile(Path("Name.m3u")), QByteArray("/m/a.mp3\r\n"));

    boxes_->Answers << mbYes;
    files_->Answers << Path("Name.m3u");
    AnswerOptionDialog(0, Close::Button);
    form->btnSaveM3uClick();
    QCOMPARE(test::ReadFile(Path("Name.m3u")), QByteArray("/m/a.mp3\r\n/m/b.mp3\r\n"));
    QCOMPARE(QDir(dir_->path()).entryList({"Name*"}, QDir::Files), QStringList({"Name.m3u"}));
}

void PlaylistFormTest::optionDialogRemembersItsChoice() {
    auto form = MakeForm();
    form->lsbSource->addItems({Path("CD/Album/a.mp3")});
    int shown = 0;
    files_->Answers << Path("one.m3u");
    AnswerOptionDialog(2, Close::Button, &shown);
    form->btnSaveM3uClick();
    QCOMPARE(shown, 4); // full path at start

    files_->Answers << Path("two.m3u");
    AnswerOptionDialog(0, Close::Button, &shown);
    form->btnSaveM3uClick();
    QCOMPARE(shown, 2); // the choice made last
    QCOMPARE(test::ReadFile(Path("two.m3u")), QByteArray("Album/a.mp3\r\n"));
}

void PlaylistFormTest::optionDialogEscAndCloseBox() {
    int format = 2;
    {
        Tm3uTypeOption dialog(format, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("清單存檔選項"));
        QCOMPARE(dialog.TipHeader->text(), QStringLiteral("請選擇清單檔每一行的存入格式:"));
        QCOMPARE(dialog.btnOk->text(), QStringLiteral("確定(&Y)"));
        QVERIFY(dialog.RadioBtn3->isChecked());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A click on a radio button hands the focus to the button.
        QTest::mouseClick(dialog.RadioBtn1, Qt::LeftButton);
        QTRY_VERIFY(dialog.btnOk->hasFocus());
        QVERIFY(dialog.RadioBtn1->isChecked());
        QTest::keyClick(&dialog, Qt::Key_Escape); // Esc answers as the button
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(format, 0);
    {
        Tm3uTypeOption dialog(format, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.RadioBtn4, Qt::LeftButton);
        dialog.close(); // the close box changes nothing
    }
    QCOMPARE(format, 0);

    // Through the save command: the close box keeps the format used last.
    auto form = MakeForm();
    form->lsbSource->addItems({Path("CD/Album/a.mp3")});
    files_->Answers << Path("x.m3u");
    AnswerOptionDialog(1, Close::CloseBox);
    form->btnSaveM3uClick();
    QCOMPARE(form->M3uLineFormat, 3);
    QCOMPARE(test::ReadFile(Path("x.m3u")), (Path("CD/Album/a.mp3") + "\r\n").toUtf8());
    files_->Answers << Path("y.m3u");
    AnswerOptionDialog(1, Close::Escape);
    form->btnSaveM3uClick();
    QCOMPARE(form->M3uLineFormat, 0);
    QCOMPARE(test::ReadFile(Path("y.m3u")), QByteArray("a.mp3\r\n"));
}

QTEST_MAIN(PlaylistFormTest)
#include "playlist_form_test.moc"
