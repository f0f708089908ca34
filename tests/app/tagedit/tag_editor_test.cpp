// SPDX-License-Identifier: MIT
// The tag editor window, offscreen and on a real X server with a window manager: opening,
// loading, the questions, writing and removing real files, the code page of the tag texts and
// the hidden lower strip.
//
// With KESTREL_TAGEDIT_SCREENSHOT=<file.png> the window (lower strip shown) is also saved as a
// picture, for a look at its captions on a real display server.

#include "Tagedfrm.h"
#include "charset_preview.h"
#include "file_dialogs.h"
#include "mpeg_fixtures.h"
#include "mpeginfo/id3v2_tag.h"
#include "mpeginfo/posix_file.h"
#include "mpeginfo/tag_text_codec.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cerrno>
#include <memory>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// Four characters of two bytes each. The second byte can lie in the ASCII range, as 0x71 in 歌
// does, so a text like this must be cut between characters and not at just any byte.
const QByteArray kBig5Song("\xA4\xA4\xA4\xE5\xBA\x71\xA6\xB1", 8); // 中文歌曲

// Texts chosen against the version 1 field sizes. In Big5 the title's 7 characters take 14 bytes
// and fit a field of 30, while the comment's 23 characters take 46 and must be cut when copied.
// Several tests compare with these values, so a change here moves their expectations too.
Id3v2Texts ChineseV2() {
    Id3v2Texts t;
    t.Title = QStringLiteral("月亮代表我的心");
    t.Artist = QStringLiteral("群星");
    t.Album = QStringLiteral("經典老歌精選");
    t.Year = QStringLiteral("1977");
    t.Comment = QStringLiteral("這是一段比版本一的註解欄位還要長得多的說明文字");
    t.Genre = QStringLiteral("Pop");
    t.Track = 5;
    return t;
}

// The texts of a preview table's third column.
QStringList PreviewTexts(QDialog &preview) {
    auto *table = preview.findChild<QTableWidget *>(QStringLiteral("tblPreview"));
    QStringList texts;
    // item() returns null for a cell that was never set, so each row needs an item in column 2 for
    // this to work.
    for (int row = 0; row < table->rowCount(); ++row)
        texts << table->item(row, 2)->text();
    return texts;
}

} // namespace

