// SPDX-License-Identifier: MIT
// The song list's columns in the window: a mixed list of real files, the marks for what cannot
// be read and for what is not CD audio, a playlist's #EXTINF words until the tags are read, entries
// moved while being read, the total against the disc, 1,000 songs filling in while the window goes
// on working, and the player bar's title.
#include "binding/quiver2_component.h"
#include "kestrel_fixture.h"
#include "main_form.h"
#include "main_form_scene.h"
#include "mpeginfo/id3v2_tag.h"
#include "player_bar.h"
#include "song_list_view.h"
#include "songlist/song_paths.h"
#include "songlist/song_runner.h"
#include "util/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace kestrel;

class SongListViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mixedListShowsEveryColumn();
    void cdFormatDropsTheFormatMark();
    void extInfUntilTheTagsAreRead();
    void movedAndRemovedWhileBeingRead();
    void totalAgainstTheDisc();
    void thousandSongsFillInWhileTheWindowWorks();
    void playerBarTitleFromTheTags();

private:
    std::unique_ptr<TMainForm> MakeForm() { return scene_->MakeForm(); }
    QString Path(const QString &name) const { return scene_->Path(name); }
    QString Material(const QString &name) const { return material_.filePath(name); }
    // Row `row` of the list, column by column.
    static QStringList Row(const TSongListView &list, int row) {
        QStringList texts;
        for (int column = 0; column < TSongListView::kColumnCount; ++column)
            texts << list.item(row)->text(column);
        return texts;
    }
    static int MarkOf(const TSongListView &list, int row) {
        return list.item(row)->data(TSongListView::colFileName, TSongListView::kMarkRole).toInt();
    }
    bool AllRead(const TMainForm &form) {
        return test::WaitFor([&] { return form.lsbSource->PendingCount() == 0; }, 60000);
    }

    QTemporaryDir material_;
    std::unique_ptr<test::MainFormScene> scene_;
};

void SongListViewTest::initTestCase() {
    if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");
    QVERIFY(test::MakeTone(Material("plain.mp3"), 44100, 2, 3, 128));
    QVERIFY(QFile::copy(Material("plain.mp3"), Material("v2.mp3")));
    Id3v2Texts texts;
    texts.Title = QStringLiteral("晴天");
    texts.Artist = QStringLiteral("周杰倫");
    QCOMPARE(WriteId3v24Tag(Material("v2.mp3"), texts), 0);
    QVERIFY(QFile::copy(Material("plain.mp3"), Material("v1.mp3")));
    QVERIFY(
        test::AppendId3v1Tag(Material("v1.mp3"), QStringLiteral("月亮代表我的心"), QStringLiteral("鄧麗君")));
    QVERIFY(test::MakeTone(Material("mono48.mp3"), 48000, 1, 2, 64));
    QVERIFY(test::WriteFile(Material("broken.mp3"), QByteArray(5000, 'x')));
}

void SongListViewTest::init() {
    scene_ = std::make_unique<test::MainFormScene>();
}

void SongListViewTest::cleanup() {
    scene_.reset();
}

