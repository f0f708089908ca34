// SPDX-License-Identifier: MIT
// The main window against the real engine, real files and a real settings file: start-up, the
// file browser and song list with their enabling rules, the settings page, converting and
// playing, the external player, and the mends of the song runner and the start-up.
#include "Tagedfrm.h"
#include "binding/quiver2_component.h"
#include "file_dialogs.h"
#include "kestrel_fixture.h"
#include "main_form.h"
#include "song_list_view.h"
#include "songlist/song_runner.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/native_path.h"
#include "util/pathdlg.h"
#include "util/settings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel;
using kestrel::TfrmID3Main;

class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startupWithoutSettingsFile();
    void startupWithSettingsFile();
    void failedEngineLoadKeepsSettings();
    void addingFilesTwice();
    void fileListFromTheRoot();
    void fileBrowserListsNamesNotInUtf8();
    void shuffleNeedsThreeSongs();
    void selectDeleteAndMove();
    void statusLineHints();
    void disabledButtonsLookDisabled();
    void aboutReturnsToFirstPage();
    void tagEditorOpensForTheFocusedSong();
    void settingsPageOkAndCancel();
    void settingsPageNamingRule();
    void settingsPageHomeFolder_data();
    void settingsPageHomeFolder();
    void folderChooserRefusesUnwritableFolders();
    void convertWithoutWavFolderAsksForOne();
    void convertAllWithoutPrefix();
    void convertSelectedWithPrefix();
    void brokenSongDoesNotStopTheBatch();
    void missingWavFolderIsSaidOnceAndEndsTheBatch();
    void fullDiskEndsTheBatch();
    void earlierWavSurvivesAFailedOrStoppedConversion();
    void sameNameInTwoFoldersGetsDistinctWav();
    void stopConversion();
    void playNextAndStop();
    void songListKeysMenuAndPlayingMark();
    void playDuringConversion();
    void playQueueEndsSilently();
    void externalPlayerGetsPlaylistAsArgument();
    void shortcutKeys();

private:
    std::unique_ptr<TMainForm> MakeForm(const QString &engineFolder = QString());
    QString MusicFolder(int songs, const QString &name = QStringLiteral("music"));
    void AddAll(TMainForm &form, const QString &folder);
    bool WaitForQueue(TMainForm &form, int timeoutMs = 20000);
    QString Path(const QString &name) const { return dir_->filePath(name); }

    // The order of these members matters: each Scoped object holds a pointer to the scripted one
    // declared before it. Members are destroyed in reverse order, so the pointer's holder goes
    // first even without cleanup().
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedMessageBoxes> boxes_;
    std::unique_ptr<ScopedMessageBoxes> scopedBoxes_;
    std::unique_ptr<ScriptedFileDialogs> files_;
    std::unique_ptr<ScopedFileDialogs> scopedFiles_;
};

// Resets the global settings before each case, since KestrelSettings() is shared by the whole
// process and would carry one case's values into the next. ProgramFile decides where the settings
// file goes (prog/kestrel.INI), and CurrentFolder is the start folder that the playlist for the
// external player is written to.
void MainFormTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QDir(dir_->path()).mkpath("prog");
    QDir(dir_->path()).mkpath("start");
    QDir(dir_->path()).mkpath("wav");
    KestrelSettings() = TKestrelSettings();
    KestrelSettings().ProgramFile = Path("prog/kestrel");
    KestrelSettings().CurrentFolder = Path("start");
    boxes_ = std::make_unique<ScriptedMessageBoxes>();
    scopedBoxes_ = std::make_unique<ScopedMessageBoxes>(boxes_.get());
    files_ = std::make_unique<ScriptedFileDialogs>();
    scopedFiles_ = std::make_unique<ScopedFileDialogs>(files_.get());
}

// Takes the scripted dialogs out of use before deleting them: each Scoped object goes before the
// object it points to. The temporary folder goes last, and the cases' windows are local variables,
// so a window has already written its settings there by now.
void MainFormTest::cleanup() {
    scopedFiles_.reset();
    files_.reset();
    scopedBoxes_.reset();
    boxes_.reset();
    dir_.reset();
}

// Skips the calling test case when the engine or the tools that make its songs are missing.
#define REQUIRE_ENGINE()                                                                                     \
    do {                                                                                                     \
        if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");                                   \
        if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");                                  \
    } while (false)

// Opens a shown and activated window. Without an argument it uses the built engine's folder and
// drops the boxes recorded so far, so a case starts counting from zero. With a folder it keeps
// them, which lets failedEngineLoadKeepsSettings() read the load error. Settings a case needs at
// start-up have to be in the file before this call.
std::unique_ptr<TMainForm> MainFormTest::MakeForm(const QString &engineFolder) {
    auto form = std::make_unique<TMainForm>(
        TMainFormOptions{engineFolder.isEmpty() ? test::EngineFolder() : engineFolder});
    // The batch in this process, song after song; the batch in worker processes has its own tests.
    form->ConvertWorkerProgram.clear();
    form->show();
    // Active, as a window the user works in: focus changes and window-wide keys need it.
    QApplication::setActiveWindow(form.get());
    (void)QTest::qWaitForWindowActive(form.get(), 1000);
    if (engineFolder.isEmpty())
        boxes_->Shown.clear(); // without a built engine, the cases that need none still run
    return form;
}

// Makes a folder with songs numbered from 1, padded to two digits, so that name order and number
// order agree: song02.mp3 comes before song10.mp3. Returns a null string as soon as one song
// cannot be made, so callers check isEmpty() before going on.
QString MainFormTest::MusicFolder(int songs, const QString &name) {
    const QString folder = Path(name);
    QDir().mkpath(folder);
    for (int i = 1; i <= songs; ++i)
        if (!test::MakeMp3(folder + QStringLiteral("/song%1.mp3").arg(i, 2, 10, QLatin1Char('0'))))
            return QString();
    return folder;
}

// Appends every song of a folder to the song list by the same way a user takes: open the folder,
// select all, move across. Calling it twice with different folders lists both. A failed QVERIFY
// leaves this helper and marks the case as failed, but the caller's next line still runs.
void MainFormTest::AddAll(TMainForm &form, const QString &folder) {
    QVERIFY(form.DL1->SetDirectory(folder));
    form.btnFileAllSelectClick();
    form.btnFileToSrcClick();
}

// Runs the event loop until the runner reports the end of its queue, or returns false after the
// timeout. The spy counts signals from its creation on, so call this right after starting a batch
// with no event loop in between; a queue that ended earlier would be waited for in vain. Cases
// where the queue may end inside the click itself make their own spy first.
bool MainFormTest::WaitForQueue(TMainForm &form, int timeoutMs) {
    QSignalSpy finished(form.Runner, &SongRunner::queueFinished);
    return finished.count() > 0 || finished.wait(timeoutMs);
}

// ---------------------------------------------------------------------------------------------

void MainFormTest::startupWithoutSettingsFile() {
    const QString ini = Path("prog/kestrel.INI");
    {
        // The window lives in a block of its own because its closing writes the settings file that
        // is read below.
        auto form = MakeForm();
        QCOMPARE(KestrelSettings().SettingsFile, ini);
        QCOMPARE(form->pc1->currentIndex(), 0);
        QVERIFY(!form->pnlStatus->isVisible() && !form->pnlPbar->isVisible());
        QVERIFY(form->btnOpenM3u->isEnabled() && form->btnID3Editor->isEnabled() &&
                form->btnHelp->isEnabled() && form->btnExit->isEnabled());
        QVERIFY(!form->btnSaveM3u->isEnabled() && !form->btnToWav->isEnabled());
        // These buttons act on songs in the list or on a running playback, and at the start there
        // is neither.
        for (QToolButton *button :
             {form->btnSrcDelete, form->btnSrcAllSelect, form->btnSrcNoSelect, form->btnSrcRandom,
              form->btnMoveUp, form->btnMoveDown, form->btnMpPlay, form->btnMpStop})
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(!form->popAllGo->isEnabled() && !form->popSelGo->isEnabled() &&
                !form->popStopGo->isEnabled());
        QCOMPARE(KestrelSettings().M3uLineFormat, 3);
        // Opening the window must not create the file; it appears with the closing.
        QVERIFY(!QFileInfo::exists(ini));
        if (test::EngineAvailable()) QVERIFY(form->Engine->EngineLoaded());
    }
    // Closing writes the file with both sections and all six keys.
    TIniFile file(ini);
    // The order of the names counts too, as ReadSection() is compared with an ordered list.
    QCOMPARE(file.ReadSection("FormPosition"), QStringList({"Left", "Top"}));
    QCOMPARE(file.ReadSection("Options"),
             QStringList({"WAVtargetPath", "MPsourcePath", "PlayerPath", "DefWavFileName"}));
}

