// SPDX-License-Identifier: MIT
// The player bar: what it shows (times, slider steps, titles) and, against the real engine on
// SDL's dummy sound driver, that it plays, pauses, seeks, steps through the queue and shows the time.
#include "binding/quiver2_component.h"
#include "kestrel_fixture.h"
#include "main_form.h"
#include "main_form_scene.h"
#include "mpeginfo/tag_text_codec.h"
#include "player_bar.h"
#include "song_list_view.h"
#include "songlist/song_runner.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace kestrel;

class PlayerBarTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void playTimes_data();
    void playTimes();
    void seekScale();
    void songTitle();
    void timeLabelFitsTheWindowsFont();
    void playPauseSeekAndTime();
    void previousNextStopAndDoubleClick();

private:
    std::unique_ptr<TMainForm> MakeForm() { return scene_->MakeForm(); }
    QString Path(const QString &name) const { return scene_->Path(name); }

    std::unique_ptr<test::MainFormScene> scene_;
};

#define REQUIRE_ENGINE()                                                                                     \
    do {                                                                                                     \
        if (!test::EngineAvailable()) QSKIP("libquiver2.so is not built");                                   \
        if (!test::ToolsAvailable()) QSKIP("lame or sox is not installed");                                  \
    } while (false)

void PlayerBarTest::init() {
    scene_ = std::make_unique<test::MainFormScene>();
}

void PlayerBarTest::cleanup() {
    scene_.reset();
}

void PlayerBarTest::playTimes_data() {
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("both");
    QTest::newRow("start") << 0 << 0 << "0:00"
                           << "0:00 / 0:00";
    QTest::newRow("rounded down") << 59999 << 185000 << "0:59"
                                  << "0:59 / 3:05";
    QTest::newRow("ten minutes") << 600000 << 3599999 << "10:00"
                                 << "10:00 / 59:59";
    QTest::newRow("an hour") << 61000 << 3600000 << "1:01"
                             << "0:01:01 / 1:00:00";
    QTest::newRow("negative") << -5 << 1000 << "0:00"
                              << "0:00 / 0:01";
}

void PlayerBarTest::playTimes() {
    QFETCH(int, elapsed);
    QFETCH(int, total);
    QFETCH(QString, one);
    QFETCH(QString, both);
    QCOMPARE(FormatPlayTime(elapsed), one);
    QCOMPARE(FormatPlayTimes(elapsed, total), both);
}

void PlayerBarTest::seekScale() {
    const SeekScale none;
    QCOMPARE(none.ValueAt(5000), 0);
    QCOMPARE(none.PositionAt(500), 0);
    const SeekScale song(185000);
    QCOMPARE(song.ValueAt(0), 0);
    QCOMPARE(song.ValueAt(92500), 500);
    QCOMPARE(song.ValueAt(185000), SeekScale::kSteps);
    QCOMPARE(song.ValueAt(999999), SeekScale::kSteps);
    QCOMPARE(song.ValueAt(-1), 0);
    QCOMPARE(song.PositionAt(500), 92500);
    QCOMPARE(song.PositionAt(SeekScale::kSteps + 7), 185000);
    // Ten hours, beyond what 32 bits hold when multiplied by the steps.
    const SeekScale long_(36000000);
    QCOMPARE(long_.ValueAt(18000000), 500);
    QCOMPARE(long_.PositionAt(250), 9000000);
}

void PlayerBarTest::songTitle() {
    const TagTextCodec big5("BIG5");
    QCOMPARE(SongTitle("/m/01 Song.name.mp3", QByteArray(), big5), QStringLiteral("01 Song.name"));
    QCOMPARE(SongTitle("/m/a.mp3", QByteArray("   \0\0\0", 6), big5), QStringLiteral("a"));
    QByteArray raw = big5.Encode(QStringLiteral("月亮代表我的心"), 30).bytes;
    raw += QByteArray("  \0junk", 7);
    QCOMPARE(SongTitle("/m/a.mp3", raw, big5), QStringLiteral("月亮代表我的心"));
}

// The form makes the bar before its page joins the window: the room kept for the time follows the
// window's font, which the bar takes only then, so that the widest time is never cut.
void PlayerBarTest::timeLabelFitsTheWindowsFont() {
    auto form = MakeForm();
    const QLabel &time = *form->PlayerBar->lblTime;
    QCOMPARE(time.font(), form->font());
    QCOMPARE(time.minimumWidth(), time.fontMetrics().horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 8);
}