void SongListViewTest::mixedListShowsEveryColumn() {
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    form->AppendSongs({Material("v2.mp3"), Material("v1.mp3"), Material("plain.mp3"), Material("mono48.mp3"),
                       Material("broken.mp3"), Material("gone.mp3")});
    // Listed at once, by file name, full path in the tooltip; the facts follow.
    QCOMPARE(list.count(), 6);
    QCOMPARE(list.item(0)->text(TSongListView::colFileName), QStringLiteral("v2.mp3"));
    QCOMPARE(list.item(0)->toolTip(TSongListView::colTitle), Material("v2.mp3"));
    QCOMPARE(list.item(5)->toolTip(TSongListView::colFileName), Material("gone.mp3"));
    QVERIFY(AllRead(*form));

    const QString cd = QStringLiteral("Layer III 44.1 kHz 128 kbit/s 聯合立體聲");
    QCOMPARE(Row(list, 0), QStringList({"v2.mp3", "0:03", "晴天", "周杰倫", cd}));
    QCOMPARE(Row(list, 1), QStringList({"v1.mp3", "0:03", "月亮代表我的心", "鄧麗君", cd}));
    QCOMPARE(Row(list, 2), QStringList({"plain.mp3", "0:03", "", "", cd}));
    QCOMPARE(Row(list, 3), QStringList({"mono48.mp3", "0:02", "", "", "Layer III 48 kHz 64 kbit/s 單聲道"}));
    QCOMPARE(MarkOf(list, 0), int(TSongListView::NoMark));
    QCOMPARE(MarkOf(list, 3), int(TSongListView::NotCdAudio));
    QVERIFY(!list.item(3)->icon(TSongListView::colFormat).isNull());
    QVERIFY(list.item(3)
                ->toolTip(TSongListView::colFormat)
                .contains(QStringLiteral("不是 CD 音訊 (48 kHz, 單聲道)")));
    // What cannot be read is marked and says why.
    QCOMPARE(Row(list, 4), QStringList({"broken.mp3", "—", "", "", "⚠ 找不到 MPEG 音訊"}));
    QCOMPARE(Row(list, 5), QStringList({"gone.mp3", "—", "", "", "⚠ 找不到檔案"}));
    for (int row : {4, 5}) {
        QCOMPARE(MarkOf(list, row), int(TSongListView::Broken));
        QVERIFY(!list.item(row)->icon(TSongListView::colFileName).isNull());
    }
    // The entries themselves are untouched, and the commands work on them as before.
    QCOMPARE(form->SongList().size(), 6);
    QVERIFY(form->btnMpPlay->isEnabled() && form->popAllGo->isEnabled());
    QVERIFY(scene_->Boxes().Shown.isEmpty());
}

void SongListViewTest::cdFormatDropsTheFormatMark() {
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    form->AppendSongs({Material("mono48.mp3")});
    QVERIFY(AllRead(*form));
    QCOMPARE(MarkOf(list, 0), int(TSongListView::NotCdAudio));
    // Conversions that make CD audio whatever the source: nothing to warn of.
    KestrelSettings().CdFormat = true;
    form->ShowPage(0);
    QCOMPARE(MarkOf(list, 0), int(TSongListView::NoMark));
    QVERIFY(list.item(0)->icon(TSongListView::colFormat).isNull());
    KestrelSettings().CdFormat = false;
    form->ShowPage(0);
    QCOMPARE(MarkOf(list, 0), int(TSongListView::NotCdAudio));
}

void SongListViewTest::extInfUntilTheTagsAreRead() {
    QVERIFY(QDir().mkpath(Path("album")));
    QVERIFY(QFile::copy(Material("v2.mp3"), Path("album/01.mp3")));
    QVERIFY(QFile::copy(Material("plain.mp3"), Path("album/02.mp3")));
    QVERIFY(test::WriteFile(Path("album/list.m3u"), "#EXTM3U\r\n"
                                                    "#EXTINF:215,Someone - Sunny Day\r\n"
                                                    "01.mp3\r\n"
                                                    "#EXTINF:-1,Without Length\r\n"
                                                    "02.mp3\r\n"));
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    form->LoadM3uFile(Path("album/list.m3u"));
    // Before the songs are read (the facts come through the event loop): the playlist's words.
    QCOMPARE(list.count(), 2);
    QCOMPARE(Row(list, 0), QStringList({"01.mp3", "3:35", "Someone - Sunny Day", "", "讀取中…"}));
    QCOMPARE(Row(list, 1), QStringList({"02.mp3", "…", "Without Length", "", "讀取中…"}));
    QCOMPARE(MarkOf(list, 0), int(TSongListView::Pending));
    QCOMPARE(list.TitleOf(Path("album/01.mp3")), QStringLiteral("Someone - Sunny Day"));
    QCOMPARE(form->lblTotal->text(), QStringLiteral("總長度 至少 3:37 / 80:00"));
    // Read, the songs' own facts replace them; a song without tags shows no title.
    QVERIFY(AllRead(*form));
    QCOMPARE(Row(list, 0).mid(1, 3), QStringList({"0:03", "晴天", "周杰倫"}));
    QCOMPARE(Row(list, 1).mid(1, 3), QStringList({"0:03", "", ""}));
    QCOMPARE(MarkOf(list, 0), int(TSongListView::NoMark));
    // On the disc each 3 s song is a track of 4 s, the shortest a CD allows, 2 s apart.
    QCOMPARE(form->lblTotal->text(), QStringLiteral("總長度 0:12 / 80:00"));
}