void MainFormTest::startupWithSettingsFile() {
    const QString music = Path("music");
    QDir().mkpath(music);
    // The browser goes by the file name, so one byte of content will do. The four names cover
    // small, capital and mixed endings and one that must be left out.
    for (const char *name : {"a.mp3", "B.MP3", "c.wav", "d.Mp3"})
        QVERIFY(test::WriteFile(music + "/" + name, "x"));
    // The file has to be complete before MakeForm(), because start-up reads it.
    TIniFile file(Path("prog/kestrel.INI"));
    file.WriteString("Options", "WAVtargetPath", Path("wav") + "/");
    file.WriteString("Options", "MPsourcePath", music);
    file.WriteString("Options", "DefWavFileName", "Track");
    file.WriteString("Options", "PlayerPath", "/usr/bin/true");

    {
        auto form = MakeForm();
        QCOMPARE(KestrelSettings().WAVTargetPath, Path("wav") + "/");
        QCOMPARE(form->DL1->Directory(), music);
        QCOMPARE(form->flist->count(), 3); // the .mp3 files whatever the case, not the .wav
        // The order ignores case: by character code "B.MP3" would come before "a.mp3", as B is 66
        // and a is 97.
        QCOMPARE(form->flist->item(0)->text(), QStringLiteral("a.mp3"));
        QVERIFY(form->btnFileAllSelect->isEnabled());
        QVERIFY(!form->btnFileToSrc->isEnabled()); // nothing selected yet
        // A new folder is remembered for the next start.
        QVERIFY(form->DL1->SetDirectory(Path("start")));
    }
    // The object was made before the window and wrote the music folder itself; now it has to
    // return what the window stored on closing, the folder opened last.
    QCOMPARE(file.ReadString("Options", "MPsourcePath", ""), Path("start"));
    QCOMPARE(file.ReadString("Options", "PlayerPath", ""), QStringLiteral("/usr/bin/true"));
    // Written above as WAVtargetPath and read here as WAVTargetPath: key names are matched without
    // regard to case.
    QCOMPARE(file.ReadString("Options", "WAVTargetPath", ""), Path("wav") + "/");
}

void MainFormTest::failedEngineLoadKeepsSettings() {
    TIniFile file(Path("prog/kestrel.INI"));
    file.WriteString("Options", "WAVtargetPath", Path("wav") + "/");
    file.WriteString("Options", "DefWavFileName", "Song");
    file.WriteString("Options", "MPsourcePath", Path("start"));
    QTemporaryDir noEngine;
    {
        auto form = MakeForm(noEngine.path() + "/");
        QVERIFY(!form->Engine->EngineLoaded());
        QCOMPARE(boxes_->Shown.size(), 1);
        QVERIFY2(boxes_->Shown[0].text.startsWith(
                     QStringLiteral("Can't load dll file!\n\n程式庫檔案: libquiver2.so.1\n"
                                    "搜尋過的資料夾:\n    ") +
                     noEngine.path() + "/\n"),
                 qPrintable(boxes_->Shown[0].text));
        QCOMPARE(boxes_->Shown[0].icon, MsgIcon::Error);
        // The rest of the start-up ran all the same.
        QCOMPARE(KestrelSettings().WAVTargetPath, Path("wav") + "/");
        QCOMPARE(form->DL1->Directory(), Path("start"));

        // Converting without an engine reports each song instead of stopping silently.
        form->AppendSongs({"/nowhere/a.mp3"});
        QSignalSpy finished(form->Runner, &SongRunner::queueFinished);
        form->popAllGoClick();
        QVERIFY(finished.count() == 1 || finished.wait(2000));
        QCOMPARE(boxes_->Shown.size(), 2);
        QVERIFY(boxes_->Shown[1].text.contains("a.mp3"));
        QVERIFY(!form->pnlStatus->isVisible());
    }
    QCOMPARE(file.ReadString("Options", "WAVTargetPath", ""), Path("wav") + "/");
    QCOMPARE(file.ReadString("Options", "DefWavFileName", ""), QStringLiteral("Song"));
}

void MainFormTest::addingFilesTwice() {
    const QString music = Path("music");
    QDir().mkpath(music);
    for (const char *name : {"a.mp3", "b.mp3"})
        QVERIFY(test::WriteFile(music + "/" + name, "x"));
    auto form = MakeForm();
    QVERIFY(form->DL1->SetDirectory(music));
    QCOMPARE(form->flist->count(), 2);

    form->btnFileAllSelectClick();
    QVERIFY(form->btnFileToSrc->isEnabled() && form->btnFileNoSelect->isEnabled());
    form->btnFileToSrcClick();
    QCOMPARE(form->SongList(), QStringList({music + "/a.mp3", music + "/b.mp3"}));
    QCOMPARE(form->flist->SelectedCount(), 0);
    QVERIFY(!form->btnFileToSrc->isEnabled() && !form->btnFileNoSelect->isEnabled());
    QVERIFY(form->btnMpPlay->isEnabled() && form->popAllGo->isEnabled() && form->btnToWav->isEnabled() &&
            form->btnSrcAllSelect->isEnabled() && form->btnSaveM3u->isEnabled());
    QVERIFY(!form->btnSrcRandom->isEnabled());

    // The same files again: listed twice, no comparison with what is there.
    form->flist->item(1)->setSelected(true);
    form->flistClick();
    form->btnFileToSrcClick();
    QCOMPARE(form->lsbSource->count(), 3);
    QCOMPARE(form->lsbSource->Song(2), music + "/b.mp3");
    QVERIFY(form->btnSrcRandom->isEnabled());

    form->btnFileAllSelectClick();
    form->btnFileNoSelectClick();
    QCOMPARE(form->flist->SelectedCount(), 0);
    QVERIFY(!form->btnFileToSrc->isEnabled());
}

void MainFormTest::fileListFromTheRoot() {
    auto form = MakeForm();
    QVERIFY(form->DL1->SetDirectory("/"));
    QCOMPARE(form->DL1->Directory(), QStringLiteral("/"));
    // In the root folder the drive box and the first row of the folder list show the same "/".
    QCOMPARE(form->DriveComboBox1->Drive(), QStringLiteral("/"));
    QCOMPARE(form->DL1->item(0)->text(), QStringLiteral("/"));
    // Songs of a root folder are joined with one slash.
    for (int i = 0; i < form->flist->count(); ++i)
        form->flist->item(i)->setSelected(true);
    // The number depends on the machine and may be 0, so the song list is compared with this count
    // instead of a fixed one.
    const int files = form->flist->count();
    form->btnFileToSrcClick();
    QCOMPARE(form->lsbSource->count(), files);
    // A plain join of folder, slash and name would give "//a.mp3" for a song in the root; "/a.mp3"
    // is expected.
    for (const QString &song : form->SongList())
        QVERIFY(song.startsWith('/') && !song.startsWith("//"));
    // Walking down and up again.
    form->DL1->OpenRow(form->DL1->count() - 1);
    QVERIFY(form->DL1->Directory() != QStringLiteral("/"));
    // Row 0 is the root itself, so from a folder one level down it leads straight back up.
    form->DL1->OpenRow(0);
    QCOMPARE(form->DL1->Directory(), QStringLiteral("/"));
}

