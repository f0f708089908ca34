// SPDX-License-Identifier: MIT
// Playlists through the main window: opening (appending, twice, skipped lines in the status line,
// legacy code page, #EXTINF lines, paths with ".."), saving in the five formats and the extended
// form, songs no line can hold, files that are no playlist (a device, a FIFO, a folder, a huge file),
// the overwrite question, and the option dialog with its remembered choice, Esc and close box.
#include "file_dialogs.h"
#include "kestrel_fixture.h"
#include "m3u_type_option.h"
#include "main_form.h"
#include "song_list_view.h"
#include "songlist/m3u_playlist.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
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

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel;

// Drives the main window's playlist commands with scripted answers in place of the file dialogs
// and message boxes, inside a temporary folder made anew for each test. A test writes its song
// files, queues the answers, calls the form's handler directly, then compares the song list, the
// status line, the recorded boxes and the bytes on disk. Answers have to be queued before the
// call, because the handler returns only after its dialogs are done. Some checks go past the
// window, to the option dialog itself or to m3u::Load, for results that the song list doesn't
// show.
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
    void relativeAndExtendedRoundTrip_data();
    void relativeAndExtendedRoundTrip();
    void readingExtInfAndDotDotLines();
    void songsNoLineCanHoldAreLeftOut();
    void notAPlaylistIsRefused_data();
    void notAPlaylistIsRefused();

private:
    std::unique_ptr<TMainForm> MakeForm();
    // Answers the next option dialog: checks radio button `radio` (1..4, 0 for none) and then
    // closes it by `how`.
    enum class Close { Button, Escape, CloseBox };
    // `extended`: -1 leaves the check box as shown, 0 or 1 sets it.
    void AnswerOptionDialog(int radio, Close how, int *shownChoice = nullptr, int extended = -1);
    // Only joins the name to the temporary folder and creates nothing. It needs dir_, so it works
    // between init and cleanup and not while a _data function builds its rows.
    QString Path(const QString &name) const { return dir_->filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedMessageBoxes> boxes_;
    // Installed with a raw pointer to boxes_, so it has to end before boxes_ does. The same holds
    // for scopedFiles_ and files_.
    std::unique_ptr<ScopedMessageBoxes> scopedBoxes_;
    std::unique_ptr<ScriptedFileDialogs> files_;
    std::unique_ptr<ScopedFileDialogs> scopedFiles_;
    // Counts the option dialogs that AnswerOptionDialog really found and answered, so a test can
    // prove that one appeared or that none did.
    int optionDialogs_ = 0;
};

// Qt Test runs this before every test function and every data row. The folder comes first, since
// Path reads it, and each scripted object is made before the scope that takes its pointer.
void PlaylistFormTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QDir(dir_->path()).mkpath("prog");
    QDir(dir_->path()).mkpath("CD/Album");
    // The settings are global and the save command stores the chosen format in them. Without this
    // fresh copy a choice made in one test would be the preselected one in the next.
    KestrelSettings() = TKestrelSettings();
    // The tests that need a code page write prog/kestrel.INI, beside this program name.
    KestrelSettings().ProgramFile = Path("prog/kestrel");
    KestrelSettings().CurrentFolder = dir_->path();
    boxes_ = std::make_unique<ScriptedMessageBoxes>();
    scopedBoxes_ = std::make_unique<ScopedMessageBoxes>(boxes_.get());
    files_ = std::make_unique<ScriptedFileDialogs>();
    scopedFiles_ = std::make_unique<ScopedFileDialogs>(files_.get());
    optionDialogs_ = 0;
}

// Takes down in the reverse order of init: each scope before the object it points to, and the
// folder with all its files last. It also runs after a failed check, which merely returns from the
// test function.
void PlaylistFormTest::cleanup() {
    scopedFiles_.reset();
    files_.reset();
    scopedBoxes_.reset();
    boxes_.reset();
    dir_.reset();
}