// Rows exchanged or removed before their facts arrive still show the facts of the song they name.
void SongListViewTest::movedAndRemovedWhileBeingRead() {
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    form->AppendSongs(
        {Material("v2.mp3"), Material("plain.mp3"), Material("v1.mp3"), Material("mono48.mp3")});
    QCOMPARE(list.PendingCount(), 4); // nothing is read on the window's thread
    list.setCurrentRow(0);
    form->btnMoveUpClick(form->btnMoveDown); // v2 now second
    form->btnSrcNoSelectClick();
    list.item(2)->setSelected(true); // v1
    form->btnSrcDeleteClick();
    form->btnSrcRandomClick();
    QVERIFY(AllRead(*form));
    QCOMPARE(list.count(), 3);
    for (int row = 0; row < list.count(); ++row) {
        const QString song = list.Song(row);
        QCOMPARE(list.item(row)->text(TSongListView::colFileName), SongFileName(song));
        QCOMPARE(list.item(row)->text(TSongListView::colTitle),
                 QString(song.endsWith("v2.mp3") ? "晴天" : ""));
        QCOMPARE(list.item(row)->text(TSongListView::colLength),
                 QString(song.endsWith("mono48.mp3") ? "0:02" : "0:03"));
    }
    QVERIFY(!form->SongList().contains(Material("v1.mp3")));
}

void SongListViewTest::totalAgainstTheDisc() {
    // Copies of a 3-second song under names of their own, and a list of 74 seconds' capacity
    // shown in minutes: the label as songs are added, removed and moved, and as the disc plan
    // counts them: the 2 s before the first track, then the gaps of the setting.
    KestrelSettings().DiscCapacityMinutes = 74;
    KestrelSettings().DiscGapSeconds = 0;
    auto form = MakeForm();
    QLabel &total = *form->lblTotal;
    QCOMPARE(total.text(), QStringLiteral("總長度 0:00 / 74:00"));
    QStringList songs;
    for (int i = 0; i < 3; ++i) {
        songs << Path(QStringLiteral("%1.mp3").arg(i));
        QVERIFY(QFile::copy(Material("plain.mp3"), songs.last()));
    }
    form->AppendSongs(songs);
    form->AppendSongs({Material("broken.mp3")});
    QCOMPARE(total.text(), QStringLiteral("總長度 至少 0:00 / 74:00"));
    QVERIFY(AllRead(*form));
    // The broken song has no length: the total says it is a lower bound, and why.
    QCOMPARE(total.text(), QStringLiteral("總長度 至少 0:14 / 74:00"));
    QVERIFY(total.toolTip().contains(QStringLiteral("1 首歌曲的長度未知")));
    form->lsbSource->item(3)->setSelected(true);
    form->btnSrcDeleteClick();
    QCOMPARE(total.text(), QStringLiteral("總長度 0:14 / 74:00"));
    const QColor normal = total.palette().color(QPalette::WindowText);

    // Over the disc: 1,110 entries of the same three songs (a duplicate is read once), each a
    // track of 4 s, the shortest a CD allows.
    QStringList many;
    for (int i = 0; i < 369; ++i)
        many << songs;
    form->AppendSongs(many);
    QCOMPARE(total.text(), QStringLiteral("總長度 74:02 / 74:00"));
    QVERIFY(total.toolTip().contains(QStringLiteral("超過光碟容量 0:02")));
    QCOMPARE(total.palette().color(QPalette::WindowText), QColor(0xc0, 0x00, 0x00));
    // An 80-minute disc takes it; moving changes nothing of the sum.
    KestrelSettings().DiscCapacityMinutes = 80;
    form->ShowPage(0);
    QCOMPARE(total.text(), QStringLiteral("總長度 74:02 / 80:00"));
    QCOMPARE(total.palette().color(QPalette::WindowText), normal);
    form->lsbSource->setCurrentRow(1);
    form->btnMoveUpClick(form->btnMoveUp);
    QCOMPARE(total.text(), QStringLiteral("總長度 74:02 / 80:00"));
    // Gaps of 2 s between the 1,110 tracks: the disc grows by 1,109 × 2 s (and such a disc is
    // refused for its number of tracks too, but its length is still told).
    KestrelSettings().DiscGapSeconds = 2;
    form->ShowPage(0);
    QCOMPARE(total.text(), QStringLiteral("總長度 111:00 / 80:00"));
    QCOMPARE(total.palette().color(QPalette::WindowText), QColor(0xc0, 0x00, 0x00));
    QVERIFY(total.toolTip().contains(QStringLiteral("含曲間空白 2 秒")));
    form->btnSrcAllSelectClick();
    form->btnSrcDeleteClick();
    QCOMPARE(total.text(), QStringLiteral("總長度 0:00 / 80:00"));
}