// A folder of an older system's archive: "音樂.mp3" in Big5 and "café.mp3" in Latin-1 bytes
// beside a UTF-8 name, and a sub-folder named in Big5 ("歌"). The browser lists them all, shown
// with replacement characters, opens the folder, and adds the songs with their own bytes.
void MainFormTest::fileBrowserListsNamesNotInUtf8() {
    const QByteArray music = QFile::encodeName(Path("archive"));
    QVERIFY(QDir().mkpath(Path("archive")));
    QCOMPARE(::mkdir((music + "/\xBA\x71").constData(), 0700), 0);
    const QList<QByteArray> names{"\xAD\xB5\xBC\xD6.mp3", "caf\xE9.MP3", "plain.mp3", "notes.txt",
                                  "\xBA\x71/\xA6\xB1.mp3"};
    for (const QByteArray &name : names) {
        const int fd = ::open((music + "/" + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    auto form = MakeForm();
    QVERIFY(form->DL1->SetDirectory(PathFromNative(music)));
    QStringList shown;
    for (int i = 0; i < form->flist->count(); ++i)
        shown << form->flist->item(i)->text();
    QCOMPARE(shown, QStringList({QStringLiteral("caf\uFFFD.MP3"), QStringLiteral("plain.mp3"),
                                 QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD.mp3")}));
    form->btnFileAllSelectClick();
    form->btnFileToSrcClick();
    QStringList added;
    for (const QString &song : form->SongList())
        added << QString::fromLatin1(NativePath(song).toHex());
    QCOMPARE(added, QStringList({QString::fromLatin1((music + "/caf\xE9.MP3").toHex()),
                                 QString::fromLatin1((music + "/plain.mp3").toHex()),
                                 QString::fromLatin1((music + "/\xAD\xB5\xBC\xD6.mp3").toHex())}));
    // The sub-folder, below the chain down to the folder, and opened.
    const QListWidgetItem *last = form->DL1->item(form->DL1->count() - 1);
    QCOMPARE(last->text().trimmed(), QStringLiteral("\uFFFDq")); // 0x71 is "q"
    form->DL1->OpenRow(form->DL1->count() - 1);
    QCOMPARE(NativePath(form->DL1->Directory()), music + "/\xBA\x71");
    QCOMPARE(form->flist->count(), 1);
    QCOMPARE(form->flist->item(0)->text(), QStringLiteral("\uFFFD\uFFFD.mp3"));
    // QTemporaryDir passes over names that are not UTF-8: they go by their bytes.
    for (const QByteArray &name : names)
        ::unlink((music + "/" + name).constData());
    ::rmdir((music + "/\xBA\x71").constData());
}

void MainFormTest::shuffleNeedsThreeSongs() {
    auto form = MakeForm();
    form->LoadM3uFile(Path("none.m3u")); // unreadable: an error, nothing added
    QCOMPARE(form->lsbSource->count(), 0);
    const QString music = Path("music");
    QDir().mkpath(music);
    for (int i = 0; i < 3; ++i)
        QVERIFY(test::WriteFile(music + QStringLiteral("/%1.mp3").arg(i), "x"));
    QVERIFY(form->DL1->SetDirectory(music));
    // Two songs go over first and the third on its own, so that the step from two to three is what
    // enables the shuffle button.
    form->flist->item(0)->setSelected(true);
    form->flist->item(1)->setSelected(true);
    form->btnFileToSrcClick();
    QVERIFY(!form->btnSrcRandom->isEnabled());
    form->flist->item(2)->setSelected(true);
    form->btnFileToSrcClick();
    QVERIFY(form->btnSrcRandom->isEnabled());

    form->btnSrcAllSelectClick();
    QVERIFY(form->popSelGo->isEnabled());
    // The songs were added in name order, so this list is already sorted and can be compared with
    // the sorted result. That proves no song was lost or doubled; the new order itself is not
    // checked, since a shuffle may happen to return the old one.
    const QStringList before = form->SongList();
    form->btnSrcRandomClick();
    QStringList after = form->SongList();
    // All songs were selected before the shuffle. Afterwards no selection is left, so the commands
    // that work on one are disabled.
    QVERIFY(!form->popSelGo->isEnabled() && !form->btnMoveUp->isEnabled() && !form->btnMoveDown->isEnabled());
    std::sort(after.begin(), after.end());
    QCOMPARE(after, before);
}

void MainFormTest::selectDeleteAndMove() {
    auto form = MakeForm();
    // Added straight to the widget, without the window's own AppendSongs(), so the buttons follow
    // only when a handler runs.
    form->lsbSource->addItems({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"});
    form->btnSrcAllSelectClick();
    QVERIFY(form->btnSrcNoSelect->isEnabled() && form->btnSrcDelete->isEnabled() &&
            form->popSelGo->isEnabled());
    // Moving works on one entry; with all four selected neither direction is offered.
    QVERIFY(!form->btnMoveUp->isEnabled() && !form->btnMoveDown->isEnabled());
    form->btnSrcNoSelectClick();
    QCOMPARE(form->SelectedSongs().size(), 0);
    QVERIFY(!form->btnSrcDelete->isEnabled() && !form->popSelGo->isEnabled());

    // A click on the first entry: down only; moving it down twice.
    QTest::mouseClick(form->lsbSource->viewport(), Qt::LeftButton, {},
                      form->lsbSource->visualItemRect(form->lsbSource->item(0)).center());
    QCOMPARE(form->lsbSource->currentRow(), 0);
    QVERIFY(!form->btnMoveUp->isEnabled() && form->btnMoveDown->isEnabled() &&
            form->btnSrcDelete->isEnabled());
    // One handler serves both arrows and tells the direction by the button passed in. The list
    // goes from 1 2 3 4 to 2 1 3 4 and then to 2 3 1 4; the current row follows the moved song
    // from 0 to 2.
    form->btnMoveUpClick(form->btnMoveDown);
    form->btnMoveUpClick(form->btnMoveDown);
    QCOMPARE(form->SongList(), QStringList({"/m/2.mp3", "/m/3.mp3", "/m/1.mp3", "/m/4.mp3"}));
    QCOMPARE(form->lsbSource->currentRow(), 2);
    // The third step down gives 2 3 4 1 and puts the song on the last row, where the down arrow
    // has to go out. The step up below restores 2 3 1 4.
    form->btnMoveUpClick(form->btnMoveDown);
    QCOMPARE(form->lsbSource->currentRow(), 3);
    QVERIFY(form->btnMoveUp->isEnabled() && !form->btnMoveDown->isEnabled());
    form->btnMoveUpClick(form->btnMoveUp);
    QCOMPARE(form->SongList(), QStringList({"/m/2.mp3", "/m/3.mp3", "/m/1.mp3", "/m/4.mp3"}));

    // A move with the keyboard counts as a click: the entry above the last one can go both ways.
    form->btnSrcNoSelectClick();
    form->lsbSource->setFocus();
    // Clearing the selection keeps the current row at 2, so the Up key lands on row 1. That row
    // has a neighbour on both sides, hence both arrows.
    QTest::keyClick(form->lsbSource, Qt::Key_Up);
    QCOMPARE(form->lsbSource->currentRow(), 1);
    QVERIFY(form->btnMoveUp->isEnabled() && form->btnMoveDown->isEnabled() &&
            form->btnSrcDelete->isEnabled());

    // Deleting the selected entries.
    form->btnSrcNoSelectClick();
    // The list is 2 3 1 4 here. Removing rows 0 and 3 together leaves 3 and 1; deleting from the
    // top without allowing for the shifted rows would hit the wrong entry.
    form->lsbSource->item(0)->setSelected(true);
    form->lsbSource->item(3)->setSelected(true);
    form->btnSrcDeleteClick();
    QCOMPARE(form->SongList(), QStringList({"/m/3.mp3", "/m/1.mp3"}));
    QVERIFY(!form->btnSrcDelete->isEnabled() && !form->btnMoveUp->isEnabled() &&
            !form->btnSrcRandom->isEnabled());
    // With the last song gone, every command that needs a list must go out as well, the shortcuts'
    // menu items included.
    form->btnSrcAllSelectClick();
    form->btnSrcDeleteClick();
    QCOMPARE(form->lsbSource->count(), 0);
    QVERIFY(!form->btnMpPlay->isEnabled() && !form->btnToWav->isEnabled() && !form->btnSaveM3u->isEnabled() &&
            !form->popAllGo->isEnabled() && !form->btnSrcAllSelect->isEnabled());
}

void MainFormTest::statusLineHints() {
    auto form = MakeForm();
    // A widget without a hint gives an empty string, which DisplayHint() turns into the program's
    // name and version in the status line.
    QCOMPARE(TMainForm::HintOf(form->pnlSelect), QString());
    QCOMPARE(TMainForm::HintOf(form->Label1), QStringLiteral(" 請輸入相關設定並按 [確定]."));
    QCOMPARE(TMainForm::HintOf(form->btnOpenM3u), QStringLiteral(" 取出磁碟中的歌曲清單檔案(*.m3u)."));
    form->DisplayHint(TMainForm::HintOf(form->pnlSelect));
    QCOMPARE(form->pnlMsg->text(), QStringLiteral(" Kestrel v1.01"));

    // The mouse over a tool button, then over the bare column between the speed buttons.
    QTest::mouseMove(form->btnSaveM3u);
    // The hint arrives through mouse events, so QTRY_COMPARE keeps the event loop running until
    // the text is there.
    QTRY_COMPARE(form->pnlMsg->text(), QStringLiteral(" 將歌曲清單存入磁碟中."));
    // Five pixels above the lower edge of the panel lies bare ground with no button, so the text
    // has to fall back to the name and version.
    QTest::mouseMove(form->pnlSelect, QPoint(20, form->pnlSelect->height() - 5));
    QTRY_COMPARE(form->pnlMsg->text(), QStringLiteral(" Kestrel v1.01"));
    QTest::mouseMove(form->lsbSource);
    QTRY_COMPARE(form->pnlMsg->text(), QStringLiteral(" 歌曲清單 - 請選取欲處理的歌曲檔案."));
}

namespace {

// How far a picture stands out from its background: the mean distance of each pixel's grey
// level from the most common one, over the whole button.
double Contrast(const QImage &picture) {
    // In this format a pixel is one byte, so the scan line's bytes can serve directly as indexes
    // into the 256 counters.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    int histogram[256] = {};
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            ++histogram[grey.constScanLine(y)[x]];
    const int background = int(std::max_element(std::begin(histogram), std::end(histogram)) - histogram);
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            sum += std::abs(grey.constScanLine(y)[x] - background);
    return sum / (grey.width() * grey.height());
}

} // namespace

// A disabled picture button is drawn much fainter than an enabled one, so the two states can
// be told apart at a glance.
void MainFormTest::disabledButtonsLookDisabled() {
    auto form = MakeForm();
    for (QToolButton *button : {form->btnFileToSrc, form->btnSrcDelete, form->btnMoveUp, form->btnMoveDown,
                                form->btnSaveM3u, form->btnToWav}) {
        // The state is set by hand, whatever the list holds, so that the same button is pictured
        // both ways.
        button->setEnabled(true);
        const double enabled = Contrast(button->grab().toImage());
        button->setEnabled(false);
        const double disabled = Contrast(button->grab().toImage());
        qInfo("%s: contrast %.2f enabled, %.2f disabled", qPrintable(button->objectName()), enabled,
              disabled);
        // The disabled picture must have less than half the contrast: with 20.00 enabled, 9.99
        // passes and 10.00 fails.
        QVERIFY2(disabled < enabled * 0.5, qPrintable(button->objectName()));
    }
}

void MainFormTest::aboutReturnsToFirstPage() {
    auto form = MakeForm();
    form->pc1->setCurrentIndex(1);
    QString caption;
    // btnHelpClick() does not return until the modal dialog closes, so the answer has to be queued
    // first; the timer fires in the dialog's own event loop. Without it the case would hang on the
    // line that opens the dialog.
    QTimer::singleShot(0, this, [&] {
        QWidget *about = QApplication::activeModalWidget();
        QVERIFY(about);
        caption = about->windowTitle();
        about->findChild<QPushButton *>("btnOk")->click();
    });
    form->btnHelpClick();
    QCOMPARE(caption, QStringLiteral("說明"));
    // The window was put on the settings page before, so page 0 shows that the command itself went
    // back.
    QCOMPARE(form->pc1->currentIndex(), 0);
}

void MainFormTest::tagEditorOpensForTheFocusedSong() {
    auto form = MakeForm();
    form->lsbSource->addItems({"/m/a.mp3", "/m/b.mp3"});
    QStringList shown;
    // Answers one editor dialog: notes the file it was opened with and closes it. It is queued
    // anew before each of the two clicks, because a single-shot timer fires once and an unanswered
    // dialog would block the case.
    auto answer = [&] {
        auto *editor = qobject_cast<TfrmID3Main *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        shown << editor->InitialFile;
        editor->reject();
    };
    QTimer::singleShot(0, this, answer);
    form->btnID3EditorClick(); // nothing selected: no file
    form->lsbSource->setCurrentRow(1);
    // The second visit starts on the settings page, so the last check can tell that opening the
    // editor returns to the songs.
    form->pc1->setCurrentIndex(1);
    QTimer::singleShot(0, this, answer);
    form->btnID3EditorClick();
    QCOMPARE(shown, QStringList({QString(), "/m/b.mp3"}));
    QCOMPARE(form->pc1->currentIndex(), 0);
}

void MainFormTest::settingsPageOkAndCancel() {
    auto form = MakeForm();
    const QString ini = Path("prog/kestrel.INI");
    form->pc1->setCurrentIndex(1); // as by its tab
    QCOMPARE(form->pnlMsg->text(), QStringLiteral(" 請輸入相關設定並按 [確定]."));
    QCOMPARE(form->edWavDir->text(), QString());
    QVERIFY(form->rbtnDefWavName1->isChecked() && !form->edDefFileName->isEnabled());

    // A folder that does not exist: two beeps, the message, the page stays.
    form->edWavDir->setText(Path("missing"));
    form->btnOpOkClick();
    QCOMPARE(boxes_->Beeps, 2);
    QCOMPARE(boxes_->Shown.size(), 1);
    QCOMPARE(boxes_->Shown[0].text,
             QStringLiteral("路徑: ") + Path("missing") + QStringLiteral(" 不存在, 請重新設定！"));
    QCOMPARE(boxes_->Shown[0].caption, QStringLiteral("Tunewright"));
    QCOMPARE(form->pc1->currentIndex(), 1);
    // A refused folder leaves no trace: the setting stays empty and no settings file is written.
    QVERIFY(KestrelSettings().WAVTargetPath.isEmpty());
    QVERIFY(!QFileInfo::exists(ini));

    // An existing folder typed without its slash is stored with it and written at once.
    form->edWavDir->setText(Path("wav"));
    form->btnOpOkClick();
    QCOMPARE(KestrelSettings().WAVTargetPath, Path("wav") + "/");
    QCOMPARE(form->edWavDir->text(), Path("wav") + "/");
    QCOMPARE(form->pc1->currentIndex(), 0);
    // Read while the window is still open, so it is the OK button and not the closing that wrote
    // the file.
    QCOMPARE(TIniFile(ini).ReadString("Options", "WAVTargetPath", ""), Path("wav") + "/");

    // Cancel drops the edits; the next visit by tab shows the stored values.
    form->pc1->setCurrentIndex(1);
    // Three edits are made, a folder, the naming rule and a prefix, and none of them may survive
    // Cancel or reach the settings.
    form->edWavDir->setText("/somewhere/else");
    form->rbtnDefWavName2->click();
    form->edDefFileName->setText("Other");
    form->btnOpCancelClick();
    QCOMPARE(form->pc1->currentIndex(), 0);
    // Leaving and entering the page again loads the fields from the settings, which is how the
    // dropped edits disappear.
    form->pc1->setCurrentIndex(1);
    QCOMPARE(form->edWavDir->text(), Path("wav") + "/");
    QVERIFY(form->rbtnDefWavName1->isChecked());
    QVERIFY(KestrelSettings().DefWavFileName.isEmpty());

    // The volume root is accepted; an empty folder clears the setting.
    form->edWavDir->setText("/");
    form->btnOpOkClick();
    // Other folders get a slash added, but the root already ends in one and must not become "//".
    QCOMPARE(KestrelSettings().WAVTargetPath, QStringLiteral("/"));
    form->pc1->setCurrentIndex(1);
    form->edWavDir->clear();
    form->btnOpOkClick();
    QVERIFY(KestrelSettings().WAVTargetPath.isEmpty());
}

void MainFormTest::settingsPageNamingRule() {
    auto form = MakeForm();
    form->pc1->setCurrentIndex(1);
    form->rbtnDefWavName2->click();
    QVERIFY(form->edDefFileName->isEnabled());
    form->edDefFileName->clear();
    form->btnOpOkClick();
    // Choosing the prefix rule with an empty prefix stores "Track", since an empty DefWavFileName
    // means the other rule, naming by the song.
    QCOMPARE(KestrelSettings().DefWavFileName, QStringLiteral("Track"));

    form->pc1->setCurrentIndex(1);
    // The page has no separate setting for the rule: a stored prefix is what checks the second
    // button and enables the field.
    QVERIFY(form->rbtnDefWavName2->isChecked() && form->edDefFileName->isEnabled());
    QCOMPARE(form->edDefFileName->text(), QStringLiteral("Track"));
    form->edDefFileName->setText("Disc");
    form->btnOpOkClick();
    QCOMPARE(KestrelSettings().DefWavFileName, QStringLiteral("Disc"));
    QCOMPARE(TIniFile(Path("prog/kestrel.INI")).ReadString("Options", "DefWavFileName", ""),
             QStringLiteral("Disc"));

    form->pc1->setCurrentIndex(1);
    form->rbtnDefWavName1->click();
    QVERIFY(!form->edDefFileName->isEnabled());
    // Going back to the first rule clears the stored prefix, though the disabled field may still
    // show the old one.
    form->btnOpOkClick();
    QVERIFY(KestrelSettings().DefWavFileName.isEmpty());
}

// One row per way of typing a folder with a tilde. The second column is what follows the home
// folder and its slash in the stored setting: "~/Music" gives "Music/", so home + "/Music/" is
// expected. A null string marks a row that must be refused, which is not the same as the non-null
// "" of the two rows for the home folder itself.
void MainFormTest::settingsPageHomeFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // below the home folder; empty: refused
    QTest::newRow("home itself") << "~"
                                 << "";
    QTest::newRow("home with slash") << "~/"
                                     << "";
    QTest::newRow("below home") << "~/Music"
                                << "Music/";
    QTest::newRow("deeper, with slash") << "~/Music/cd/"
                                        << "Music/cd/";
    // The folder is never created, so the tilde is understood but the path is refused.
    QTest::newRow("missing below home") << "~/gone" << QString();
    // A tilde counts as the home folder when it stands alone or before a slash. "~Music" must not
    // turn into the Music folder below home, although that one exists.
    QTest::newRow("another user's home") << "~Music" << QString();
}

void MainFormTest::settingsPageHomeFolder() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QString home = Path("home");
    QVERIFY(QDir().mkpath(home + "/Music/cd"));
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    // The variable belongs to the whole process. The guard puts it back on every way out,
    // including the early return below and a failed check.
    const auto restore = qScopeGuard([&] { qputenv("HOME", previousHome); });
    auto form = MakeForm();
    form->pc1->setCurrentIndex(1);
    form->edWavDir->setText(typed);
    form->btnOpOkClick();
    // isNull() and not isEmpty(): the rows for the home folder itself have an empty but non-null
    // string and have to reach the checks further down.
    if (stored.isNull()) {
        QCOMPARE(boxes_->Shown.size(), 1);
        QCOMPARE(boxes_->Shown[0].text,
                 QStringLiteral("路徑: ") + typed + QStringLiteral(" 不存在, 請重新設定！"));
        // The refused text stays as typed, with its tilde, so the user can correct it.
        QCOMPARE(form->edWavDir->text(), typed);
        QVERIFY(KestrelSettings().WAVTargetPath.isEmpty());
        return;
    }
    QVERIFY(boxes_->Shown.isEmpty());
    QCOMPARE(KestrelSettings().WAVTargetPath, home + "/" + stored);
    QCOMPARE(form->edWavDir->text(), home + "/" + stored);
}

void MainFormTest::folderChooserRefusesUnwritableFolders() {
    auto form = MakeForm();
    // Limits the dialog to the case's temporary folder, so the outcome does not depend on the
    // folders of the machine.
    form->FolderDialog->SetRoots({dir_->path()});
    bool refused = false, accepted = false;
    QString status;
    // Queued before the button is clicked, since btnWavDirOkClick() blocks while the dialog is
    // open. The results go into variables and are checked after the dialog has closed. They start
    // as false, so a callback that never ran would fail the case.
    QTimer::singleShot(0, this, [&] {
        QDialog *dialog = form->FolderDialog->DialogHandle();
        QVERIFY(dialog);
        auto *ok = dialog->findChild<QPushButton *>("btnOK");
        // Calls the selection handler directly, as the dialog does when a folder is picked. OK
        // must be disabled for a folder that cannot be written to and enabled again for the next
        // good one.
        form->PathDialogSelect("/proc"); // no file can be created there
        refused = !ok->isEnabled();
        form->PathDialogSelect(Path("wav"));
        accepted = ok->isEnabled();
        status = form->FolderDialog->StatusText();
        form->FolderDialog->SetDirectory(Path("wav"));
        ok->click();
    });
    form->pc1->setCurrentIndex(1);
    form->btnWavDirOkClick();
    QVERIFY(refused);
    QVERIFY(accepted);
    QCOMPARE(status, Path("wav"));
    // The chooser fills in the field and no more: no slash is added and no setting changes until
    // the page's own OK.
    QCOMPARE(form->edWavDir->text(), Path("wav"));
    QVERIFY(KestrelSettings().WAVTargetPath.isEmpty()); // nothing stored until OK
}

void MainFormTest::convertWithoutWavFolderAsksForOne() {
    auto form = MakeForm();
    form->lsbSource->addItems({"/m/a.mp3"});
    form->btnSrcAllSelectClick();
    // Both convert commands are tried, and each has to give its own message, hence two boxes.
    // Neither may fill the queue, and the window turns to the page where the folder is set.
    form->popAllGoClick();
    form->popSelGoClick();
    QCOMPARE(boxes_->Shown.size(), 2);
    QCOMPARE(boxes_->Shown[0].text, QStringLiteral("請先設定 WAV 檔的存放路徑！"));
    QCOMPARE(form->pc1->currentIndex(), 1);
    QVERIFY(form->Runner->SongQueue().isEmpty());
    QVERIFY(!form->pnlStatus->isVisible());
}

void MainFormTest::convertAllWithoutPrefix() {
    // Has to stand in the case itself and before any song is made: QSKIP returns from the function
    // it is written in.
    REQUIRE_ENGINE();
    const QString music = MusicFolder(3);
    QVERIFY(!music.isEmpty());
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    auto form = MakeForm();
    // Set once more after the window exists, because start-up loads the settings and the value
    // must not depend on what it found.
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    AddAll(*form, music);
    form->popAllGoClick();
    // Checked before the event loop runs again: the click itself starts the first song and
    // switches the commands, so there is no moment in which a second batch could be started.
    QVERIFY(form->pnlStatus->isVisible() && form->pnlPbar->isVisible());
    QVERIFY(form->pnlStatus->text().startsWith(QStringLiteral("正在處理 song0")));
    QVERIFY(form->popStopGo->isEnabled() && !form->btnMpPlay->isEnabled() && !form->popAllGo->isEnabled());
    QVERIFY(WaitForQueue(*form));

    // The end of a batch is announced once for all three songs, with two beeps and one box, not
    // once per song.
    QCOMPARE(boxes_->Beeps, 2);
    QCOMPARE(boxes_->Shown.size(), 1);
    QCOMPARE(boxes_->Shown[0].text, QStringLiteral("已經成功的完成 WAV 轉檔！"));
    QCOMPARE(boxes_->Shown[0].buttons, int(mbOK));
    QVERIFY(!form->pnlStatus->isVisible() && !form->popStopGo->isEnabled());
    QVERIFY(form->popAllGo->isEnabled() && form->popSelGo->isEnabled() && form->btnMpPlay->isEnabled());
    // The bar goes back to 0 so that the next batch does not open with the old position.
    QCOMPARE(form->Pbar->value(), 0);

    const QStringList wavs = QDir(Path("wav")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(wavs, QStringList({"song01.wav", "song02.wav", "song03.wav"}));
    for (const QString &wav : wavs) {
        const test::WaveFacts facts = test::ReadWave(Path("wav/") + wav);
        QVERIFY2(facts.valid, qPrintable(wav));
        // The songs are decoded to the format of an audio CD: 44100 samples a second, two
        // channels, 16 bits.
        QCOMPARE(facts.rate, 44100);
        QCOMPARE(facts.channels, 2);
        QCOMPARE(facts.bitsPerSample, 16);
        // lame adds its encoder delay and padding: a little more than the second, never less.
        QVERIFY2(facts.seconds() > 0.95 && facts.seconds() < 1.2,
                 qPrintable(QString::number(facts.seconds())));
    }
}

void MainFormTest::convertSelectedWithPrefix() {
    REQUIRE_ENGINE();
    const QString music = MusicFolder(5);
    QVERIFY(!music.isEmpty());
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    KestrelSettings().DefWavFileName = "Track";
    AddAll(*form, music);
    form->popSelGoClick(); // nothing selected: nothing happens
    QVERIFY(boxes_->Shown.isEmpty() && form->Runner->SongQueue().isEmpty());
    form->lsbSource->item(1)->setSelected(true);
    form->lsbSource->item(4)->setSelected(true);
    form->popSelGoClick();
    // The queue holds the selected songs in list order, the second and the fifth. The numbers in
    // the WAV names below count places in the queue, so they become Track01 and Track02 and not 02
    // and 05.
    QCOMPARE(form->Runner->SongQueue(), QStringList({music + "/song02.mp3", music + "/song05.mp3"}));
    QVERIFY(WaitForQueue(*form));
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files, QDir::Name),
             QStringList({"Track01.wav", "Track02.wav"}));
    QVERIFY(test::ReadWave(Path("wav/Track02.wav")).valid);
    QCOMPARE(boxes_->Shown.last().text, QStringLiteral("已經成功的完成 WAV 轉檔！"));
}

void MainFormTest::brokenSongDoesNotStopTheBatch() {
    REQUIRE_ENGINE();
    const QString music = MusicFolder(29);
    QVERIFY(!music.isEmpty());
    QVERIFY(test::WriteFile(music + "/song15b.mp3", QByteArray(4000, 'x'))); // not MPEG audio
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    AddAll(*form, music);
    QCOMPARE(form->lsbSource->count(), 30);
    form->lsbSource->addItem(music + "/gone.mp3"); // a file that does not exist
    form->popAllGoClick();
    QVERIFY(WaitForQueue(*form, 60000));
    QCOMPARE(QDir(Path("wav")).entryList({"*.wav"}, QDir::Files).size(), 29);
    QCOMPARE(boxes_->Beeps, 2);
    const QString message = boxes_->Shown.last().text;
    QVERIFY2(message.contains("song15b.mp3: ") && message.contains("gone.mp3: "), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("song15b.mp3: ") + kNoAudioMessage));
    // A song deleted since it was listed is said in the list's words, not the engine's.
    QVERIFY(message.contains(QStringLiteral("gone.mp3: 找不到檔案")));
    QVERIFY(!message.contains("Stream failure"));
    QVERIFY(!message.contains("song01.mp3"));
    QVERIFY(!form->pnlStatus->isVisible() && form->popAllGo->isEnabled());
}

// A WAV folder removed after it was set: one message that says so, and no song is tried.
void MainFormTest::missingWavFolderIsSaidOnceAndEndsTheBatch() {
    REQUIRE_ENGINE();
    const QString music = MusicFolder(3);
    QVERIFY(!music.isEmpty());
    auto form = MakeForm();
    // Put into the settings directly, because the settings page would refuse a folder that does
    // not exist.
    KestrelSettings().WAVTargetPath = Path("gone") + "/";
    AddAll(*form, music);
    form->lsbSource->item(0)->setSelected(true);
    form->lsbSource->item(1)->setSelected(true);
    // Made before the click, since the batch can end inside it; a spy made later would miss the
    // signal.
    QSignalSpy finished(form->Runner, &SongRunner::queueFinished);
    form->popSelGoClick();
    QVERIFY(finished.count() == 1 || finished.wait(5000));
    QCOMPARE(boxes_->Shown.size(), 1);
    // Two of the three songs are selected, so the message counts and lists two as not started. The
    // folder is named without its closing slash.
    const QString message = boxes_->Shown[0].text;
    QVERIFY2(message.startsWith(QStringLiteral("WAV 檔的存放資料夾 %1 不存在").arg(Path("gone"))) &&
                 message.contains(QStringLiteral("沒有開始轉換 2 首歌曲:\nsong01.mp3\nsong02.mp3")) &&
                 !message.contains("failure"),
             qPrintable(message));
    // CurrentSong() counts from 1: the batch stopped at its first song and did not run through the
    // rest.
    QCOMPARE(form->Runner->CurrentSong(), 1);
    QVERIFY(!form->pnlStatus->isVisible() && !form->popStopGo->isEnabled());
    QVERIFY(form->popAllGo->isEnabled() && form->btnMpPlay->isEnabled());
    // The folder must not be created on the user's behalf.
    QVERIFY(!QFileInfo::exists(Path("gone")));
}

// A disk that fills up during the second song: one message in the program's language that names
// the WAV file and the reason, the batch ends there, and nothing cut is left on the disk.
void MainFormTest::fullDiskEndsTheBatch() {
    REQUIRE_ENGINE();
    const QString music = Path("songs");
    QDir().mkpath(music);
    for (const char *name : {"song01.mp3", "song02.mp3", "song03.mp3"})
        QVERIFY(test::MakeMp3(music + "/" + name, 3));
    // A 3-second WAV file takes about 530 kB: the first fits, the second does not.
    const QString full = Path("full");
    // The limit is 819200 bytes. A second of 16-bit stereo at 44100 Hz takes 176400 bytes, so
    // three seconds need at least 529200; about 290000 remain for song02, which therefore breaks
    // off in the middle.
    test::SmallFileSystem disk(full, 800 * 1024);
    if (!disk.Mounted()) QSKIP("a tmpfs cannot be mounted here (needs root)");
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = full + "/";
    AddAll(*form, music);
    form->popAllGoClick();
    QVERIFY(WaitForQueue(*form, 30000));

    QCOMPARE(boxes_->Shown.size(), 1);
    const QString message = boxes_->Shown[0].text;
    // The message accounts for all three songs in three groups: converted, failed with the reason,
    // and not started. The engine's own English wording must not appear.
    QVERIFY2(message.startsWith(QStringLiteral("無法寫入 WAV 檔 %1: 磁碟已滿").arg(full + "/song02.wav")) &&
                 message.contains(QStringLiteral("已經轉換 1 首歌曲:\nsong01.mp3 → song01.wav")) &&
                 message.contains(
                     QStringLiteral("無法轉換 1 首歌曲:\nsong02.mp3: 無法寫入 song02.wav, 磁碟已滿")) &&
                 message.contains(QStringLiteral("沒有開始轉換 1 首歌曲:\nsong03.mp3")) &&
                 !message.contains("failure"),
             qPrintable(message));
    QCOMPARE(boxes_->Shown[0].icon, MsgIcon::Warning);
    // The batch stayed at song 2; song03 would meet the same full disk and is not tried.
    QCOMPARE(form->Runner->CurrentSong(), 2);
    // The window is idle again.
    QVERIFY(!form->pnlStatus->isVisible() && !form->pnlPbar->isVisible());
    QVERIFY(!form->popStopGo->isEnabled());
    QVERIFY(form->popAllGo->isEnabled() && form->popSelGo->isEnabled() && form->btnMpPlay->isEnabled());
    // The finished file is whole; of the second nothing is left, not even a temporary file.
    QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden), QStringList({"song01.wav"}));
    QVERIFY(test::ReadWave(full + "/song01.wav").valid);
    // Gives late engine events time to arrive; none of them may open a second box.
    QTest::qWait(200);
    QCOMPARE(boxes_->Shown.size(), 1); // and no engine error follows
}

// With an engine that writes through a temporary file, a file that had the WAV name before the
// conversion stays as it was when the conversion is stopped or fails.
void MainFormTest::earlierWavSurvivesAFailedOrStoppedConversion() {
    REQUIRE_ENGINE();
    const QString music = Path("long");
    QDir().mkpath(music);
    QVERIFY(test::MakeMp3(music + "/long.mp3", 30));
    const QByteArray earlier("an earlier long.wav");
    QVERIFY(test::WriteFile(Path("wav/long.wav"), earlier));
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    AddAll(*form, music);
    form->popAllGoClick();
    QVERIFY(form->popStopGo->isEnabled());
    const bool throughTemporaryFile = !test::HiddenFiles(Path("wav")).isEmpty();
    form->popStopGoClick();
    QCOMPARE(form->pnlMsg->text(), QStringLiteral(" 已停止 WAV 轉檔: 轉好 0 首, 1 首沒有轉換."));
    if (!throughTemporaryFile) {
        QVERIFY(!QFileInfo::exists(Path("wav/long.wav"))); // cut, and removed
        QSKIP("the engine writes the WAV file under its own name: an earlier file cannot be kept");
    }
    QCOMPARE(test::ReadFile(Path("wav/long.wav")), earlier);
    QVERIFY(test::HiddenFiles(Path("wav")).isEmpty());

    // A full disk.
    const QString full = Path("full");
    test::SmallFileSystem disk(full, 800 * 1024);
    if (!disk.Mounted()) QSKIP("a tmpfs cannot be mounted here (needs root)");
    QVERIFY(test::WriteFile(full + "/long.wav", earlier));
    KestrelSettings().WAVTargetPath = full + "/";
    form->popAllGoClick();
    QVERIFY(WaitForQueue(*form, 30000));
    QVERIFY(boxes_->Shown.last().text.contains(QStringLiteral("磁碟已滿")));
    QCOMPARE(test::ReadFile(full + "/long.wav"), earlier);
    QVERIFY(test::HiddenFiles(full).isEmpty());
}

void MainFormTest::sameNameInTwoFoldersGetsDistinctWav() {
    REQUIRE_ENGINE();
    const QString first = MusicFolder(1, "cd1");
    const QString second = MusicFolder(1, "cd2");
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    AddAll(*form, first);
    AddAll(*form, second);
    form->popAllGoClick();
    QVERIFY(WaitForQueue(*form));
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files, QDir::Name),
             QStringList({"song01 [2].wav", "song01.wav"}));
    QVERIFY(test::ReadWave(Path("wav/song01 [2].wav")).valid);
    const QString message = boxes_->Shown.last().text;
    QVERIFY2(message.startsWith(QStringLiteral("已經成功的完成 WAV 轉檔！")) &&
                 message.contains("song01 [2].wav") && message.contains(second + "/song01.mp3"),
             qPrintable(message));
}