void PlayerBarTest::playPauseSeekAndTime() {
    REQUIRE_ENGINE();
    QVERIFY(QDir().mkpath(Path("music")));
    QVERIFY(test::MakeMp3(Path("music/one.mp3"), 8));
    auto form = MakeForm();
    TPlayerBar &bar = *form->PlayerBar;
    QVERIFY(!bar.btnBarPlay->isEnabled() && !bar.btnBarStop->isEnabled() && !bar.sldPosition->isEnabled());
    QCOMPARE(bar.lblTime->text(), QStringLiteral("0:00 / 0:00"));
    QCOMPARE(bar.btnBarPlay->toolTip(), QStringLiteral("播放 (Ctrl+P)"));
    QCOMPARE(bar.btnBarStop->toolTip(), QStringLiteral("停止 (Ctrl+Z)"));
    QCOMPARE(bar.btnBarNext->toolTip(), QStringLiteral("下一首 (Ctrl+N)"));
    form->AppendSongs({Path("music/one.mp3")});
    QVERIFY(bar.btnBarPlay->isEnabled());

    QTest::mouseClick(bar.btnBarPlay, Qt::LeftButton);
    QCOMPARE(form->Engine->GetPlayState(), 3);
    QCOMPARE(bar.lblTitle->text(), QStringLiteral("one"));
    QVERIFY(bar.btnBarStop->isEnabled() && !bar.btnBarPlay->isEnabled());
    // The time moves on while it plays; the total is the song's length.
    // Any second past the start: a slow machine may show 0:02 before the label is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(bar.lblTime->text() != QStringLiteral("0:00 / 0:08") &&
                                 bar.lblTime->text().endsWith(QStringLiteral(" / 0:08")),
                             5000);
    QVERIFY(bar.sldPosition->isEnabled() && bar.sldPosition->value() > 0);

    // Paused, the position stands still.
    QTest::mouseClick(bar.btnBarPause, Qt::LeftButton);
    QCOMPARE(form->Engine->GetPlayState(), 4);
    const int pausedAt = form->Engine->GetPosition();
    QTest::qWait(600);
    QCOMPARE(form->Engine->GetPosition(), pausedAt);
    QCOMPARE(bar.lblTitle->text(), QStringLiteral("one"));

    // A seek while paused moves the song and keeps it paused; a seek while playing moves it too.
    bar.sldPosition->setValue(SeekScale::kSteps * 3 / 4); // as a click beside the handle or a key
    QCOMPARE(form->Engine->GetPlayState(), 4);
    QVERIFY2(qAbs(form->Engine->GetPosition() - 6000) < 200,
             qPrintable(QString::number(form->Engine->GetPosition())));
    QCOMPARE(bar.lblTime->text(), QStringLiteral("0:06 / 0:08"));
    // With the mouse, still paused: a click in the groove a quarter along jumps there (not a
    // page towards it), and while the handle is dragged the time follows it; the song moves
    // once the handle is let go.
    QSlider &slider = *bar.sldPosition;
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = option.sliderValue = slider.value();
    const QRect groove =
        slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    const QPoint quarter(groove.left() + groove.width() / 4, groove.center().y());
    QTest::mouseClick(&slider, Qt::LeftButton, {}, quarter);
    QVERIFY2(qAbs(slider.value() - SeekScale::kSteps / 4) < 40, qPrintable(QString::number(slider.value())));
    QVERIFY2(qAbs(form->Engine->GetPosition() - 2000) < 350,
             qPrintable(QString::number(form->Engine->GetPosition())));
    QCOMPARE(form->Engine->GetPlayState(), 4);
    // The press puts the handle's centre under the mouse, which seeks when a refresh since the
    // click has moved the handle to where the song really is; only the drag must not seek.
    QTest::mousePress(&slider, Qt::LeftButton, {}, quarter);
    const int beforeDrag = form->Engine->GetPosition();
    const QPoint threeQuarters(groove.left() + groove.width() * 3 / 4, groove.center().y());
    QMouseEvent move(QEvent::MouseMove, threeQuarters, slider.mapToGlobal(threeQuarters), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    QVERIFY(slider.isSliderDown());
    QCOMPARE(bar.lblTime->text(), QStringLiteral("0:06 / 0:08"));
    QCOMPARE(form->Engine->GetPosition(), beforeDrag);
    bar.Refresh(); // the next tick does not take the label back
    QCOMPARE(bar.lblTime->text(), QStringLiteral("0:06 / 0:08"));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, threeQuarters);
    QVERIFY2(qAbs(form->Engine->GetPosition() - 6000) < 350,
             qPrintable(QString::number(form->Engine->GetPosition())));
    QTest::mouseClick(bar.btnBarPause, Qt::LeftButton);
    QCOMPARE(form->Engine->GetPlayState(), 3);
    // Dragged: nothing moves until the handle is let go.
    bar.sldPosition->setSliderDown(true);
    bar.sldPosition->setValue(SeekScale::kSteps / 4);
    QVERIFY(form->Engine->GetPosition() >= 5800);
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    bar.sldPosition->setSliderDown(false);
    // It plays on from there meanwhile, for as long as this machine took to look.
    const int afterSeek = form->Engine->GetPosition();
    QVERIFY2(afterSeek > 2000 - 300 && afterSeek < 2000 + 300 + sinceSeek.elapsed(),
             qPrintable(QString::number(afterSeek)));

    // The song plays to its end; the bar returns to rest.
    QTRY_VERIFY_WITH_TIMEOUT(form->btnMpPlay->isEnabled(), 15000);
    QTRY_COMPARE(bar.lblTitle->text(), QString());
    QVERIFY(!bar.sldPosition->isEnabled() && !bar.btnBarPause->isEnabled());
    QVERIFY(scene_->Boxes().Shown.isEmpty());
}