// 1,000 songs of their own: the list shows them at once, and while their facts come in over
// many turns of the event loop, the window answers the user.
void SongListViewTest::thousandSongsFillInWhileTheWindowWorks() {
    QVERIFY(QDir().mkpath(Path("many")));
    QStringList songs;
    for (int i = 0; i < 1000; ++i) {
        songs << Path(QStringLiteral("many/%1.mp3").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY(QFile::copy(Material(i % 2 ? "v2.mp3" : "plain.mp3"), songs.last()));
    }
    auto form = MakeForm();
    TSongListView &list = *form->lsbSource;
    int turns = 0;
    QTimer turn;
    connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    QList<int> turnsAtBatch;
    connect(&list, &TSongListView::songsRead, [&] { turnsAtBatch << turns; });

    form->AppendSongs(songs);
    QCOMPARE(list.count(), 1000);
    QCOMPARE(list.item(999)->text(TSongListView::colFileName), QStringLiteral("0999.mp3"));
    QVERIFY(list.PendingCount() > 0);
    // The user works meanwhile: a click selects, the controls follow.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    QCOMPARE(list.currentRow(), 1);
    QVERIFY(form->btnSrcDelete->isEnabled());

    QVERIFY(AllRead(*form));
    // Many batches, with other events handled between them.
    QVERIFY2(turnsAtBatch.size() > 1, qPrintable(QString::number(turnsAtBatch.size())));
    QVERIFY(turnsAtBatch.last() > turnsAtBatch.first());
    QCOMPARE(list.item(999)->text(TSongListView::colTitle), QStringLiteral("晴天"));
    QCOMPARE(list.item(998)->text(TSongListView::colLength), QStringLiteral("0:03"));
    // 1,000 tracks of 4 s (the shortest a CD allows) with 2 s between them, as the disc holds them.
    QCOMPARE(form->lblTotal->text(), QStringLiteral("總長度 100:00 / 80:00"));
}

void SongListViewTest::playerBarTitleFromTheTags() {
    if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");
    auto form = MakeForm();
    form->AppendSongs({Material("v2.mp3"), Material("v1.mp3")});
    QVERIFY(AllRead(*form));
    form->btnMpPlayClick();
    QCOMPARE(form->PlayerBar->lblTitle->text(), QStringLiteral("晴天"));
    form->popMpNextClick();
    QCOMPARE(form->PlayerBar->lblTitle->text(), QStringLiteral("月亮代表我的心"));
    form->btnMpStopClick();

    // Started before its tags are read: the file name, then the title as soon as it is known.
    const QString copy = Path("晴天 copy.mp3");
    QVERIFY(QFile::copy(Material("v2.mp3"), copy));
    form->btnSrcAllSelectClick();
    form->btnSrcDeleteClick();
    form->AppendSongs({copy});
    form->btnMpPlayClick();
    QCOMPARE(form->PlayerBar->lblTitle->text(), QStringLiteral("晴天 copy"));
    QTRY_COMPARE(form->PlayerBar->lblTitle->text(), QStringLiteral("晴天"));
    form->btnMpStopClick();
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    SongListViewTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    if (failed == 0 && !kestrel::test::ToolsAvailable()) return 77;
    return failed;
}

#include "song_list_view_test.moc"