void MainFormTest::stopConversion() {
    REQUIRE_ENGINE();
    const QString music = Path("long");
    QDir().mkpath(music);
    // Thirty seconds of sound keep the conversion running long enough for the checks and the stop.
    QVERIFY(test::MakeMp3(music + "/long.mp3", 30));
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    AddAll(*form, music);
    form->popAllGoClick();
    QVERIFY(form->popStopGo->isEnabled());
    // The bar counts whole seconds of the song.
    QCOMPARE(form->Pbar->maximum(), 30);
    form->popStopGoClick();
    QVERIFY(!form->pnlStatus->isVisible() && !form->popStopGo->isEnabled());
    QVERIFY(!form->popSelGo->isEnabled()); // no song selected
    QVERIFY(form->popAllGo->isEnabled() && form->btnMpPlay->isEnabled());
    // A stop asked for by the user is neither a success nor a failure, so it makes no sound and
    // shows no box.
    QVERIFY(boxes_->Shown.isEmpty() && boxes_->Beeps == 0);
    // What was written of the interrupted song is gone, temporary file and all.
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden), QStringList());
    QTest::qWait(200);
    QVERIFY(boxes_->Shown.isEmpty()); // no end-of-stream event follows a stop

    // Leaving the program while converting is a stop too.
    form->popAllGoClick();
    QVERIFY(form->popStopGo->isEnabled());
    // Destroys the window in the middle of the conversion. The half-written file has to be gone by
    // the time the destructor returns, as no event loop runs afterwards.
    form.reset();
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void MainFormTest::playNextAndStop() {
    REQUIRE_ENGINE();
    const QString music = Path("play");
    QDir().mkpath(music);
    QVERIFY(test::MakeMp3(music + "/one.mp3", 3));
    QVERIFY(test::MakeMp3(music + "/two.mp3", 3));
    auto form = MakeForm();
    AddAll(*form, music);
    // Nothing is selected, so the whole list is queued and starts with one.mp3.
    form->btnMpPlayClick();
    QCOMPARE(form->pnlStatus->text(), QStringLiteral("正在播放 one.mp3"));
    QVERIFY(form->btnMpStop->isEnabled() && form->popMpStop->isEnabled());
    QVERIFY(!form->btnMpPlay->isEnabled() && !form->popAllGo->isEnabled() && !form->popSelGo->isEnabled());
    // The engine reports 3 while it plays and 2 once it is stopped, as the checks below show.
    QCOMPARE(form->Engine->GetPlayState(), 3);

    // Goes through the menu item, which also proves that the item is connected and enabled during
    // playback.
    form->popMpNext->trigger();
    QCOMPARE(form->Runner->CurrentSong(), 2);
    QCOMPARE(form->pnlStatus->text(), QStringLiteral("正在播放 two.mp3"));
    form->popMpNextClick(); // the last song: nothing happens
    QCOMPARE(form->Runner->CurrentSong(), 2);

    // The Stop item stops playing.
    form->popMpStop->trigger();
    QCOMPARE(form->Engine->GetPlayState(), 2);
    QVERIFY(!form->pnlStatus->isVisible() && !form->btnMpStop->isEnabled() && !form->popMpStop->isEnabled());
    QVERIFY(form->btnMpPlay->isEnabled() && form->popAllGo->isEnabled());
    QVERIFY(boxes_->Shown.isEmpty());

    // Play with a selection queues only the selected songs.
    form->lsbSource->item(1)->setSelected(true);
    form->btnMpPlayClick();
    // The queue is rebuilt at each start from the selection, so the two songs of the run before
    // are gone.
    QCOMPARE(form->Runner->SongQueue(), QStringList({music + "/two.mp3"}));
    form->btnMpStopClick();
    QCOMPARE(form->Engine->GetPlayState(), 2);
}