void PlayerBarTest::previousNextStopAndDoubleClick() {
    REQUIRE_ENGINE();
    QVERIFY(QDir().mkpath(Path("music")));
    for (const char *name : {"1 a.mp3", "2 b.mp3", "3 c.mp3"})
        QVERIFY(test::MakeMp3(Path(QStringLiteral("music/") + name), 4));
    auto form = MakeForm();
    TPlayerBar &bar = *form->PlayerBar;
    form->AddPaths({Path("music")});
    QCOMPARE(form->lsbSource->count(), 3);

    // A double click plays the list from that song.
    const QRect second = form->lsbSource->visualItemRect(form->lsbSource->item(1));
    QTest::mouseClick(form->lsbSource->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QTest::mouseDClick(form->lsbSource->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QCOMPARE(form->Engine->GetPlayState(), 3);
    QCOMPARE(form->Runner->SongQueue(), QStringList({Path("music/2 b.mp3"), Path("music/3 c.mp3")}));
    QCOMPARE(bar.lblTitle->text(), QStringLiteral("2 b"));
    QTRY_VERIFY(bar.btnBarPrevious->isEnabled() && bar.btnBarNext->isEnabled());
    QTest::mouseClick(bar.btnBarPrevious, Qt::LeftButton); // the first of the queue: nothing before it
    QCOMPARE(form->Runner->CurrentSong(), 1);
    QTest::mouseClick(bar.btnBarNext, Qt::LeftButton);
    QCOMPARE(form->Runner->CurrentSong(), 2);
    QCOMPARE(bar.lblTitle->text(), QStringLiteral("3 c"));
    QTRY_VERIFY(bar.btnBarPrevious->isEnabled());
    QTest::mouseClick(bar.btnBarPrevious, Qt::LeftButton);
    QCOMPARE(form->Runner->CurrentSong(), 1);
    QCOMPARE(form->pnlStatus->text(), QStringLiteral("正在播放 2 b.mp3"));

    // Stop on the bar stops as the Stop item does.
    QTest::mouseClick(bar.btnBarStop, Qt::LeftButton);
    QCOMPARE(form->Engine->GetPlayState(), 2);
    QVERIFY(!form->popMpStop->isEnabled() && form->btnMpPlay->isEnabled() && bar.btnBarPlay->isEnabled());
    QTRY_COMPARE(bar.lblTitle->text(), QString());
    QCOMPARE(bar.lblTime->text(), QStringLiteral("0:00 / 0:00"));
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    PlayerBarTest test;
    const int failed = QTest::qExec(&test, argc, argv);
    if (failed == 0 && (!kestrel::test::EngineAvailable() || !kestrel::test::ToolsAvailable())) return 77;
    return failed;
}
#include "player_bar_test.moc"