// Drives a real TfrmID3Main on files in a temporary folder and judges it by three things: what its
// boxes show, what bytes the file holds afterwards, and which message boxes came up. init() and
// cleanup() give each test its own folder, settings file and scripted answers. A test makes its
// songs and settings first, then calls Open(), and sets `boxes->Answers` before the click that
// brings up the question, because the click returns only after the question has been dealt with.
class TagEditorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedMessageBoxes> boxes;
    // Holds a plain pointer to `boxes`, so it has to be destroyed before it.
    std::unique_ptr<ScopedMessageBoxes> boxesInstalled;
    std::unique_ptr<TfrmID3Main> editor;
    // The audio part of the songs MakeSong() builds. Tests compare a file's bytes with it to see
    // that a write or a removal touched the tag and nothing before it.
    QByteArray audioBytes = Frames(kMpeg1Layer3, 4);

    QString Path(const QString &name) const { return dir->filePath(name); }
    QString SettingsPath() const { return Path("kestrel.INI"); }
    // The tag goes behind the audio, where a version 1 tag is looked for: the last 128 bytes of
    // the file. An empty `tag` gives a song without one.
    QString MakeSong(const QString &name, const QByteArray &tag) {
        WriteAll(Path(name), audioBytes + tag);
        return Path(name);
    }
    // A missing name, or a control of another type than W, ends the whole run through qFatal, so
    // callers can use the result without a null check.
    template <typename W> W *Control(const char *name) {
        W *w = editor->findChild<W *>(QLatin1String(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QLineEdit *Edit(const char *name) { return Control<QLineEdit>(name); }
    QPushButton *Button(const char *name) { return Control<QPushButton>(name); }
    // Opens the editor on `file`, or without a song if the name is empty. A second call in one
    // test builds the new window before the old one is destroyed. If the window does not become
    // active there is just a warning, so a focus check that fails later has its likely cause
    // further up in the log.
    TfrmID3Main &Open(const QString &file) {
        editor = std::make_unique<TfrmID3Main>(nullptr, file);
        editor->show();
        // Focus changes (leaving a box loads or expands it) reach a window only once it is
        // active; under a window manager that takes a moment after showing.
        editor->activateWindow();
        if (!QTest::qWaitForWindowActive(editor.get(), 5000))
            qWarning("the tag editor did not become active");
        return *editor;
    }
    // Opens the settings file anew at each call, so it sees what the editor has stored by then.
    // The default "<absent>" tells a key that was never written from one with an empty value.
    QString Setting(const char *key) {
        return TIniFile(SettingsPath()).ReadString(kSectionID3TagEditor, QLatin1String(key), "<absent>");
    }
    // Types into a box the way a user does: select all, then the new text.
    void Type(QLineEdit *box, const QString &text) {
        // The selection makes the first key replace the old text; an empty `text` sends no key and
        // leaves the old text standing, so tests empty a box with clear(). keyClicks sends Latin-1
        // characters, which is why Chinese texts are put in with setText().
        box->selectAll();
        QTest::keyClicks(box, text);
    }

private slots:
    // The settings path is set here, before a test can open an editor, because the window takes
    // its code page and folder from that file. The default locale is fixed so that the machine's
    // own does not decide how figures such as 0.01MB are written.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        KestrelSettings().SettingsFile = SettingsPath();
        boxes = std::make_unique<ScriptedMessageBoxes>();
        boxesInstalled = std::make_unique<ScopedMessageBoxes>(boxes.get());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Takes things down in the reverse order of init(): the window goes while its message boxes
    // and settings file are still there, the installed boxes go before the object they point to,
    // and the folder goes last and deletes its files with it.
    void cleanup() {
        editor.reset();
        boxesInstalled.reset();
        boxes.reset();
        dir.reset();
    }

    // Pins positions, sizes, captions and focus order to exact values, so a control that is moved
    // or renamed in the window has to be changed here as well.
    void layoutAndCaptions() {
        Open(QString());
        QCOMPARE(editor->windowTitle(), QString("MPEG ID3 標籤編輯器 及 MPEG 檔案資訊"));
        QCOMPARE(editor->size(), QSize(786, 218)); // the version 2 tag beside the left part of 462 pixels
        // The height with the lower strip hidden; the double-click test sees it grow from 218 to
        // 318 and back.
        QCOMPARE(editor->NormalHeight(), 218);
        struct {
            const char *name;
            QRect geometry;
            const char *text;
        } const buttons[] = {
            {"btnLoad", {7, 185, 42, 26}, "載入"},     {"btnReload", {51, 185, 60, 26}, "重新載入"},
            {"btnRemove", {114, 185, 41, 26}, "移除"}, {"btnWrite", {158, 185, 43, 26}, "寫入"},
            {"btnClose", {209, 185, 69, 26}, "關閉"},
        };
        // In a dialog an auto-default button can be pressed by Enter. Here Enter in the name box
        // has to load the file it names, so none of the buttons may claim that key.
        for (const auto &b : buttons) {
            QCOMPARE(Button(b.name)->geometry(), b.geometry);
            QCOMPARE(Button(b.name)->text(), QString(b.text));
            QCOMPARE(Button(b.name)->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!Button(b.name)->autoDefault());
        }
        QCOMPARE(Edit("ebFileName")->geometry(), QRect(7, 9, 446, 22));
        QCOMPARE(Edit("ebTitle")->geometry(), QRect(52, 47, 217, 21));
        // The year row holds the version 1.1 track number too, so that it is seen.
        QCOMPARE(Edit("ebYear")->geometry(), QRect(52, 123, 40, 21));
        QCOMPARE(Edit("ebTrack")->geometry(), QRect(124, 123, 30, 21));
        QCOMPARE(Control<QComboBox>("cbGenre")->geometry(), QRect(186, 123, 83, 21));
        QCOMPARE(Control<QTextEdit>("Memo1")->geometry(), QRect(287, 51, 166, 157));
        QCOMPARE(Control<QTextEdit>("Memo1")->focusPolicy(), Qt::NoFocus);
        // Marked in the palette's highlight, whatever the palette.
        QCOMPARE(Edit("ebFileName")->palette().color(QPalette::Base),
                 QApplication::palette().color(QPalette::Highlight));
        QCOMPARE(Edit("ebFileName")->palette().color(QPalette::Text),
                 QApplication::palette().color(QPalette::HighlightedText));
        const char *labels[][2] = {{"Label2", "標題"},           {"Label1", "演唱"},
                                   {"Label3", "專輯"},           {"Label6", "年代"},
                                   {"Label4", "分類"},           {"Label5", "註解"},
                                   {"Label10", "MPEG 檔案資訊"}, {"Label8", "Macro definition:"},
                                   {"Label7", "曲目"},           {"Label9", "Converted macro:"}};
        for (const auto &l : labels) {
            QLabel *label = Control<QLabel>(l[0]);
            QCOMPARE(label->text(), QString::fromUtf8(l[1]));
            QVERIFY2(label->sizeHint().width() <= label->width(), l[0]); // nothing cut off
        }
        // Eighty named genres at index 0 to 79 and "Unknown" at 80. The last index is not what
        // goes into the tag: writingStoresTheBoxes() finds 255 there.
        QCOMPARE(Control<QComboBox>("cbGenre")->count(), 81);
        QCOMPARE(Control<QComboBox>("cbGenre")->itemText(0), QString("Blues"));
        QCOMPARE(Control<QComboBox>("cbGenre")->itemText(79), QString("Hard Rock"));
        QCOMPARE(Control<QComboBox>("cbGenre")->itemText(80), QString("Unknown"));
        QCOMPARE(Edit("ebMacro")->text(), QString("%A,T% - %T,T% - %DF,T%  - %LM,T%MB"));
        QVERIFY(Edit("ebMacroResult")->isReadOnly());
        // Everything from the line down lies below the visible area; the track box does not.
        QVERIFY(Edit("ebTrack")->geometry().bottom() < 218);
        // The window's visible part ends at 218, so a top of 218 or more is out of sight until the
        // strip is opened.
        QVERIFY(Edit("ebMacro")->geometry().top() >= 218);

        // The focus order, from the title box on.
        const char *order[] = {"ebTitle",   "ebArtist",   "ebAlbum",   "ebYear",  "ebTrack",
                               "cbGenre",   "ebComment",  "btnWrite",  "btnLoad", "btnClose",
                               "btnReload", "ebFileName", "btnRemove", "ebMacro", "ebMacroResult"};
        // Follows the focus chain as the Tab key would, hopping over widgets that take no focus,
        // such as the memo. The walk ends after the 15 names listed; the version 2 boxes take the
        // focus too, so they must come outside this stretch or a comparison fails.
        QWidget *w = Edit("ebTitle");
        for (size_t i = 1; i < std::size(order); ++i) {
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
            QCOMPARE(w->objectName(), QString(order[i]));
        }
    }

    void openedWithoutAFileShowsTheLastFolder() {
        // Stored with its closing slash, the form in which the editor writes it on closing. The
        // name box then shows folder and pattern together.
        TIniFile(SettingsPath()).WriteString(kSectionID3TagEditor, kKeyInitialDir, dir->path() + "/");
        Open(QString());
        QCOMPARE(Edit("ebFileName")->text(), dir->path() + "/*.mp?");
        for (const char *box : {"ebTitle", "ebArtist", "ebAlbum", "ebYear", "ebComment"}) {
            QVERIFY2(Edit(box)->text().isEmpty(), box);
            QVERIFY2(Edit(box)->isEnabled(), box);
        }
        // A pattern names no song, so the heading of the file facts stays disabled while the tag
        // boxes remain open for typing.
        QVERIFY(!Control<QLabel>("Label10")->isEnabled());
        QCOMPARE(editor->focusWidget(), Edit("ebTitle"));
        // The code page key is written with its default on first use.
        QCOMPARE(Setting(kKeyCharset), QString("BIG5"));
        QVERIFY(boxes->Shown.isEmpty());
    }

    void openedForASongShowsItsFacts() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(song);
        QCOMPARE(Edit("ebFileName")->text(), song);
        QCOMPARE(Edit("ebTitle")->text(), QString("Song"));
        QCOMPARE(Edit("ebArtist")->text(), QString("ABC"));
        QCOMPARE(Edit("ebAlbum")->text(), QString("Album"));
        QCOMPARE(Edit("ebYear")->text(), QString("1999"));
        QCOMPARE(Edit("ebComment")->text(), QString("Note"));
        QCOMPARE(Control<QComboBox>("cbGenre")->currentText(), QString("Rock"));
        QCOMPARE(Edit("ebTrack")->text(), QString("3"));
        // The editor's own macro filled in: artist, title, play time and size. Four frames of 1152
        // samples at 44100 Hz last 0.1 s, hence 00:00, and the size has one decimal here, so it
        // reads 0.0MB where the memo says 0.01MB.
        QCOMPARE(Edit("ebMacroResult")->text(), QString("ABC - Song - 00:00  - 0.0MB"));
        const QStringList memo = Control<QTextEdit>("Memo1")->toPlainText().split('\n');
        QCOMPARE(memo.size(), 10);
        // The length shown is that of the whole file, so the 128 bytes of the version 1 tag count
        // as well as the audio.
        const qint64 length = audioBytes.size() + 128;
        QCOMPARE(memo[0], QString("檔案長度: %1 (0.01MB)").arg(length)); // under a tenth: still a figure
        QCOMPARE(memo[1], QString("歌曲長度: 00:00:00 (0 秒)"));
        QCOMPARE(memo[2], QString("MPEG 版本: 1.0"));
        QCOMPARE(memo[3], QString("MPEG Layer: III"));
        QCOMPARE(memo[4], QString("取樣等級: 44100Hz"));
        QCOMPARE(memo[5], QString("位元等級: 128kbps"));
        QCOMPARE(memo[6], QString("模式: Joint-Stereo"));
        QCOMPARE(memo[7], QString("版權宣告: No"));
        QCOMPARE(memo[8], QString("原創宣告: Yes"));
        // The time is read back from the file instead of being fixed, so the test does not depend
        // on when it runs.
        const QDateTime stamp = QFileInfo(song).lastModified();
        QCOMPARE(memo[9], "編修時間: " + stamp.toString("yyyy.M.d HH:mm"));
        QVERIFY(Control<QLabel>("Label10")->isEnabled());
        QVERIFY(Button("btnWrite")->isEnabled());
        QCOMPARE(Control<QTextEdit>("Memo1")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Ten lines fit without scrolling.
        QCOMPARE(Control<QTextEdit>("Memo1")->verticalScrollBar()->maximum(), 0);
    }

    void largeFileLengthInMegabytes() {
        // 8614 frames play 225.02 s; zeros fill the file up to its length.
        const QByteArray frames = Frames(kMpeg1Layer3, 8614);
        WriteAll(Path("big.mp3"), frames + QByteArray(3600000 - frames.size(), '\0'));
        Open(Path("big.mp3"));
        // 3600000 / 1048576 is 3.43, shown with one decimal. The fill changes this figure but must
        // not change the play time below: 225 s are 3 minutes and 45 seconds, counted from the
        // frames alone.
        QCOMPARE(Control<QTextEdit>("Memo1")->toPlainText().split('\n')[0],
                 QString("檔案長度: 3600000 (3.4MB)"));
        QCOMPARE(Control<QTextEdit>("Memo1")->toPlainText().split('\n')[1],
                 QString("歌曲長度: 00:03:45 (225 秒)"));
    }

    void variableBitRatePlayTimeWithoutInformationFrame() {
        // A loud start and a quiet rest, without an information frame: the play time is that
        // of all the frames, not the file at the second frame's bit rate.
        const QString path = MakeLameFile(
            *dir, "vbr.mp3", {{"0.5", "whitenoise"}, {"29.5", "sine", "440", "vol", "0.3"}}, {"-V2", "-t"});
        if (path.isEmpty()) QSKIP("sox or lame is not installed");
        Open(path);
        QCOMPARE(Control<QTextEdit>("Memo1")->toPlainText().split('\n')[1],
                 QString("歌曲長度: 00:00:30 (30 秒)"));
    }

    void missingAndInvalidFilesDisableTheTag() {
        Open(Path("gone.mp3"));
        // The title box doubles as the place where a failed load is reported; it is disabled
        // together with the rest, so the notice cannot be edited or written as a title.
        QCOMPARE(Edit("ebTitle")->text(), QString("[not found: gone.mp3]"));
        for (const char *name :
             {"ebTitle", "ebArtist", "ebYear", "ebTrack", "ebMacro", "btnWrite", "btnRemove"})
            QVERIFY2(!editor->findChild<QWidget *>(name)->isEnabled(), name);
        // These stay usable, since the way out of a failed load is to name or choose another file.
        for (const char *name : {"ebFileName", "btnLoad", "btnReload", "btnClose"})
            QVERIFY2(editor->findChild<QWidget *>(name)->isEnabled(), name);
        QVERIFY(!Control<QLabel>("Label10")->isEnabled());

        // The file exists but holds no MPEG frame, which gives a notice other than that for a
        // missing file. It is loaded by Return in the name box, which shows that the box still
        // works after the first failure.
        WriteAll(Path("text.mp3"), QByteArray(5000, 'x'));
        Type(Edit("ebFileName"), Path("text.mp3"));
        QTest::keyClick(Edit("ebFileName"), Qt::Key_Return);
        QCOMPARE(Edit("ebTitle")->text(), QString("[notag]"));
        QVERIFY(!Edit("ebTitle")->isEnabled());
    }

    void enterAndLeavingTheNameBoxLoad() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(QString());
        QLineEdit *name = Edit("ebFileName");
        // The box has to hold the focus before the test can leave it further down.
        name->setFocus();
        // An empty text or a pattern does nothing.
        name->clear();
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(Edit("ebTitle")->text().isEmpty());
        Type(name, dir->path() + "/*.mp?");
        // Return and the keypad's Enter are two different keys in Qt, so each is tried once.
        QTest::keyClick(name, Qt::Key_Enter);
        QVERIFY(Edit("ebTitle")->text().isEmpty());
        QVERIFY(Edit("ebTitle")->isEnabled());

        Type(name, song);
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(Edit("ebTitle")->text(), QString("Song"));

        // Leaving the box for another control loads what it names.
        const QString other = MakeSong("other.mp3", QByteArray());
        Type(name, other);
        Edit("ebArtist")->setFocus(Qt::TabFocusReason);
        QCOMPARE(Edit("ebTitle")->text(), QString("other.mp3"));
        QVERIFY(boxes->Shown.isEmpty());
    }

    void answeringNoLeavesTheFileAlone() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        const QByteArray before = ReadAll(song);
        Open(song);
        Type(Edit("ebTitle"), "Changed");
        // One answer for each of the two clicks. The bytes are compared after each click, so a
        // write or a removal that goes ahead in spite of the No is told apart.
        boxes->Answers = {mbNo, mbNo};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), before);
        QCOMPARE(Edit("ebTitle")->text(), QString("Changed")); // the edit stays in its box
        QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), before);

        QCOMPARE(boxes->Shown.size(), 2);
        QCOMPARE(boxes->Shown[0].text, QString("確定要寫入這個檔案的 ID3 標籤嗎？"));
        QCOMPARE(boxes->Shown[1].text, QString("確定要移除這個檔案的 ID3 標籤嗎？"));
        for (const MessageBoxRequest &r : boxes->Shown) {
            QCOMPARE(r.caption, QString("詢問"));
            QCOMPARE(r.icon, MsgIcon::Question);
            QCOMPARE(r.buttons, mbYes | mbNo);
        }
    }

    void writingStoresTheBoxes() {
        // The song starts with a full tag, so the write has to replace it in place.
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(song);
        Type(Edit("ebTitle"), "New title");
        Type(Edit("ebArtist"), "New artist");
        Type(Edit("ebComment"), "A comment that is much longer than the field");
        Control<QComboBox>("cbGenre")->setCurrentIndex(80); // "Unknown"
        Edit("ebTrack")->setText("300");
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        const QByteArray after = ReadAll(song);
        // The same length as before means that the new tag took the place of the old one and was
        // not added behind it.
        QCOMPARE(after.size(), audioBytes.size() + 128);
        QCOMPARE(after.left(audioBytes.size()), audioBytes);
        // Offsets in the 128 bytes: title at 3, artist at 33, album at 63, comment at 97, genre at
        // 127. With a track number, byte 125 is zero and byte 126 holds the track, which leaves 28
        // of the 30 comment bytes.
        const QByteArray tag = after.right(128);
        QCOMPARE(tag.mid(3, 9), QByteArray("New title"));
        QCOMPARE(tag.mid(33, 10), QByteArray("New artist"));
        // The track is one byte, so a number keeps its low 8 bits: 300 - 256 = 44. The box then
        // shows 44, since the window is filled again from the file after a write.
        QCOMPARE(static_cast<uint8_t>(tag[126]), 44); // 300 in 8 bits
        QCOMPARE(static_cast<uint8_t>(tag[127]), 255);
        // The window shows what the file now holds.
        QCOMPARE(Edit("ebTrack")->text(), QString("44"));
        QCOMPARE(Control<QComboBox>("cbGenre")->currentIndex(), 80);
        QCOMPARE(Edit("ebComment")->text(),
                 QString("A comment that is much longe")); // 28 bytes, then the track

        // A text that is no number is stored as track 0.
        Edit("ebTrack")->setText("abc");
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        QCOMPARE(static_cast<uint8_t>(ReadAll(song).right(128)[126]), 0);
        QCOMPARE(boxes->Shown.size(), 2); // two questions, no warning
    }

    // A write answered with No leaves nothing behind for the next one: every write takes every
    // box as it is at that moment.
    void refusedWriteIsNotCarriedIntoTheNext() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(song);
        Type(Edit("ebArtist"), "Refused");
        boxes->Answers = {mbNo};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        // Puts the artist back to what the file holds, so a "Refused" kept from the first attempt
        // would be the sole way for it to reach the tag. The comment is changed as well to give
        // the second write something to store.
        Type(Edit("ebArtist"), "ABC"); // the artist as loaded
        Type(Edit("ebComment"), "New note");
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        const QByteArray tag = ReadAll(song).right(128);
        // The zero after ABC is compared too: the rest of a longer text must not remain behind a
        // shorter one.
        QCOMPARE(tag.mid(33, 4), QByteArray("ABC\0", 4));
        QCOMPARE(tag.mid(97, 9), QByteArray("New note\0", 9));
        QCOMPARE(Edit("ebArtist")->text(), QString("ABC"));
        QCOMPARE(boxes->Shown.size(), 2);
    }

    // A tag of the older layout: a 30-byte comment and no track. Changing the title writes the
    // comment back whole; a track typed by the user makes room for itself.
    void olderTagKeepsItsWholeComment() {
        QByteArray old = Tag(SampleTag());
        // Fills bytes 97 to 126 with text. Byte 125, which is zero in a tag with a track, is the
        // "3" here, so byte 126 is read as the last character of the comment and not as a track
        // number.
        old.replace(97, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
        const QString song = MakeSong("older.mp3", old);
        Open(song);
        QCOMPARE(Edit("ebComment")->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
        QCOMPARE(Edit("ebTrack")->text(), QString("0"));
        Type(Edit("ebTitle"), "Other title");
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        QByteArray tag = ReadAll(song).right(128);
        QCOMPARE(tag.mid(3, 11), QByteArray("Other title"));
        // The track box still says 0, which asks for no room, so the comment keeps all 30 bytes.
        QCOMPARE(tag.mid(97, 30), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));
        QCOMPARE(Edit("ebComment")->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"));

        Edit("ebTrack")->setText("7");
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        tag = ReadAll(song).right(128);
        // Track 7 needs bytes 125 and 126 for the zero and the number. The comment loses its last
        // two characters, "3" and "4", and is left with 28.
        QCOMPARE(tag.mid(97, 30), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ12\0\x07", 30));
        QCOMPARE(Edit("ebComment")->text(), QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ12"));
        QCOMPARE(Edit("ebTrack")->text(), QString("7"));
    }

    void removingTheTag() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(song);
        // Two answers, because the question also comes up for the second click, when the tag is
        // already gone.
        boxes->Answers = {mbYes, mbYes};
        QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
        // The file ends where the audio ends: the 128 bytes are cut off, not filled with zeros.
        QCOMPARE(ReadAll(song), audioBytes);
        QCOMPARE(Edit("ebTitle")->text(), QString("song.mp3"));
        // A file without a tag stays as it is.
        QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), audioBytes);
        QCOMPARE(Edit("ebTitle")->text(), QString("song.mp3"));
        QCOMPARE(boxes->Shown.size(), 2);
    }

    void big5TextsAndUndecodableBytes() {
        Id3v1Fields f = SampleTag();
        f.Title = kBig5Song;
        f.Album = QByteArray("\xA4\xA4\xFF", 3); // a byte that is no Big5 character
        const QString song = MakeSong("big5.mp3", Tag(f));
        Open(song);
        QCOMPARE(Edit("ebTitle")->text(), QString::fromUtf8("中文歌曲"));
        QCOMPARE(Edit("ebAlbum")->text(), QString::fromUtf8("中\uFFFD"));
        Edit("ebArtist")->setText(QString::fromUtf8("歌手")); // typed with an input method
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        const QByteArray tag = ReadAll(song).right(128);
        QCOMPARE(tag.mid(3, 8), kBig5Song);
        // The two typed characters as four Big5 bytes, followed by the zero that fills the field.
        QCOMPARE(tag.mid(33, 5), QByteArray("\xBA\x71\xA4\xE2\0", 5));
        // The box shows U+FFFD for the byte 0xFF, and that character cannot be turned back into
        // the byte. An album the user did not touch therefore has to be written from the bytes
        // that were read, not from the text on show.
        QCOMPARE(tag.mid(63, 4), QByteArray("\xA4\xA4\xFF\0", 4)); // written back as it was
        QCOMPARE(Edit("ebArtist")->text(), QString::fromUtf8("歌手"));
    }

    void charactersTheCodePageLacksAreRefused() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        const QByteArray before = ReadAll(song);
        Open(song);
        Edit("ebTitle")->setText(QString::fromUtf8("Smile 😀"));
        // No answer is set, because the warning has to come in place of the question: the texts
        // are checked against the code page before the user is asked.
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        // The refusal covers the whole write; the fields that would have fitted the code page are
        // not stored either.
        QCOMPARE(ReadAll(song), before);
        QCOMPARE(boxes->Shown.size(), 1); // the warning, and no question
        QCOMPARE(boxes->Shown[0].caption, QString("警告"));
        // The warning names both the character at fault and the code page, so the user can see
        // which of the two to change.
        QVERIFY(boxes->Shown[0].text.contains(QString::fromUtf8("😀")));
        QVERIFY(boxes->Shown[0].text.contains("BIG5"));
    }

    void otherCodePageFromTheSettings() {
        // Stored before the window opens, so that the song is already read with it.
        TIniFile(SettingsPath()).WriteString(kSectionID3TagEditor, kKeyCharset, "ISO-8859-1");
        Id3v1Fields f = SampleTag();
        // 0xE9 is é in ISO-8859-1, but in Big5 it starts a two-byte character. The title comes out
        // right only if the setting was used instead of the default.
        f.Title = "caf\xE9";
        Open(MakeSong("latin.mp3", Tag(f)));
        QCOMPARE(Edit("ebTitle")->text(), QString::fromUtf8("café"));
        QVERIFY(boxes->Shown.isEmpty());
    }

    void unknownCodePageIsReported() {
        // The editor names the bad setting once and goes on with Big5, so a mistyped code page
        // does not keep songs from being opened.
        TIniFile(SettingsPath()).WriteString(kSectionID3TagEditor, kKeyCharset, "NO-SUCH-CODE-PAGE");
        Id3v1Fields f = SampleTag();
        f.Title = kBig5Song;
        Open(MakeSong("big5.mp3", Tag(f)));
        QCOMPARE(boxes->Shown.size(), 1);
        QVERIFY(boxes->Shown[0].text.contains("NO-SUCH-CODE-PAGE"));
        QCOMPARE(Edit("ebTitle")->text(), QString::fromUtf8("中文歌曲")); // Big5 still
    }

    void failedWriteIsReportedWithTheSystemsReason() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(song);
        QVERIFY(QFile::remove(song));
        // The song has been loaded by now. With a folder in its place the write fails after the
        // user has said Yes, which is the moment under test.
        QVERIFY(QDir(dir->path()).mkdir("song.mp3")); // root may write anywhere, but not into a folder
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        QCOMPARE(boxes->Shown.size(), 2);
        // The first box is the question, the second the warning that follows the failed write.
        const MessageBoxRequest &warning = boxes->Shown[1];
        QCOMPARE(warning.caption, QString("警告"));
        QCOMPARE(warning.icon, MsgIcon::None);
        QCOMPARE(warning.buttons, int(mbOK));
        QVERIFY(warning.text.startsWith("無法寫入這個檔案的 ID3 標籤: " + song));
        // Compared with the system's own text for the error number, since its wording differs
        // between platforms and languages.
        QVERIFY(warning.text.contains(SystemErrorText(EISDIR)));
        QVERIFY(!Button("btnWrite")->isEnabled()); // loaded again: no longer a valid file

        // A file that went away in the meantime.
        const QString other = MakeSong("other.mp3", Tag(SampleTag()));
        Edit("ebFileName")->setText(other);
        // Setting the text does not amount to leaving the box, so the load is asked for directly.
        editor->btnReloadClick();
        QVERIFY(QFile::remove(other));
        boxes->Answers = {mbYes, mbOK};
        QTest::mouseClick(Button("btnRemove"), Qt::LeftButton);
        // The count runs on from the first half: two boxes there, two here, which makes number 3
        // the new warning.
        QCOMPARE(boxes->Shown.size(), 4);
        QVERIFY(boxes->Shown[3].text.startsWith("無法移除這個檔案的 ID3 標籤: " + other));
        QVERIFY(boxes->Shown[3].text.contains(SystemErrorText(ENOENT)));
        // The failed removal is followed by a fresh load, so the boxes no longer show the tag of a
        // file that has gone.
        QCOMPARE(Edit("ebTitle")->text(), QString("[not found: other.mp3]"));
    }

    void lowerStripByDoubleClick() {
        Open(QString());
        const QPoint background(283, 100); // between the tag frame and the memo
        QTest::mouseDClick(editor.get(), Qt::LeftButton, {}, background);
        QCOMPARE(editor->height(), 318);
        // The strip is of use only if its lowest box lies wholly inside the taller window.
        QVERIFY(editor->rect().contains(Edit("ebMacroResult")->geometry().bottomRight()));
        QTest::mouseDClick(editor.get(), Qt::LeftButton, {}, background);
        QCOMPARE(editor->height(), 218);
        // A double click inside the tag frame's empty part is the background too.
        QTest::mouseDClick(editor.get(), Qt::LeftButton, {}, QPoint(200, 130 - 70));
        QCOMPARE(editor->height(), 218); // that point is the title box
        // Left of the title and year boxes, which start at 52, and above the buttons at 185, so
        // the click lands on empty ground and opens the strip.
        QTest::mouseDClick(editor.get(), Qt::LeftButton, {}, QPoint(40, 170));
        QCOMPARE(editor->height(), 318);
    }

    void macroDefinitionIsExpandedOnLeavingItsBox() {
        Open(MakeSong("song.mp3", Tag(SampleTag())));
        // Opens the lower strip first; until then the macro box lies below the edge of the window.
        editor->FormDblClick();
        Edit("ebMacro")->setFocus();
        // Two fields with a slash between them that is copied as it stands: the artist ABC and the
        // track 3 give "ABC/3". The result changes when the box is left, hence the change of focus
        // in the next step.
        Type(Edit("ebMacro"), "%A,T%/%TR,T%");
        Edit("ebTrack")->setFocus(Qt::TabFocusReason);
        QCOMPARE(Edit("ebMacroResult")->text(), QString("ABC/3"));
    }

    void memoClickWithoutSelectionMovesTheFocusToClose() {
        Open(MakeSong("song.mp3", Tag(SampleTag())));
        QTextEdit *memo = Control<QTextEdit>("Memo1");
        // Sent to the viewport, because that is the widget of a QTextEdit that receives mouse
        // events. The memo takes no focus itself, so a click that selects nothing passes it to the
        // Close button.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(editor->focusWidget(), Button("btnClose"));
    }

    void fileChooserLoadsThePickedFile() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(QString());
        Edit("ebFileName")->setText(dir->path() + "/*.mp?");
        ScriptedFileDialogs files;
        // Declared after `files`, to which it points, so it is destroyed first.
        ScopedFileDialogs scopedFiles(&files);
        files.Answers << song;
        QTest::mouseClick(Button("btnLoad"), Qt::LeftButton);
        QCOMPARE(files.Shown.size(), 1);
        // Refers into the list and is not used after the second dialog, whose entry may move the
        // elements.
        const FileDialogRequest &asked = files.Shown[0];
        // The text of the name box is split at its last slash: the folder keeps the slash, and the
        // pattern goes into the dialog as the file name.
        QCOMPARE(asked.folder, dir->path() + "/");
        QCOMPARE(asked.fileName, QString("*.mp?"));
        QVERIFY(!asked.save);
        QCOMPARE(asked.filter, QString("MPEG Audio file (*.mp?)|*.mp?"));
        QCOMPARE(asked.parent, editor.get());
        QCOMPARE(Edit("ebFileName")->text(), song);
        QCOMPARE(Edit("ebTitle")->text(), QString("Song"));
        QCOMPARE(editor->focusWidget(), Edit("ebTitle"));

        // Cancelled: nothing changes. A double click in the name box asks as well.
        QTest::mouseDClick(Edit("ebFileName"), Qt::LeftButton);
        // The one answer has been used up by the first dialog, so this one ends without a file and
        // the name box keeps the song.
        QCOMPARE(files.Shown.size(), 2);
        QCOMPARE(Edit("ebFileName")->text(), song);
    }

    // Qt's own open dialog, as the user sees it: in the name box's folder, with its pattern in the
    // name line and the editor's one filter.
    void openDialogStartsInTheFolderOfTheNameBox() {
        Open(QString());
        Edit("ebFileName")->setText(dir->path() + "/*.mp?");
        // Filled inside the timer and checked after the click. A QCOMPARE that fails inside the
        // lambda would return from the lambda alone, and the test would go on.
        QString folder, shownName, objectName;
        QStringList filters;
        QTimer poll;
        // The click below does not return while the dialog is open, so the timer has to look at it
        // from within the dialog's own event loop. It tries again every 20 ms until the dialog is
        // visible.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before the dialog is read, so that one visit is enough and no second one
            // follows.
            poll.stop();
            folder = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            objectName = dialog->objectName();
            // The name of the line edit in Qt's own dialog. Were it not found, `shownName` would
            // stay empty and fail the comparison.
            if (auto *line = dialog->findChild<QLineEdit *>("fileNameEdit")) shownName = line->text();
            // Closes the dialog as Cancel would. Without this the click would wait for a user and
            // the test would hang.
            dialog->reject();
        });
        poll.start(20);
        QTest::mouseClick(Button("btnLoad"), Qt::LeftButton);
        QCOMPARE(folder, QDir(dir->path()).absolutePath());
        QCOMPARE(shownName, QString("*.mp?"));
        QCOMPARE(filters, QStringList{"MPEG Audio file (*.mp?)"});
        QCOMPARE(objectName, QString("odOpenFile"));
        QCOMPARE(Edit("ebFileName")->text(), dir->path() + "/*.mp?"); // cancelled: unchanged
    }

    void closingStoresTheFolderOfTheNameBox() {
        Open(QString());
        // The test does not create this folder: what is stored is the text of the box up to and
        // including its last slash.
        Edit("ebFileName")->setText("/music/albums/*.mp?");
        QTest::mouseClick(Button("btnClose"), Qt::LeftButton);
        // Closing hides the window but does not delete it; `editor` still owns it.
        QVERIFY(!editor->isVisible());
        QCOMPARE(Setting(kKeyInitialDir), QString("/music/albums/"));

        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Open(song);
        // Closed through the window instead of the button, and with a full file name in the box
        // instead of a pattern. The folder is cut out and stored all the same.
        editor->close();
        QCOMPARE(Setting(kKeyInitialDir), dir->path() + "/");
    }

    void eventsDuringALongScanAreIgnored() {
        const QString slow = Path("slow.mp3");
        // The zeros put the first frame 3000 bytes into the file, so the scan has to search for it
        // and calls its yield handler on the way. The test insists on at least one such call, as
        // it would prove nothing without one.
        WriteAll(slow, QByteArray(3000, '\0') + audioBytes + Tag(SampleTag()));
        const QString other = MakeSong("other.mp3", QByteArray());
        Open(QString());
        int yields = 0;
        // Stands for a user who clicks about while the file is being scanned. The handler runs
        // inside the load started below, so each of these calls meets an editor that is still busy
        // and has to return without effect: no second load, no question, no closing.
        editor->Inspector().SetYieldHandler([&] {
            ++yields;
            Edit("ebFileName")->setText(other);
            editor->btnReloadClick();
            editor->btnWriteClick();
            editor->btnRemoveClick();
            editor->close();
            // Names the scanned file again before the load goes on, as the handler had put another
            // name into the box.
            Edit("ebFileName")->setText(slow);
        });
        Edit("ebFileName")->setText(slow);
        editor->btnReloadClick();
        QVERIFY(yields > 0);
        QVERIFY(editor->isVisible());
        QCOMPARE(Edit("ebTitle")->text(), QString("Song"));
        // Had the write or the removal got through, its question would be in this list.
        QVERIFY(boxes->Shown.isEmpty());
    }

    void version2FieldsBesideVersion1() {
        Open(QString());
        const QRect group = Control<QWidget>("grpId3v2")->geometry();
        // The version 2 part takes the space from 462 to 786, right of the version 1 controls, and
        // ends above the button row at 185.
        QVERIFY(group.left() >= 462 && group.right() < 786 && group.bottom() < 185);
        for (const char *name : {"btnCopyFromV2", "btnWriteV24", "btnDetectCharset"}) {
            QVERIFY(Button(name)->geometry().left() >= 462 && Button(name)->geometry().right() < 786);
            QCOMPARE(Button(name)->geometry().top(), 185);
            QVERIFY2(Button(name)->sizeHint().width() <= Button(name)->width(), name); // nothing cut off
        }
        QCOMPARE(Button("btnCopyFromV2")->text(), QString("從 ID3v2 複製"));
        QCOMPARE(Button("btnWriteV24")->text(), QString("寫入 ID3v2"));
        QCOMPARE(Button("btnDetectCharset")->text(), QString("偵測標籤編碼"));
        // The version 2 boxes are edited, and say so: they take the focus and typing changes them.
        QCOMPARE(Control<QGroupBox>("grpId3v2")->title(), QString("ID3v2 標籤 (可在這裡修改)"));
        // These boxes must be open to typing and reachable with Tab; writing the version 2 tag
        // takes its texts from here.
        for (const char *name :
             {"ebV2Title", "ebV2Artist", "ebV2Album", "ebV2Year", "ebV2Track", "ebV2Genre", "ebV2Comment"}) {
            QVERIFY2(!Edit(name)->isReadOnly(), name);
            QVERIFY2(Edit(name)->focusPolicy() & Qt::TabFocus, name);
        }
        QCOMPARE(Control<QComboBox>("cbV2Version")->count(), 2);
        // Its versions show whole ("ID3v2.3 (UTF-16)"), as the buttons do.
        const QComboBox *versions = Control<QComboBox>("cbV2Version");
        QVERIFY2(versions->sizeHint().width() <= versions->width(),
                 qPrintable(QString("%1 > %2").arg(versions->sizeHint().width()).arg(versions->width())));

        // A file with only a version 2 tag shows it; the version 1 title is the file's name.
        const QString song = MakeSong("only-v2.mp3", QByteArray());
        // A result of 0 means that the tag was written. The song has no version 1 tag, so the two
        // halves of the window show different things for one file.
        QCOMPARE(WriteId3v24Tag(song, ChineseV2()), 0);
        Edit("ebFileName")->setText(song);
        editor->btnReloadClick();
        QCOMPARE(Edit("ebV2Title")->text(), ChineseV2().Title);
        QCOMPARE(Edit("ebV2Album")->text(), ChineseV2().Album);
        QCOMPARE(Edit("ebV2Track")->text(), QString("5"));
        QCOMPARE(Edit("ebV2Genre")->text(), QString("Pop"));
        QCOMPARE(Control<QLabel>("lblV2Version")->text(), QString("版本: ID3v2.4"));
        // The data of an entry is the major version, 3 or 4. The choice follows the tag in the
        // file, so that writing without touching it keeps the version.
        QCOMPARE(Control<QComboBox>("cbV2Version")->currentData().toInt(), 4);
        QCOMPARE(Edit("ebTitle")->text(), QString("only-v2.mp3"));
        QVERIFY(Button("btnCopyFromV2")->isEnabled());

        // Without a version 2 tag there is nothing to copy.
        Edit("ebFileName")->setText(MakeSong("v1.mp3", Tag(SampleTag())));
        editor->btnReloadClick();
        QCOMPARE(Edit("ebV2Title")->text(), QString());
        QVERIFY(!Button("btnCopyFromV2")->isEnabled());
        // Writing stays possible without a version 2 tag, since the write can create one.
        QVERIFY(Button("btnWriteV24")->isEnabled());
    }

    void copyingFromVersion2IsCutByteSafely() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Id3v2Texts v2 = ChineseV2();
        v2.Title = QStringLiteral("一二三四五六七八九十一二三四五六"); // 16 characters, 32 bytes in Big5
        QCOMPARE(WriteId3v24Tag(song, v2), 0);
        const QByteArray before = ReadAll(song);
        Open(song);
        // Copying fills the version 1 boxes and asks nothing; the file changes with the later
        // click on Write.
        QTest::mouseClick(Button("btnCopyFromV2"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), before); // nothing written yet
        // 30 bytes hold 15 characters of two bytes each, so the sixteenth is dropped whole and
        // none is cut in half.
        QCOMPARE(Edit("ebTitle")->text(), v2.Title.left(15));
        QCOMPARE(Edit("ebArtist")->text(), v2.Artist);
        QCOMPARE(Edit("ebComment")->text(), v2.Comment.left(14)); // 28 bytes: the track follows
        QCOMPARE(Edit("ebYear")->text(), QString("1977"));
        QCOMPARE(Edit("ebTrack")->text(), QString("5"));
        QCOMPARE(Control<QComboBox>("cbGenre")->currentText(), QString("Pop"));
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        const QByteArray tag = ReadAll(song).right(128);
        const TagTextCodec big5("BIG5");
        // 15 characters fill the 30 bytes exactly, with no zero left at the end of the field.
        QCOMPARE(tag.mid(3, 30), big5.Encode(v2.Title.left(15), 30).bytes + QByteArray(0, '\0'));
        QCOMPARE(static_cast<uint8_t>(tag[126]), 5);
        // Pop has the number 13 in the version 1 genre list.
        QCOMPARE(static_cast<uint8_t>(tag[127]), 13);
        QCOMPARE(ReadId3v2Tag(song).Texts, v2); // the version 2 tag stays
    }

    void copyingWhatTheCodePageLacksIsRefused() {
        const QString song = MakeSong("song.mp3", Tag(SampleTag()));
        Id3v2Texts v2 = ChineseV2();
        v2.Artist = QStringLiteral("Smile 😀");
        QCOMPARE(WriteId3v24Tag(song, v2), 0);
        Open(song);
        QTest::mouseClick(Button("btnCopyFromV2"), Qt::LeftButton);
        QCOMPARE(boxes->Shown.size(), 1);
        QCOMPARE(boxes->Shown[0].caption, QString("警告"));
        QVERIFY(boxes->Shown[0].text.contains(QString::fromUtf8("😀")));
        // The copy is refused as a whole: the title could have been stored in Big5, yet it is not
        // taken over, so the boxes never mix the two tags.
        QCOMPARE(Edit("ebTitle")->text(), QString("Song")); // the boxes as they were
    }

    void writingVersion2WritesItsOwnBoxesAndKeepsVersion1_data() {
        QTest::addColumn<int>("fileVersion"); // of the tag the file has; 0: none
        QTest::addColumn<int>("chosen");      // chosen in the editor; 0: left as it opens
        QTest::addColumn<int>("written");
        // Without a tag to follow, the editor opens on version 2.4, and that is what gets written.
        QTest::newRow("no tag: 2.4") << 0 << 0 << 4;
        QTest::newRow("a 2.3 tag stays 2.3") << 3 << 0 << 3;
        QTest::newRow("a 2.4 tag stays 2.4") << 4 << 0 << 4;
        QTest::newRow("2.3 chosen") << 4 << 3 << 3;
    }

    // 寫入 ID3v2 writes the version 2 boxes (not the version 1 ones beside them) in the version
    // chosen; the audio and the version 1 tag stay, and so do the edits of the version 1 boxes.
    void writingVersion2WritesItsOwnBoxesAndKeepsVersion1() {
        QFETCH(int, fileVersion);
        QFETCH(int, chosen);
        QFETCH(int, written);
        Id3v1Fields f = SampleTag();
        f.Title = kBig5Song;
        const QString song = MakeSong("big5.mp3", Tag(f));
        // The file as it is before a version 2 tag is put in front. It serves below to show that
        // everything behind the new tag is unchanged.
        const QByteArray plain = ReadAll(song);
        if (fileVersion == 4) QCOMPARE(WriteId3v24Tag(song, ChineseV2()), 0);
        if (fileVersion == 3) QCOMPARE(WriteId3v2Tag(song, ChineseV2(), 3), 0);
        const QByteArray before = ReadAll(song);
        Open(song);
        // The preselected version follows the file, 3 for a 2.3 tag, and is 4 both for a 2.4 tag
        // and for none.
        QCOMPARE(Control<QComboBox>("cbV2Version")->currentData().toInt(), fileVersion == 3 ? 3 : 4);
        // Chosen by the entry's data, not by its position, so the order of the list does not
        // matter. A 0 leaves the preselection as it is.
        if (chosen != 0)
            Control<QComboBox>("cbV2Version")
                ->setCurrentIndex(Control<QComboBox>("cbV2Version")->findData(chosen));
        Type(Edit("ebArtist"), "Typed in version 1");
        Edit("ebV2Title")->setText(QStringLiteral("新的標題"));
        Edit("ebV2Track")->clear();
        Type(Edit("ebV2Track"), "12");
        // First a No, which must leave the bytes as they were, then a Yes for the same edits. The
        // second question is number 1 in the list and has to name the version about to be written.
        boxes->Answers = {mbNo};
        QTest::mouseClick(Button("btnWriteV24"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), before);
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWriteV24"), Qt::LeftButton);
        QVERIFY2(boxes->Shown[1].text.contains(QString("ID3v2.%1").arg(written)),
                 qPrintable(boxes->Shown[1].text));
        const QByteArray after = ReadAll(song);
        // The size of the version 2 tag is worked out from the first 10 bytes, its header. What
        // follows that many bytes has to equal the song without it: the audio and the version 1
        // tag with its old artist.
        QCOMPARE(after.mid(LeadingId3v2Size(after.left(10))), plain); // audio and version 1 tag
        QCOMPARE(static_cast<int>(after[3]), written);                // the tag header's version
        const Id3v2Fields v2 = ReadId3v2Tag(song);
        QCOMPARE(v2.MajorVersion, written);
        QCOMPARE(v2.Texts.Title, QString("新的標題"));
        QCOMPARE(v2.Texts.Track, 12u);
        // Without an earlier version 2 tag the artist box was empty and is written empty. "Typed
        // in version 1" must not slip in from the box beside it.
        QCOMPARE(v2.Texts.Artist, fileVersion ? ChineseV2().Artist : QString());
        QCOMPARE(v2.Texts.Genre, fileVersion ? ChineseV2().Genre : QString());
        QCOMPARE(Edit("ebV2Title")->text(), QString("新的標題"));
        QCOMPARE(Edit("ebArtist")->text(), QString("Typed in version 1")); // not written, still there
        QCOMPARE(boxes->Shown.size(), 2);                                  // two questions, no warning
    }

    // A version 1 write that must cut a text says which and to what before anything is written;
    // the version 1.1 track number is shown where the user sees it.
    void version1CutsAreSaidBeforeTheWrite() {
        Id3v1Fields f = SampleTag();
        f.Track = 7;
        const QString song = MakeSong("cut.mp3", Tag(f));
        const QByteArray before = ReadAll(song);
        Open(song);
        QCOMPARE(Edit("ebTrack")->text(), QString("7"));
        QVERIFY(Edit("ebTrack")->isVisible());
        // 20 characters, twice the number that 20 bytes would hold; the field of 30 bytes keeps
        // the first 15.
        const QString longTitle =
            QStringLiteral("一二三四五六七八九十一二三四五六七八九十"); // 40 bytes in Big5
        Edit("ebTitle")->setText(longTitle);
        boxes->Answers = {mbNo};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), before);
        QCOMPARE(boxes->Shown.size(), 1);
        const QString asked = boxes->Shown[0].text;
        // The question gives the field, its full text and what would be left of it. The artist
        // fits and must not be named, so the list is limited to texts that lose something.
        QVERIFY2(asked.contains(QString("標題: 「%1」→「%2」").arg(longTitle, longTitle.left(15))) &&
                     asked.contains(QString("ID3v2")) && !asked.contains(QString("演唱")),
                 qPrintable(asked));
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        const QByteArray tag = ReadAll(song).right(128);
        QCOMPARE(tag.mid(3, 30), TagTextCodec("BIG5").Encode(longTitle.left(15), 30).bytes);
        // The track loaded with the song survives the write although just the title was edited.
        QCOMPARE(static_cast<uint8_t>(tag[126]), 7);
        // Written as it fits, nothing more is said.
        boxes->Shown.clear();
        boxes->Answers = {mbYes};
        QTest::mouseClick(Button("btnWrite"), Qt::LeftButton);
        QCOMPARE(boxes->Shown.size(), 1);
        QCOMPARE(boxes->Shown[0].text, QString("確定要寫入這個檔案的 ID3 標籤嗎？"));
    }

    void failedVersion24WriteIsReported() {
        const QString song = MakeSong("ro.mp3", Tag(SampleTag()));
        // Read-only from here on: the song can still be opened and shown, and the failure comes
        // with the write.
        QFile::setPermissions(song, QFile::ReadOwner);
        const QByteArray before = ReadAll(song);
        Open(song);
        // Yes to the question, then OK to the warning that follows.
        boxes->Answers = {mbYes, mbOK};
        QTest::mouseClick(Button("btnWriteV24"), Qt::LeftButton);
        QCOMPARE(ReadAll(song), before);
        QCOMPARE(boxes->Shown.size(), 2);
        // The song has no version 2 tag, so the attempt was for 2.4 and the warning says so.
        QVERIFY(boxes->Shown[1].text.startsWith(QString("無法寫入這個檔案的 ID3v2.4 標籤: ") + song));
    }

    void detectingTheCodePageOfTheFolder() {
        // Three Big5 songs read with the wrong code page; the preview finds Big5 and the pick
        // becomes the setting.
        TIniFile(SettingsPath()).WriteString(kSectionID3TagEditor, kKeyCharset, "GB18030");
        const TagTextCodec big5("BIG5");
        const QString titles[] = {QStringLiteral("月亮代表我的心"), QStringLiteral("小城故事"),
                                  QStringLiteral("甜蜜蜜")};
        QString first;
        // Three songs with one shared album and titles of their own. The first is the one opened;
        // the others lie in the same folder and have to be found by the editor.
        for (int i = 0; i < 3; ++i) {
            Id3v1Fields f = SampleTag();
            f.Title = big5.Encode(titles[i], 30).bytes;
            f.Album = big5.Encode(QStringLiteral("經典老歌精選"), 30).bytes;
            const QString song = MakeSong(QString("%1.mp3").arg(i + 1), Tag(f));
            if (first.isEmpty()) first = song;
        }
        Open(first);
        QVERIFY(Edit("ebTitle")->text() != titles[0]);
        QStringList asked;
        QByteArray detected;
        QStringList previewed;
        // Takes the place of the modal dialog. It builds the real preview from the files the
        // editor hands over, notes what the preview detects and shows, and returns its choice at
        // once, so nobody has to click.
        editor->ChooseTagCharset = [&](const QStringList &files) {
            asked = files;
            QList<TagSample> songs;
            for (const QString &file : files)
                songs << SampleOfFile(file);
            TfrmCharsetPreview preview(songs, editor.get());
            detected = preview.ChosenCharset();
            previewed = PreviewTexts(preview);
            return preview.ChosenCharset();
        };
        boxes->Answers = {};
        QTest::mouseClick(Button("btnDetectCharset"), Qt::LeftButton);
        QCOMPARE(asked.size(), 3);
        QCOMPARE(detected, QByteArray("BIG5"));
        // The second title belongs to a song that is not open, so finding it shows that the
        // preview covers the folder and not just the loaded file.
        QVERIFY(previewed.contains(titles[1]));
        QCOMPARE(Setting("Charset"), QString("BIG5"));
        // The tag boxes are read again with the new code page, without a reload by the user.
        QCOMPARE(Edit("ebTitle")->text(), titles[0]);

        // Cancelled: nothing changes.
        editor->ChooseTagCharset = [](const QStringList &) { return QByteArray(); };
        QTest::mouseClick(Button("btnDetectCharset"), Qt::LeftButton);
        QCOMPARE(Setting("Charset"), QString("BIG5"));
    }

    void previewOffersAChoicePerAlbum() {
        const TagTextCodec big5("BIG5"), sjis("SHIFT_JIS");
        QList<TagSample> songs;
        const QString big5Titles[] = {QStringLiteral("月亮代表我的心"), QStringLiteral("小城故事"),
                                      QStringLiteral("甜蜜蜜"), QStringLiteral("夜來香")};
        const QString sjisTitles[] = {QStringLiteral("桜の花が咲く頃"), QStringLiteral("夏の終わりに"),
                                      QStringLiteral("東京の夜"), QStringLiteral("風になりたい")};
        // The songs of the two albums are added in turn, a Big5 one and a Japanese one, so the
        // grouping has to go by the songs' data and cannot rely on neighbours belonging together.
        for (int i = 0; i < 4; ++i) {
            TagSample a;
            a.FileName = Path(QString("tw/%1.mp3").arg(i));
            a.Title = big5.Encode(big5Titles[i], 30).bytes;
            a.Album = big5.Encode(QStringLiteral("經典老歌精選"), 30).bytes;
            TagSample b;
            b.FileName = Path(QString("jp/%1.mp3").arg(i));
            b.Title = sjis.Encode(sjisTitles[i], 30).bytes;
            b.Album = sjis.Encode(QStringLiteral("懐かしい名曲集"), 30).bytes;
            songs << a << b;
        }
        TfrmCharsetPreview preview(songs);
        preview.show();
        QCOMPARE(preview.Groups().size(), 2);
        // The texts were encoded as SHIFT_JIS and are found as CP932, an extended form of it in
        // which these titles read the same.
        QCOMPARE(preview.Picks(), (QList<QByteArray>{"BIG5", "CP932"}));
        QStringList texts = PreviewTexts(preview);
        QVERIFY(texts.contains(big5Titles[0]) && texts.contains(sjisTitles[0]));
        auto *albums = preview.findChild<QTableWidget *>(QStringLiteral("tblAlbums"));
        QCOMPARE(albums->rowCount(), 2);
        QCOMPARE(albums->item(1, 0)->text(), QStringLiteral("懐かしい名曲集"));
        // Another candidate for the second album changes only its rows, and is the one chosen.
        preview.Pick(1, "BIG5");
        texts = PreviewTexts(preview);
        QVERIFY(texts.contains(big5Titles[0]));
        QVERIFY(!texts.contains(sjisTitles[0]));
        QCOMPARE(preview.ChosenCharset(), QByteArray("BIG5"));
        // The selected row decides whose pick counts as the choice. Both groups stand at BIG5
        // here; once group 1 is back at CP932 and its row is selected, the answer changes with it.
        albums->selectRow(0);
        QCOMPARE(preview.ChosenCharset(), QByteArray("BIG5"));
        preview.Pick(1, "CP932");
        albums->selectRow(1);
        QCOMPARE(preview.ChosenCharset(), QByteArray("CP932"));
        // The undecodable bytes of a text show as replacement characters.
        preview.Pick(1, "UTF-8");
        QVERIFY(PreviewTexts(preview).join(QString()).contains(QChar::ReplacementCharacter));
        // One code page is set, for every song: the dialog says so rather than promise one per album.
        QVERIFY(preview.findChild<QLabel *>(QStringLiteral("lblAlbums"))
                    ->text()
                    .contains(QStringLiteral("套用到所有歌曲")));
        QVERIFY(preview.findChild<QLabel *>(QStringLiteral("lblChosen"))
                    ->text()
                    .endsWith(QStringLiteral("(所有歌曲)")));
        // Enlarged, the dialog gives the album table room too (it stayed 130 pixels high).
        preview.resize(620, 440);
        // Gives the layout time to settle, so that `before` is the height at 440 and not that of
        // an earlier size.
        QTest::qWait(20);
        const int before = albums->height();
        preview.resize(620, 900);
        // The layout follows a resize in the event loop, so the condition is tried repeatedly. Of
        // the 460 pixels gained, the album table has to get more than 100.
        QTRY_VERIFY(albums->height() > before + 100);
    }

    // With KESTREL_TAGEDIT_SCENE_MS=<milliseconds> the window with both tags, and then the
    // detection preview of a mixed folder, stay on the display that long each, for a picture of
    // the whole screen taken from outside.
    void sceneOnDisplay() {
        // An unset variable, or one that is no number, gives 0, and the test is skipped.
        const int ms = qEnvironmentVariableIntValue("KESTREL_TAGEDIT_SCENE_MS");
        if (ms <= 0) QSKIP("set KESTREL_TAGEDIT_SCENE_MS to show the windows on a display");
        Id3v1Fields f = SampleTag();
        f.Title = kBig5Song;
        const QString song = MakeSong("月亮代表我的心.mp3", Tag(f));
        QVERIFY(WriteId3v24Tag(song, ChineseV2()) == 0);
        Open(song);
        // qWait keeps handling events while it waits, so the window is drawn and stays responsive;
        // a plain sleep would leave it blank.
        QTest::qWait(ms);
        const TagTextCodec big5("BIG5"), sjis("SHIFT_JIS");
        const QString tw[] = {QStringLiteral("月亮代表我的心"), QStringLiteral("小城故事"),
                              QStringLiteral("甜蜜蜜")};
        const QString jp[] = {QStringLiteral("桜の花が咲く頃"), QStringLiteral("夏の終わりに"),
                              QStringLiteral("東京の夜")};
        QList<TagSample> songs;
        for (int i = 0; i < 3; ++i) {
            TagSample a, b;
            // Pads the number to two digits: 01.mp3, 02.mp3, 03.mp3.
            a.FileName = Path(QString("tw/%1.mp3").arg(i + 1, 2, 10, QChar('0')));
            a.Title = big5.Encode(tw[i], 30).bytes;
            a.Artist = big5.Encode(QStringLiteral("群星"), 30).bytes;
            a.Album = big5.Encode(QStringLiteral("經典老歌精選"), 30).bytes;
            b.FileName = Path(QString("jp/%1.mp3").arg(i + 1, 2, 10, QChar('0')));
            b.Title = sjis.Encode(jp[i], 30).bytes;
            b.Album = sjis.Encode(QStringLiteral("懐かしい名曲集"), 30).bytes;
            songs << a << b;
        }
        // Given the editor as its parent and shown without waiting for an answer; it goes away at
        // the end of the test.
        TfrmCharsetPreview preview(songs, editor.get());
        preview.show();
        QTest::qWait(ms);
    }

    void screenshot() {
        const QByteArray target = qgetenv("KESTREL_TAGEDIT_SCREENSHOT");
        if (target.isEmpty()) QSKIP("set KESTREL_TAGEDIT_SCREENSHOT to save a picture of the window");
        Id3v1Fields f = SampleTag();
        f.Title = kBig5Song;
        Open(MakeSong("screenshot.mp3", Tag(f)));
        // Opens the lower strip, so that the macro boxes are in the picture as well.
        editor->FormDblClick();
        QTest::qWait(200);
        QVERIFY(editor->grab().save(QString::fromLocal8Bit(target)));
        // And with the tag fields disabled, after loading a file that is not there.
        Edit("ebFileName")->setText(Path("gone.mp3"));
        editor->btnReloadClick();
        QTest::qWait(200);
        QString disabled = QString::fromLocal8Bit(target);
        // The picture's format is taken from the suffix, so the addition goes in before the last
        // dot: window.png gives window-disabled.png.
        disabled.insert(disabled.lastIndexOf('.'), "-disabled");
        QVERIFY(editor->grab().save(disabled));
    }
};

// The application object must exist before a widget is made, and it outlives the test object
// because it is declared first.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TagEditorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tag_editor_test.moc"