// The song list as a user works it: Delete removes the selected rows as the trash button does,
// the pop-up menu holds what acts on the songs, the song that plays is marked, and the icon
// buttons say what they do under the mouse while the status line keeps its hints.
void MainFormTest::songListKeysMenuAndPlayingMark() {
    REQUIRE_ENGINE();
    const QString music = MusicFolder(4);
    QVERIFY(!music.isEmpty());
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    AddAll(*form, music);
    QCOMPARE(list.count(), 4);

    QStringList menu;
    for (const QAction *action : list.actions())
        menu << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    QCOMPARE(menu, QStringList({"popPlayFromHere", "-", "popSrcDelete", "popMoveUp", "popMoveDown", "-",
                                "popID3Editor", "popSelGo", "popDetectCharset", "popMakeDisc"}));
    QCOMPARE(list.contextMenuPolicy(), Qt::ActionsContextMenu);

    // Delete on the list: the selected rows go.
    list.setFocus();
    list.setCurrentRow(1);
    list.item(2)->setSelected(true);
    QVERIFY(form->popSrcDelete->isEnabled());
    QTest::keyClick(&list, Qt::Key_Delete);
    QCOMPARE(form->SongList(), QStringList({music + "/song01.mp3", music + "/song04.mp3"}));
    QVERIFY(!form->popSrcDelete->isEnabled()); // nothing selected now
    QTest::keyClick(&list, Qt::Key_Delete);
    QCOMPARE(list.count(), 2);

    // Moving from the menu, as the buttons do.
    list.setCurrentRow(0);
    QVERIFY(form->popMoveDown->isEnabled() && !form->popMoveUp->isEnabled());
    form->popMoveDown->trigger();
    QCOMPARE(form->SongList(), QStringList({music + "/song04.mp3", music + "/song01.mp3"}));
    QCOMPARE(list.currentRow(), 1);

    // Played from the second row: that row is marked, and no longer once playing stops.
    form->popPlayFromHere->trigger();
    QCOMPARE(form->Runner->SongQueue(), QStringList({music + "/song01.mp3"}));
    QCOMPARE(list.PlayingSong(), music + "/song01.mp3");
    QVERIFY(!list.item(1)->icon(TSongListView::colFileName).isNull());
    QVERIFY(list.item(1)->font(TSongListView::colTitle).bold());
    QVERIFY(!list.item(0)->font(TSongListView::colTitle).bold());
    form->btnMpStopClick();
    QVERIFY(list.PlayingSong().isEmpty());
    QVERIFY(list.item(1)->icon(TSongListView::colFileName).isNull());
    QVERIFY(!list.item(1)->font(TSongListView::colTitle).bold());

    // Every tool button with an icon has a tooltip; the trash button's is its hint.
    QCOMPARE(form->btnSrcDelete->toolTip(), QStringLiteral("將選取的歌曲自清單中刪除"));
    for (const QToolButton *button : form->findChildren<QToolButton *>())
        if (!button->icon().isNull() && button->isVisibleTo(form.get()))
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
}