// Returns a shown form with an empty record of boxes, so the tests can count from zero. The result
// of the wait for activation is dropped: a desktop that doesn't activate the window within a
// second costs time but fails nothing here.
std::unique_ptr<TMainForm> PlaylistFormTest::MakeForm() {
    auto form = std::make_unique<TMainForm>(TMainFormOptions{test::EngineFolder()});
    form->show();
    // Active, as a window the user works in: focus changes and window-wide keys need it.
    QApplication::setActiveWindow(form.get());
    (void)QTest::qWaitForWindowActive(form.get(), 1000);
    boxes_->Shown.clear(); // playlists need no engine: a missing one is not these tests' concern
    return form;
}

// A click on the radio button's indicator side: its text is only as wide as the caption.
static void ClickButton(QAbstractButton *button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Call this before the command that opens the dialog. The zero timer can fire only once an event
// loop runs, which is the modal dialog's own loop inside the save command. Don't call it when no
// dialog will come: the timer would stay pending and fail the check on the active modal widget
// later. `shownChoice` has to outlive the save command, as it is written from the callback.
void PlaylistFormTest::AnswerOptionDialog(int radio, Close how, int *shownChoice, int extended) {
    // The arguments are captured by copy, because this function has returned by the time the
    // callback runs.
    QTimer::singleShot(0, this, [=, this] {
        auto *dialog = qobject_cast<Tm3uTypeOption *>(QApplication::activeModalWidget());
        // A failure here leaves only the callback, but it still marks the running test as failed.
        QVERIFY(dialog);
        ++optionDialogs_;
        QRadioButton *radios[] = {dialog->RadioBtn1, dialog->RadioBtn2, dialog->RadioBtn3, dialog->RadioBtn4,
                                  dialog->RadioBtn5};
        // Read before any click, so it tells what the dialog offered and not what was chosen. It
        // counts from 1, like `radio`: a stored format of 3 is reported as 4.
        if (shownChoice)
            for (int i = 0; i < 5; ++i)
                if (radios[i]->isChecked()) *shownChoice = i + 1;
        if (radio > 0) ClickButton(radios[radio - 1]);
        // A click toggles the box, so it is made only when the shown state differs from the wanted
        // one. With `extended` 1 and the box already checked, a click would clear it.
        if (extended >= 0 && dialog->cbExtended->isChecked() != (extended == 1))
            ClickButton(dialog->cbExtended);
        // Each way closes the dialog, which ends its loop and lets the save command go on.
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
    // The backslash works as a folder separator and the upper-case extension is accepted. Two
    // lines are skipped: c.mp2 exists but is no .mp3, and gone.mp3 doesn't exist. The header and
    // the blank line don't count, hence the "2 行" below.
    QVERIFY(test::WriteFile(Path("CD/list.m3u"), "#EXTM3U\r\nAlbum\\a.mp3\r\nAlbum/b.MP3\r\nAlbum/c.mp2\r\n"
                                                 "Album/gone.mp3\r\n\r\n"));
    auto form = MakeForm();
    form->lsbSource->addItem("/earlier/song.mp3");
    files_->Answers << Path("CD/list.m3u");
    form->btnOpenM3uClick();
    QCOMPARE(files_->Shown.size(), 1);
    QCOMPARE(files_->Shown[0].title, QStringLiteral("取歌曲清單"));
    QVERIFY(!files_->Shown[0].save);
    // Opening appends: the earlier song stays first, though no such file exists, because only the
    // playlist's lines are checked against the disk.
    QCOMPARE(form->SongList(),
             QStringList({"/earlier/song.mp3", Path("CD/Album/a.mp3"), Path("CD/Album/b.MP3")}));
    QVERIFY(form->pnlMsg->text().contains(QStringLiteral("2 行")));
    QVERIFY(form->btnMpPlay->isEnabled() && form->btnToWav->isEnabled() && form->btnSaveM3u->isEnabled() &&
            form->popAllGo->isEnabled() && form->btnSrcAllSelect->isEnabled());
    QVERIFY(form->btnSrcRandom->isEnabled()); // three songs

    // The same playlist again lists its songs twice.
    files_->Answers << Path("CD/list.m3u");
    form->btnOpenM3uClick();
    // Three songs and the same two again: duplicates are kept.
    QCOMPARE(form->lsbSource->count(), 5);

    // A playlist that names nothing usable says so.
    QVERIFY(test::WriteFile(Path("CD/empty.m3u"), "nothing.mp3\r\nother.wav\r\n"));
    form->LoadM3uFile(Path("CD/empty.m3u"));
    QCOMPARE(form->lsbSource->count(), 5);
    QVERIFY(form->pnlMsg->text().contains(QStringLiteral("加入 0 首")));
    QVERIFY(form->pnlMsg->text().contains(QStringLiteral("2 行")));
    // Skipped lines are reported in the status line alone, never in a message box.
    QVERIFY(boxes_->Shown.isEmpty());
}

// With no answer queued, the scripted file dialog acts as cancelled. A playlist that doesn't exist
// is passed over without a box, unlike the folder or FIFO in notAPlaylistIsRefused.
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
    // The name starts with byte 0xBA, which can't begin a UTF-8 character, so these lines can be
    // read only through the legacy code page.
    QVERIFY(test::WriteFile(Path("CD/Album/big5.m3u"), "\xBA\x71\xA6\xB1.mp3\r\n"));
    // The settings' code page decides; "BIG5" when the file names none.
    TIniFile(Path("prog/kestrel.INI")).WriteString("ID3TagEditor", "Charset", "BIG5");
    auto form = MakeForm();
    form->LoadM3uFile(Path("CD/Album/big5.m3u"));
    QCOMPARE(form->SongList(), QStringList({Path("CD/Album/歌曲.mp3")}));
}

void PlaylistFormTest::openShowsNormalisedPaths() {
    QVERIFY(QDir(dir_->path()).mkpath("elsewhere/deep"));
    // CD/c.mp3 is a decoy. Cancelling "link/.." as mere text would lead to it, and because it
    // exists the mistake would show as a wrong path and not just as a skipped line.
    for (const char *name : {"CD/Album/a.mp3", "CD/Album/b.mp3", "elsewhere/c.mp3", "CD/c.mp3"})
        QVERIFY(test::WriteFile(Path(name), "x"));
    // "link/.." is the folder above the link's target, not the playlist's folder.
    QVERIFY(QFile::link(Path("elsewhere/deep"), Path("CD/link")));
    // Four spellings: a detour through "..", a doubled slash, a link followed by "..", and an
    // absolute path with "/./". The first and the last name the same song, which is listed both
    // times.
    QVERIFY(test::WriteFile(Path("CD/list.m3u"), "Album/../Album/a.mp3\n./Album//b.mp3\nlink/../c.mp3\n" +
                                                     Path("CD/Album/./a.mp3").toUtf8() + "\n"));
    auto form = MakeForm();
    form->LoadM3uFile(Path("CD/list.m3u"));
    // The third path is expected in canonical form, since going through the link yields the real
    // place of the folder.
    QCOMPARE(form->SongList(),
             QStringList({Path("CD/Album/a.mp3"), Path("CD/Album/b.mp3"),
                          QFileInfo(Path("elsewhere/c.mp3")).canonicalFilePath(), Path("CD/Album/a.mp3")}));
}

// The radio number is one more than the format stored in the settings. "<dir>" stands for the
// temporary folder because Qt Test builds the rows before init has made one, and each row then
// gets its own.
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
    // The second name is not ASCII, so the comparison with the written file also covers its UTF-8
    // encoding.
    const QStringList songs{Path("CD/Album/a.mp3"), Path("CD/Album/二.mp3")};
    for (const QString &song : songs)
        QVERIFY(test::WriteFile(song, "x"));
    auto form = MakeForm();
    form->lsbSource->addItems(songs);
    files_->Answers << Path(playlist);
    AnswerOptionDialog(radio, Close::Button);
    form->btnSaveM3uClick();
    // Exactly one option dialog was answered. This catches a save that skips the dialog, which the
    // answer alone would not report at this point.
    QCOMPARE(optionDialogs_, 1);
    QCOMPARE(files_->Shown[0].title, QStringLiteral("專輯(播放清單)存檔"));
    QCOMPARE(files_->Shown[0].defaultSuffix, QStringLiteral("m3u"));
    // Radio button 4, for example, is stored as format 3.
    QCOMPARE(KestrelSettings().M3uLineFormat, radio - 1);
    QCOMPARE(QString::fromUtf8(test::ReadFile(Path(playlist))),
             QString(lines).replace("<dir>", dir_->path()));

    // Read back from where it lies, the songs come back in order.
    form->lsbSource->clear();
    form->LoadM3uFile(Path(playlist));
    QCOMPARE(form->SongList(), songs);
}

// Walks through four saves: an empty list, a new name without extension, a replacement refused and
// a replacement granted. The songs need not exist, as plain full-path lines are made from the
// paths alone.
void PlaylistFormTest::saveAddsExtensionAndAsksBeforeReplacing() {
    auto form = MakeForm();
    form->btnSaveM3uClick(); // empty list: no dialog at all
    QVERIFY(files_->Shown.isEmpty());

    form->lsbSource->addItems({"/m/a.mp3"});
    files_->Answers << Path("Name");
    // Radio 0 keeps the preselected full-path format, so the line below is the path as it stands
    // in the list.
    AnswerOptionDialog(0, Close::Button);
    form->btnSaveM3uClick();
    QCOMPARE(test::ReadFile(Path("Name.m3u")), QByteArray("/m/a.mp3\r\n"));

    // Replacing asks first; No writes nothing and shows no option dialog.
    form->lsbSource->addItems({"/m/b.mp3"});
    boxes_->Answers << mbNo;
    files_->Answers << Path("Name.m3u");
    // No option dialog answer is queued here, since none may appear: after No the count stays at 1
    // and the old content remains.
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
    // One file only: neither a "Name" without extension nor a leftover under a similar name.
    QCOMPARE(QDir(dir_->path()).entryList({"Name*"}, QDir::Files), QStringList({"Name.m3u"}));
}

void PlaylistFormTest::optionDialogRemembersItsChoice() {
    auto form = MakeForm();
    form->lsbSource->addItems({Path("CD/Album/a.mp3")});
    int shown = 0;
    files_->Answers << Path("one.m3u");
    AnswerOptionDialog(2, Close::Button, &shown);
    form->btnSaveM3uClick();
    // 4 is format 3, the value that freshly made settings hold.
    QCOMPARE(shown, 4); // full path at start

    files_->Answers << Path("two.m3u");
    AnswerOptionDialog(0, Close::Button, &shown);
    form->btnSaveM3uClick();
    QCOMPARE(shown, 2); // the choice made last
    // The format takes the song's last folder and its name, wherever the playlist lies:
    // CD/Album/a.mp3 saved from the folder above CD gives Album/a.mp3, not CD/Album/a.mp3.
    QCOMPARE(test::ReadFile(Path("two.m3u")), QByteArray("Album/a.mp3\r\n"));
}

// The dialog is given the caller's two variables and changes them when it is answered. Each block
// ends the dialog before they are checked. It is shown without a modal loop here, so the test can
// click directly instead of going through AnswerOptionDialog.
void PlaylistFormTest::optionDialogEscAndCloseBox() {
    int format = 2;
    bool extended = false;
    {
        Tm3uTypeOption dialog(format, extended, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("清單存檔選項"));
        QCOMPARE(dialog.TipHeader->text(), QStringLiteral("請選擇清單檔每一行的存入格式:"));
        QCOMPARE(dialog.btnOk->text(), QStringLiteral("確定(&Y)"));
        // Format 2 opens with the third button checked.
        QVERIFY(dialog.RadioBtn3->isChecked());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A click on a radio button hands the focus to the button.
        ClickButton(dialog.RadioBtn1);
        // Retried, since the focus may move only after the click has been handled.
        QTRY_VERIFY(dialog.btnOk->hasFocus());
        QVERIFY(dialog.RadioBtn1->isChecked());
        QTest::keyClick(&dialog, Qt::Key_Escape); // Esc answers as the button
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(format, 0);
    {
        Tm3uTypeOption dialog(format, extended, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ClickButton(dialog.RadioBtn4);
        ClickButton(dialog.cbExtended);
        dialog.close(); // the close box changes nothing
    }
    // Both clicks are discarded: the format stays at the 0 left by the Esc answer above, and not
    // at the 3 of button 4.
    QCOMPARE(format, 0);
    QVERIFY(!extended);
    {
        Tm3uTypeOption dialog(format, extended, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ClickButton(dialog.RadioBtn5);
        ClickButton(dialog.cbExtended);
        dialog.btnOk->click();
    }
    QCOMPARE(format, 4);
    QVERIFY(extended);
    {
        Tm3uTypeOption dialog(format, extended, nullptr);
        // A new dialog opens with the values the last one stored, 4 and true.
        QVERIFY(dialog.RadioBtn5->isChecked() && dialog.cbExtended->isChecked());
    }
    format = 0;
    extended = false;

    // Through the save command: the close box keeps the format used last.
    auto form = MakeForm();
    form->lsbSource->addItems({Path("CD/Album/a.mp3")});
    files_->Answers << Path("x.m3u");
    AnswerOptionDialog(1, Close::CloseBox);
    form->btnSaveM3uClick();
    // The close box drops the click on button 1 but doesn't call off the save: the file is still
    // written, with full-path lines.
    QCOMPARE(KestrelSettings().M3uLineFormat, 3);
    QCOMPARE(test::ReadFile(Path("x.m3u")), (Path("CD/Album/a.mp3") + "\r\n").toUtf8());
    files_->Answers << Path("y.m3u");
    AnswerOptionDialog(1, Close::Escape);
    form->btnSaveM3uClick();
    // Esc accepts the click on button 1, so the format becomes 0 and the line is the bare file
    // name.
    QCOMPARE(KestrelSettings().M3uLineFormat, 0);
    QCOMPARE(test::ReadFile(Path("y.m3u")), QByteArray("a.mp3\r\n"));
}

// An ID3 version 1 tag with the given title and artist (bytes of the tag's code page).
static QByteArray Id3v1(const QByteArray &title, const QByteArray &artist) {
    QByteArray tag("TAG");
    // Pads short text with zero bytes and cuts long text at 30. A field of any other length would
    // shift the ones behind it.
    tag += title.leftJustified(30, '\0', true) + artist.leftJustified(30, '\0', true);
    // Album, year and comment, left empty.
    tag += QByteArray(30 + 4 + 30, '\0');
    // The genre byte; 255 is the usual value for none.
    tag += char(255);
    return tag;
}

void PlaylistFormTest::relativeAndExtendedRoundTrip_data() {
    QTest::addColumn<int>("radio");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("playlist");
    QTest::addColumn<QString>("expected"); // <dir> for the temporary folder
    // Two steps up, because lists/sub lies two folders below the temporary folder that holds CD.
    const QString relative = "../../CD/Album/a.mp3\r\n../../CD/Album/二.mp3\r\n";
    QTest::newRow("relative") << 5 << false << "lists/sub/list.m3u" << relative;
    // Through a link the lines are made from the folder's real place, and read back from there.
    QTest::newRow("relative, through a link") << 5 << false << "linked/list.m3u" << relative;
    QTest::newRow("relative beside the songs") << 5 << false << "CD/Album/list.m3u"
                                               << "a.mp3\r\n二.mp3\r\n";
    // The first song's title line comes from its tag, artist before title. The second has no tag
    // and falls back to its file name without the extension.
    QTest::newRow("relative, extended")
        << 5 << true << "lists/sub/list.m3u8"
        << "#EXTM3U\r\n#EXTINF:2,藝人 - "
           "歌名\r\n../../CD/Album/a.mp3\r\n#EXTINF:2,二\r\n../../CD/Album/二.mp3\r\n";
    QTest::newRow("full path, extended")
        << 4 << true << "lists/full.m3u"
        << "#EXTM3U\r\n#EXTINF:2,藝人 - "
           "歌名\r\n<dir>/CD/Album/a.mp3\r\n#EXTINF:2,二\r\n<dir>/CD/Album/二.mp3\r\n";
}

void PlaylistFormTest::relativeAndExtendedRoundTrip() {
    QFETCH(int, radio);
    QFETCH(bool, extended);
    QFETCH(QString, playlist);
    QFETCH(QString, expected);
    if (!test::ToolsAvailable()) QSKIP("lame and sox are needed for the songs");
    QDir(dir_->path()).mkpath("lists/sub");
    QVERIFY(QFile::link(Path("lists/sub"), Path("linked")));
    const QStringList songs{Path("CD/Album/a.mp3"), Path("CD/Album/二.mp3")};
    // Real sound files are needed, as the extended form writes their length: two seconds give
    // "#EXTINF:2".
    for (const QString &song : songs)
        QVERIFY(test::MakeMp3(song, 2.0));
    // The first song's tag in Big5, the settings' code page; the second has none.
    QFile tagged(songs[0]);
    QVERIFY(tagged.open(QIODevice::Append));
    tagged.write(Id3v1("\xBA\x71\xA6\x57", "\xC3\xC0\xA4\x48"));
    tagged.close();
    TIniFile(Path("prog/kestrel.INI")).WriteString("ID3TagEditor", "Charset", "BIG5");

    auto form = MakeForm();
    form->lsbSource->addItems(songs);
    files_->Answers << Path(playlist);
    // The check box is set explicitly in both cases, so the row doesn't depend on what the dialog
    // shows at first.
    AnswerOptionDialog(radio, Close::Button, nullptr, extended ? 1 : 0);
    form->btnSaveM3uClick();
    QCOMPARE(optionDialogs_, 1);
    QVERIFY(boxes_->Shown.isEmpty());
    QCOMPARE(QString::fromUtf8(test::ReadFile(Path(playlist))),
             QString(expected).replace("<dir>", dir_->path()));

    // Read from another working folder, the same songs come back, with the #EXTINF titles.
    const QString before = QDir::currentPath();
    // Relative lines have to be resolved from the playlist's folder. From CD,
    // "../../CD/Album/a.mp3" taken against the working folder would miss the songs.
    QVERIFY(QDir::setCurrent(Path("CD")));
    form->lsbSource->clear();
    form->LoadM3uFile(Path(playlist));
    // Loaded directly as well, because the form's song list gives paths only and not the #EXTINF
    // facts.
    const m3u::LoadResult loaded = m3u::Load(Path(playlist), Path("prog"), "BIG5");
    // Restored before the comparisons: a failing one returns at once and would leave the process
    // in a folder that cleanup removes.
    QDir::setCurrent(before);
    QCOMPARE(form->SongList(), songs);
    // There is one entry for each song even when the file has no #EXTINF lines; such an entry has
    // an empty title and -1 seconds.
    QCOMPARE(loaded.extInf.size(), 2);
    QCOMPARE(loaded.extInf[0].title, extended ? QStringLiteral("藝人 - 歌名") : QString());
    QCOMPARE(loaded.extInf[1].seconds, extended ? 2 : -1);

    // The choices are kept in the settings file; absent keys mean the old full-path lines.
    form.reset();
    TKestrelSettings reread;
    reread.SettingsFile = Path("prog/kestrel.INI");
    QPoint position;
    QVERIFY(reread.ReadSettings(position));
    QCOMPARE(reread.M3uLineFormat, radio - 1);
    QCOMPARE(reread.M3uExtended, extended);
}

void PlaylistFormTest::readingExtInfAndDotDotLines() {
    for (const char *name : {"CD/Album/a.mp3", "CD/b.mp3"})
        QVERIFY(test::WriteFile(Path(name), "x"));
    // Of the five path lines, missing.mp3 is skipped and four would remain but for the count being
    // by song: a.mp3 takes 61 seconds, the first b.mp3 has no facts of its own, and the second
    // takes 7.
    QVERIFY(test::WriteFile(Path("CD/Album/list.m3u"), "#EXTM3U\n"
                                                       "#EXTINF:61,Someone - First\n"
                                                       "../Album/./a.mp3\n"
                                                       "#EXTINF:-1,Gone\n"
                                                       "missing.mp3\n"
                                                       "../b.mp3\n"
                                                       "#extinf:7 tvg-id=\"x\",Second, with a comma\n"
                                                       "<dir>/CD/Album/../b.mp3\n"));
    // The last line needs an absolute path containing "..", known only at run time, so the file is
    // read back and written again with the folder filled in.
    QByteArray text = test::ReadFile(Path("CD/Album/list.m3u"));
    QVERIFY(test::WriteFile(Path("CD/Album/list.m3u"), text.replace("<dir>", dir_->path().toUtf8())));
    const m3u::LoadResult result = m3u::Load(Path("CD/Album/list.m3u"), Path("prog"), "BIG5");
    QCOMPARE(result.songs, QStringList({Path("CD/Album/a.mp3"), Path("CD/b.mp3"), Path("CD/b.mp3")}));
    QCOMPARE(result.skipped, 1);
    QCOMPARE(result.extInf.size(), 3);
    QCOMPARE(result.extInf[0].seconds, 61);
    QCOMPARE(result.extInf[0].title, QStringLiteral("Someone - First"));
    // The facts before a line that names nothing do not pass to the next song.
    QCOMPARE(result.extInf[1].seconds, -1);
    QVERIFY(result.extInf[1].title.isEmpty());
    // The tag is matched in lower case too. What stands between the number and the first comma is
    // ignored, and later commas belong to the title.
    QCOMPARE(result.extInf[2].seconds, 7);
    QCOMPARE(result.extInf[2].title, QStringLiteral("Second, with a comma"));

    // A ".m3u8" is UTF-8 by its name: bytes that are no UTF-8 do not switch it to the legacy code page.
    QVERIFY(test::WriteFile(Path("CD/Album/歌曲.mp3"), "x"));
    QVERIFY(test::WriteFile(Path("CD/Album/big5.m3u8"), "\xBA\x71\xA6\xB1.mp3\r\n歌曲.mp3\r\n"));
    const m3u::LoadResult utf8 = m3u::Load(Path("CD/Album/big5.m3u8"), Path("prog"), "BIG5");
    QCOMPARE(utf8.songs, QStringList({Path("CD/Album/歌曲.mp3")}));
    QCOMPARE(utf8.skipped, 1);
}

void PlaylistFormTest::songsNoLineCanHoldAreLeftOut() {
    // Three of the five can't be written: a line feed or carriage return would split the line, and
    // a backslash would be read back as a folder separator.
    const QStringList songs{Path("CD/Album/a\nb.mp3"), Path("CD/Album/ok.mp3"), Path("CD/Album/c\rd.mp3"),
                            Path("CD/Album/back\\slash.mp3"), Path("CD/Album/#hash.mp3")};
    for (const QString &song : songs)
        QVERIFY(test::WriteFile(song, "x"));
    auto form = MakeForm();
    form->lsbSource->addItems(songs);
    files_->Answers << Path("CD/Album/list.m3u");
    AnswerOptionDialog(1, Close::Button);
    form->btnSaveM3uClick();
    // A name starting with "#" is kept from reading as a comment.
    QCOMPARE(test::ReadFile(Path("CD/Album/list.m3u")), QByteArray("ok.mp3\r\n./#hash.mp3\r\n"));
    QCOMPARE(boxes_->Shown.size(), 1);
    QCOMPARE(boxes_->Shown[0].icon, MsgIcon::Warning);
    // A reference into Shown, good only until Shown is cleared further down.
    const QString &text = boxes_->Shown[0].text;
    QVERIFY2(text.contains(QStringLiteral("下列 3 首歌曲")), qPrintable(text));
    // The box shows each line break as "⏎", so a path stays on one line and can still be
    // recognised.
    QVERIFY(text.contains(Path("CD/Album/a⏎b.mp3")) && text.contains(Path("CD/Album/c⏎d.mp3")) &&
            text.contains(Path("CD/Album/back\\slash.mp3")));
    QVERIFY(!text.contains(QStringLiteral("ok.mp3")));

    form->lsbSource->clear();
    form->LoadM3uFile(Path("CD/Album/list.m3u"));
    // The "./" put before "#hash.mp3" is gone again after reading.
    QCOMPARE(form->SongList(), QStringList({Path("CD/Album/ok.mp3"), Path("CD/Album/#hash.mp3")}));

    // The same for the external player's temporary playlist.
    boxes_->Shown.clear();
    form->lsbSource->clear();
    form->lsbSource->addItems(songs);
    // A program that ends at once with success, so no real player is started.
    KestrelSettings().PlayerPath = "/bin/true";
    form->Button6Click();
    // These lines are full paths and begin with "/", so the "#" name needs no "./" in front.
    QCOMPARE(test::ReadFile(Path("song$$$.M3U")),
             (Path("CD/Album/ok.mp3") + "\r\n" + Path("CD/Album/#hash.mp3") + "\r\n").toUtf8());
    QCOMPARE(boxes_->Shown.size(), 1);
}

// None of these may be read like a playlist: /dev/zero never ends, and opening a FIFO for reading
// normally waits for a writer. The kind and size therefore have to be checked before any content
// is read.
void PlaylistFormTest::notAPlaylistIsRefused_data() {
    QTest::addColumn<QString>("playlist"); // <dir> for the temporary folder
    QTest::addColumn<QString>("message");
    QTest::newRow("device") << "/dev/zero"
                            << "不是一般檔案";
    QTest::newRow("fifo") << "<dir>/fifo.m3u"
                          << "不是一般檔案";
    QTest::newRow("folder") << "<dir>/CD"
                            << "不是一般檔案";
    QTest::newRow("17 MiB") << "<dir>/huge.m3u"
                            << "超過 16 MB";
}

void PlaylistFormTest::notAPlaylistIsRefused() {
    QFETCH(QString, playlist);
    QFETCH(QString, message);
    playlist.replace("<dir>", dir_->path());
    QVERIFY(mkfifo(Path("fifo.m3u").toLocal8Bit().constData(), 0600) == 0);
    {
        QFile huge(Path("huge.m3u"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Sets the length to 17,825,792 bytes without writing any data, just enough to pass the 16
        // MB limit.
        QVERIFY(huge.resize(17 * 1024 * 1024));
    }
    QVERIFY(test::WriteFile(Path("CD/Album/a.mp3"), "x"));
    auto form = MakeForm();
    form->lsbSource->addItem(Path("CD/Album/a.mp3"));
    form->LoadM3uFile(playlist);
    // A refused file leaves the list as it was.
    QCOMPARE(form->SongList(), QStringList({Path("CD/Album/a.mp3")}));
    QCOMPARE(boxes_->Shown.size(), 1);
    QCOMPARE(boxes_->Shown[0].icon, MsgIcon::Error);
    // The box names the reason and the path, so the user can tell which file was refused.
    QVERIFY2(boxes_->Shown[0].text.contains(message) && boxes_->Shown[0].text.contains(playlist),
             qPrintable(boxes_->Shown[0].text));
}

QTEST_MAIN(PlaylistFormTest)
#include "playlist_form_test.moc"