void MainFormTest::playDuringConversion() {
    REQUIRE_ENGINE();
    const QString music = Path("long");
    QDir().mkpath(music);
    QVERIFY(test::MakeMp3(music + "/long.mp3", 30));
    QVERIFY(test::MakeMp3(music + "/short.mp3", 0.5));
    auto form = MakeForm();
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    AddAll(*form, music);
    form->lsbSource->item(1)->setSelected(true); // short.mp3 sorts after long.mp3
    form->popSelGoClick();
    // The song lasts about half a second, which gives 0 whole seconds. A length of 0 must not
    // upset the progress display, and the batch still has to finish.
    QCOMPARE(form->Pbar->maximum(), 0); // shorter than a second
    QVERIFY(WaitForQueue(*form));

    // Without a selection the whole list is converted. It begins with the 30-second song, which is
    // still running during the checks below.
    form->btnSrcNoSelectClick();
    form->popAllGoClick();
    QCOMPARE(form->Runner->CurrentSong(), 1);
    form->popMpNextClick(); // never during a conversion
    QCOMPARE(form->Runner->CurrentSong(), 1);
    QVERIFY(form->Runner->Converting());

    // Ctrl+P plays the list from its first song; the stop item keeps its state.
    form->popMpPlay->trigger();
    // Starting playback ends the conversion first; the engine does one or the other.
    QVERIFY(!form->Runner->Converting());
    QCOMPARE(form->pnlStatus->text(), QStringLiteral("正在播放 long.mp3"));
    QVERIFY(form->popStopGo->isEnabled());
    QCOMPARE(form->Engine->GetPlayState(), 3);
    // The conversion cut short leaves no WAV file.
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden), QStringList({"short.wav"}));
    form->popMpStop->trigger();
    QCOMPARE(form->Engine->GetPlayState(), 2);
}

void MainFormTest::playQueueEndsSilently() {
    REQUIRE_ENGINE();
    const QString music = MusicFolder(2);
    QVERIFY(!music.isEmpty());
    auto form = MakeForm();
    AddAll(*form, music);
    form->btnMpPlayClick();
    // Next acts only while playing and never during a conversion; here it moves on to song 2.
    QVERIFY(WaitForQueue(*form, 15000));
    // No command was given in between: the runner went from the first song to the second by itself
    // when the first one ended.
    QCOMPARE(form->Runner->CurrentSong(), 2);
    // The end of playback is quiet, unlike the end of a conversion with its beeps and its message.
    QVERIFY(boxes_->Shown.isEmpty());
    QCOMPARE(boxes_->Beeps, 0);
    QVERIFY(form->btnMpPlay->isEnabled() && form->popAllGo->isEnabled() && form->popSelGo->isEnabled());
    QVERIFY(!form->btnMpStop->isEnabled() && !form->pnlStatus->isVisible());
}

void MainFormTest::externalPlayerGetsPlaylistAsArgument() {
    // A player whose name has blanks and shell characters: started without a shell.
    const QString marker = Path("player-ran");
    const QString player = Path("start/my player; $(touch gotcha).sh");
    // The script writes its first argument to the marker file, which shows both that it ran and
    // what it was given.
    QVERIFY(test::WriteFile(player,
                            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8()));
    QFile(player).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto form = MakeForm();
    form->Button6Click(); // empty list: nothing
    QVERIFY(!QFileInfo::exists(Path("start/song$$$.M3U")));

    form->lsbSource->addItems({"/m/一.mp3", "/m/b.mp3"});
    KestrelSettings().PlayerPath = player;
    form->Button6Click();
    const QString playlist = Path("start/song$$$.M3U");
    // One full path per line, in UTF-8 and with CR LF after every line, the last one included; no
    // header line is written.
    QCOMPARE(test::ReadFile(playlist), QStringLiteral("/m/一.mp3\r\n/m/b.mp3\r\n").toUtf8());
    // The player is a process of its own, so its result is waited for. The size is checked and not
    // the mere existence, because the shell creates the file before printf fills it.
    QVERIFY(test::WaitFor([&] { return QFileInfo(marker).size() > 0; }, 5000));
    QCOMPARE(QString::fromUtf8(test::ReadFile(marker)), playlist);
    // Handed to a shell, the name would have run "touch gotcha" in the working folder. Both the
    // start folder and the test's own are looked at.
    QVERIFY(!QFileInfo::exists(Path("start/gotcha")) && !QFileInfo::exists("gotcha"));

    // Without a player setting the program is "Warbler" in the start folder.
    QFile::remove(marker);
    QVERIFY(QFile::copy(player, Path("start/Warbler")));
    QFile(Path("start/Warbler")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    KestrelSettings().PlayerPath.clear();
    form->Button6Click();
    QVERIFY(test::WaitFor([&] { return QFileInfo(marker).size() > 0; }, 5000));

    // The hidden browse button picks the player.
    files_->Answers << "/opt/player/bin/warbler";
    form->Button7Click();
    QCOMPARE(KestrelSettings().PlayerPath, QStringLiteral("/opt/player/bin/warbler"));
    QCOMPARE(files_->Shown.last().title, QStringLiteral("取歌曲清單"));
}

void MainFormTest::shortcutKeys() {
    auto form = MakeForm();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get())) QSKIP("the platform does not activate windows");
    // The keys are read from the actions themselves, so these checks hold even where the key
    // presses below would not reach them.
    QCOMPARE(form->popAllGo->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    QCOMPARE(form->popSelGo->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F6));
    QCOMPARE(form->popStopGo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4));
    QCOMPARE(form->popMpNext->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    form->lsbSource->addItems({"/m/a.mp3"});
    form->lsbSource->setFocus();
    form->lsbSourceClick();
    // Shift+F5 runs the convert command (here it asks for the WAV folder first); disabled items do not.
    QTest::keyClick(form->lsbSource, Qt::Key_F5, Qt::ShiftModifier);
    QVERIFY(boxes_->Shown.isEmpty()); // disabled while the list was filled by hand
    // The window's own way of adding songs also updates the commands, so the same key works now.
    form->AppendSongs({"/m/b.mp3"});
    QTest::keyClick(form->lsbSource, Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(boxes_->Shown.size(), 1);
    QCOMPARE(boxes_->Shown[0].text, QStringLiteral("請先設定 WAV 檔的存放路徑！"));
    // Ctrl+Q inside the central panel closes the window.
    form->ShowPage(0);
    form->lsbSource->setFocus();
    QTest::keyClick(form->lsbSource, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!form->isVisible());
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    MainFormTest test;
    // qExec() returns the number of failed cases. Skipped ones do not count as failures, so 0
    // alone does not tell whether the engine cases ran.
    const int failed = QTest::qExec(&test, argc, argv);
    // Cases that need the engine or lame and sox skip themselves; then the run as a whole is
    // reported as skipped rather than passed.
    if (failed == 0 && (!kestrel::test::EngineAvailable() || !kestrel::test::ToolsAvailable())) return 77;
    return failed;
}
#include "main_form_test.moc"
