// SPDX-License-Identifier: MIT
// The window's batch in worker processes against the real engine, real songs made by lame and
// real file systems: the same WAV files, names and completion message as the batch in the
// window's own process, a stop that leaves nothing half written, a broken song skipped, a full
// disk or a missing folder that ends the batch, the progress of the whole batch, and the setting.
#include "kestrel_fixture.h"
#include "loudness_settings_box.h"
#include "loudness_test_support.h"
#include "main_form.h"
#include "song_list_view.h"
#include "songlist/song_runner.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/settings.h"
#include "window_test_scene.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace kestrel;

class MainFormWorkersTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parallelBatchMatchesOneProcessBatch_data();
    void parallelBatchMatchesOneProcessBatch();
    void stopLeavesNoPartialFile();
    void fullDiskEndsTheBatch();
    void missingFolderEndsTheBatch();
    void workersThatFailAreReported_data();
    void workersThatFailAreReported();
    void settingsPageChoosesHowManyAtOnce();
    void settingsPageChoosesLoudnessAndOneWorkerMatchesIt();

private:
    std::unique_ptr<TMainForm> MakeForm();
    void AddSongs(TMainForm &form, const QStringList &songs);
    QStringList MakeSongs(const QString &folder, const QList<double> &seconds);
    bool WaitForQueue(TMainForm &form, int timeoutMs = 60000);
    QString Path(const QString &name) const { return scene_.Path(name); }

    test::WindowTestScene scene_;
};

void MainFormWorkersTest::init() {
    scene_.Begin();
}

void MainFormWorkersTest::cleanup() {
    scene_.End();
}

std::unique_ptr<TMainForm> MainFormWorkersTest::MakeForm() {
    auto form = std::make_unique<TMainForm>(TMainFormOptions{test::EngineFolder()});
    // The test programs are built beside the worker, as kestrel is installed beside it.
    [&] { QCOMPARE(form->ConvertWorkerProgram, test::EngineFolder() + "kestrel-worker"); }();
    form->show();
    scene_.boxes->Shown.clear();
    return form;
}

void MainFormWorkersTest::AddSongs(TMainForm &form, const QStringList &songs) {
    form.lsbSource->clear();
    form.AppendSongs(songs);
}

QStringList MainFormWorkersTest::MakeSongs(const QString &folder, const QList<double> &seconds) {
    QDir().mkpath(folder);
    QStringList songs;
    for (qsizetype i = 0; i < seconds.size(); ++i) {
        const QString song = folder + QStringLiteral("/song%1.mp3").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!test::MakeMp3(song, seconds[i])) return {};
        songs << song;
    }
    return songs;
}

bool MainFormWorkersTest::WaitForQueue(TMainForm &form, int timeoutMs) {
    return test::WaitFor([&] { return !form.popStopGo->isEnabled() && !scene_.boxes->Shown.isEmpty(); },
                         timeoutMs);
}

void MainFormWorkersTest::parallelBatchMatchesOneProcessBatch_data() {
    QTest::addColumn<QString>("prefix");
    QTest::newRow("the songs' names") << QString();
    QTest::newRow("numbered names") << QStringLiteral("Track");
}

// The batch converted twice, in the window's process and in four workers: the same files with the
// same bytes, the same names (numbered by queue position, " (2)" for a name taken twice), the
// same skipped songs and the same completion message with its beeps.
void MainFormWorkersTest::parallelBatchMatchesOneProcessBatch() {
    REQUIRE_ENGINE();
    QFETCH(QString, prefix);
    QStringList songs = MakeSongs(Path("cd1"), {1.0, 2.5, 0.5, 1.5, 3.0, 2.0, 1.0, 0.7});
    QVERIFY(!songs.isEmpty());
    // A single-channel 22.05 kHz song, and one whose name the first folder has too.
    QVERIFY(test::MakeMp3(Path("tone.mp3"), 1.2));
    QDir().mkpath(Path("cd2"));
    QCOMPARE(QProcess::execute("lame", {"--quiet", "--decode", Path("tone.mp3"), Path("tone.wav")}), 0);
    QCOMPARE(QProcess::execute("lame", {"--quiet", "-m", "m", "--resample", "22.05", "-b", "48",
                                        Path("tone.wav"), Path("cd2/mono.mp3")}),
             0);
    QVERIFY(test::MakeMp3(Path("cd2/song03.mp3"), 2.2));
    QVERIFY(test::WriteFile(Path("cd2/broken.mp3"), QByteArray(4000, 'x'))); // no MPEG audio
    songs.insert(2, Path("cd2/mono.mp3"));
    songs.insert(4, Path("cd2/broken.mp3"));
    songs.insert(5, Path("cd2/gone.mp3")); // no such file
    songs << Path("cd2/song03.mp3");

    auto form = MakeForm();
    AddSongs(*form, songs);
    KestrelSettings().DefWavFileName = prefix;
    QStringList messages;
    for (const QString &folder : {QStringLiteral("one"), QStringLiteral("four")}) {
        QDir().mkpath(Path(folder));
        KestrelSettings().WAVTargetPath = Path(folder) + "/";
        KestrelSettings().ConcurrentConversions = folder == "one" ? 1 : 4;
        scene_.boxes->Shown.clear();
        scene_.boxes->Beeps = 0;
        QSignalSpy progress(form->Runner, &SongRunner::batchProgress);
        form->popAllGoClick();
        QCOMPARE(form->Runner->InWorkers(), folder == "four");
        QVERIFY(WaitForQueue(*form));
        QCOMPARE(scene_.boxes->Shown.size(), 1);
        QCOMPARE(scene_.boxes->Beeps, 2);
        messages << scene_.boxes->Shown[0].text;
        QVERIFY(!form->pnlStatus->isVisible() && form->popAllGo->isEnabled() && form->btnMpPlay->isEnabled());
        if (folder == "four") {
            // The whole batch: its count, the songs being converted, a bar in thousandths.
            QVERIFY(!progress.isEmpty());
            QVERIFY2(progress.first()[0].toString().startsWith(QStringLiteral("已完成 0 / 12 首")),
                     qPrintable(progress.first()[0].toString()));
            bool converting = false;
            int last = 0;
            for (const QList<QVariant> &update : progress) {
                converting |= update[0].toString().contains(QStringLiteral("正在處理 song"));
                QVERIFY(update[1].toInt() >= 0 && update[1].toInt() <= 1000);
                last = update[1].toInt();
            }
            QVERIFY(converting);
            QCOMPARE(last, 1000);
        }
    }
    QCOMPARE(messages[1], messages[0]);
    QVERIFY2(messages[0].contains(QStringLiteral("broken.mp3: ") + kNoAudioMessage) &&
                 messages[0].contains(QStringLiteral("gone.mp3: 找不到檔案")),
             qPrintable(messages[0]));
    const QStringList made = QDir(Path("one")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(made.size(), 10);
    if (prefix.isEmpty())
        QVERIFY(made.contains("song03 [2].wav") && made.contains("mono.wav"));
    else
        QVERIFY(made.contains("Track01.wav") && made.contains("Track12.wav") &&
                !made.contains("Track05.wav"));
    QCOMPARE(QDir(Path("four")).entryList(QDir::Files | QDir::Hidden, QDir::Name), made);
    for (const QString &wav : made) {
        const QByteArray one = test::ReadFile(Path("one/") + wav);
        QVERIFY2(test::ReadWave(Path("one/") + wav).valid, qPrintable(wav));
        QVERIFY2(test::ReadFile(Path("four/") + wav) == one, qPrintable(wav));
    }
    const QString mono = Path("one/") + (prefix.isEmpty() ? "mono.wav" : "Track03.wav");
    QCOMPARE(test::ReadWave(mono).rate, 22050); // the engine writes a single channel as two
}

// Stop ends every worker: no temporary file is left, none appears later, nothing cut is kept and a
// file that had a WAV name before keeps its contents unless its song was finished.
void MainFormWorkersTest::stopLeavesNoPartialFile() {
    REQUIRE_ENGINE();
    const QStringList songs = MakeSongs(Path("long"), {240, 240, 240, 240, 240, 240});
    QVERIFY(!songs.isEmpty());
    QDir().mkpath(Path("wav"));
    const QByteArray earlier("an earlier song02.wav");
    QVERIFY(test::WriteFile(Path("wav/song02.wav"), earlier));
    auto form = MakeForm();
    AddSongs(*form, songs);
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    KestrelSettings().ConcurrentConversions = 4;
    // Only whole files: the earlier one, or WAV files of the whole song.
    const auto onlyWholeFiles = [&] {
        QVERIFY(test::HiddenFiles(Path("wav")).isEmpty());
        for (const QString &wav : QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden)) {
            if (wav == "song02.wav" && test::ReadFile(Path("wav/song02.wav")) == earlier) continue;
            const test::WaveFacts facts = test::ReadWave(Path("wav/") + wav);
            QVERIFY2(facts.valid && facts.seconds() > 239.9, qPrintable(wav));
        }
    };
    form->popAllGoClick();
    QVERIFY(form->Runner->InWorkers() && form->popStopGo->isEnabled());
    QVERIFY(form->pnlStatus->isVisible() && form->pnlPbar->isVisible());
    QCOMPARE(form->Pbar->maximum(), 1000);
    QVERIFY(form->pnlStatus->text().startsWith(QStringLiteral("已完成 0 / 6 首")));
    // Workers are writing.
    QVERIFY(test::WaitFor([&] { return test::HiddenFiles(Path("wav")).size() >= 2; }, 20000));
    form->popStopGoClick();
    onlyWholeFiles();
    QVERIFY(!form->pnlStatus->isVisible() && !form->popStopGo->isEnabled() && form->popAllGo->isEnabled());
    // No message box, but the status line says where the batch stopped.
    QCOMPARE(form->pnlMsg->text(), QStringLiteral(" 已停止 WAV 轉檔: 轉好 0 首, 6 首沒有轉換."));
    const QStringList afterStop = QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden);
    QTest::qWait(500);
    // The workers are gone: nothing more is written and no message follows.
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden), afterStop);
    QVERIFY(scene_.boxes->Shown.isEmpty());
    QCOMPARE(scene_.boxes->Beeps, 0);

    // Leaving the program while converting is a stop too.
    form->popAllGoClick();
    QVERIFY(test::WaitFor([&] { return !test::HiddenFiles(Path("wav")).isEmpty(); }, 20000));
    form.reset();
    onlyWholeFiles();
    const QStringList afterExit = QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden);
    QTest::qWait(300);
    QCOMPARE(QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden), afterExit);
}

// A disk that fills up while three workers write: the batch ends at once, the songs not yet
// started stay so, and only whole WAV files remain.
void MainFormWorkersTest::fullDiskEndsTheBatch() {
    REQUIRE_ENGINE();
    const QStringList songs = MakeSongs(Path("songs"), {3, 3, 3, 3, 3, 3, 3, 3});
    QVERIFY(!songs.isEmpty());
    const QString full = Path("full");
    // A 3-second WAV file takes about 530 kB: one fits, three at once do not.
    test::SmallFileSystem disk(full, 800 * 1024);
    if (!disk.Mounted()) QSKIP("a tmpfs cannot be mounted here (needs root)");
    auto form = MakeForm();
    AddSongs(*form, songs);
    KestrelSettings().WAVTargetPath = full + "/";
    KestrelSettings().ConcurrentConversions = 3;
    form->popAllGoClick();
    QVERIFY(form->Runner->InWorkers());
    QVERIFY(WaitForQueue(*form, 30000));

    QCOMPARE(scene_.boxes->Shown.size(), 1);
    const QString message = scene_.boxes->Shown[0].text;
    QVERIFY2(message.startsWith(QStringLiteral("無法寫入 WAV 檔 %1/song").arg(full)) &&
                 message.contains(QStringLiteral(": 磁碟已滿。\nWAV 轉檔已經停止。")) &&
                 message.contains(QStringLiteral(".wav, 磁碟已滿")) &&
                 message.contains(QStringLiteral("沒有開始轉換")) && message.contains("song08.mp3") &&
                 !message.contains("failure"),
             qPrintable(message));
    QCOMPARE(scene_.boxes->Shown[0].icon, MsgIcon::Warning);
    QCOMPARE(scene_.boxes->Beeps, 2);
    QVERIFY(!form->pnlStatus->isVisible() && !form->popStopGo->isEnabled());
    QVERIFY(form->popAllGo->isEnabled() && form->btnMpPlay->isEnabled());
    QTest::qWait(300);
    QVERIFY(test::HiddenFiles(full).isEmpty());
    for (const QString &wav : QDir(full).entryList(QDir::Files | QDir::Hidden)) {
        QVERIFY2(test::ReadWave(full + "/" + wav).valid, qPrintable(wav));
        QVERIFY2(message.contains(QStringLiteral(" → ") + wav), qPrintable(wav)); // reported converted
    }
    QCOMPARE(scene_.boxes->Shown.size(), 1);
}

void MainFormWorkersTest::missingFolderEndsTheBatch() {
    REQUIRE_ENGINE();
    const QStringList songs = MakeSongs(Path("songs"), {1, 1, 1, 1});
    QVERIFY(!songs.isEmpty());
    auto form = MakeForm();
    AddSongs(*form, songs);
    KestrelSettings().WAVTargetPath = Path("gone") + "/";
    KestrelSettings().ConcurrentConversions = 2;
    form->popAllGoClick();
    QVERIFY(WaitForQueue(*form, 20000));
    QCOMPARE(scene_.boxes->Shown.size(), 1);
    const QString message = scene_.boxes->Shown[0].text;
    QVERIFY2(message.startsWith(QStringLiteral("WAV 檔的存放資料夾 %1 不存在").arg(Path("gone"))) &&
                 message.contains(QStringLiteral(
                     "沒有開始轉換 4 首歌曲:\nsong01.mp3\nsong02.mp3\nsong03.mp3\nsong04.mp3")) &&
                 !message.contains("failure"),
             qPrintable(message));
    QVERIFY(!QFileInfo::exists(Path("gone")));
}

void MainFormWorkersTest::workersThatFailAreReported_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cannot start")
        << "/nonexistent/kestrel-worker"
        << QStringLiteral("無法啟動轉檔程序 /nonexistent/kestrel-worker。\nWAV 轉檔已經停止。");
    // A worker that ends before its song: each song is lost with its worker, the batch goes on.
    QTest::newRow("ends at once") << "/bin/false"
                                  << QStringLiteral(
                                         "WAV 轉檔已經完成, 但下列 3 首歌曲無法轉換:\n"
                                         "song01.mp3: 轉檔程序意外結束\nsong02.mp3: 轉檔程序意外結束\n"
                                         "song03.mp3: 轉檔程序意外結束");
}

void MainFormWorkersTest::workersThatFailAreReported() {
    REQUIRE_ENGINE();
    QFETCH(QString, program);
    QFETCH(QString, expected);
    const QStringList songs = MakeSongs(Path("songs"), {1, 1, 1});
    QVERIFY(!songs.isEmpty());
    QDir().mkpath(Path("wav"));
    auto form = MakeForm();
    form->ConvertWorkerProgram = program;
    AddSongs(*form, songs);
    KestrelSettings().WAVTargetPath = Path("wav") + "/";
    KestrelSettings().ConcurrentConversions = 2;
    form->popAllGoClick();
    QVERIFY(WaitForQueue(*form, 20000));
    QCOMPARE(scene_.boxes->Shown.size(), 1);
    QVERIFY2(scene_.boxes->Shown[0].text.startsWith(expected), qPrintable(scene_.boxes->Shown[0].text));
    QVERIFY(QDir(Path("wav")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(!form->pnlStatus->isVisible() && form->popAllGo->isEnabled());
}

// The spin box shows the count in force; the settings file gets the key only once it is chosen,
// and a count of 1 converts in the window's own process.
void MainFormWorkersTest::settingsPageChoosesHowManyAtOnce() {
    REQUIRE_ENGINE();
    QDir().mkpath(Path("wav"));
    auto form = MakeForm();
    form->pc1->setCurrentWidget(form->tabsOptions);
    QCOMPARE(form->seConcurrent->value(), KestrelSettings().ConversionsAtOnce());
    QCOMPARE(form->seConcurrent->maximum(), 16);
    QCOMPARE(form->seConcurrent->minimum(), 1);
    form->edWavDir->setText(Path("wav"));
    form->btnOpOkClick();
    const QString ini = KestrelSettings().SettingsFile;
    QVERIFY(QFileInfo::exists(ini));
    QVERIFY(!test::ReadFile(ini).contains("ConcurrentConversions"));

    form->pc1->setCurrentWidget(form->tabsOptions);
    form->seConcurrent->setValue(1);
    form->btnOpOkClick();
    QVERIFY(test::ReadFile(ini).contains("ConcurrentConversions=1"));
    QCOMPARE(KestrelSettings().ConversionsAtOnce(), 1);
    const QStringList songs = MakeSongs(Path("songs"), {1, 1});
    AddSongs(*form, songs);
    form->popAllGoClick();
    QVERIFY(!form->Runner->InWorkers());
    QVERIFY(WaitForQueue(*form));
    QCOMPARE(scene_.boxes->Shown.last().text, QStringLiteral("已經成功的完成 WAV 轉檔！"));

    // Cancel leaves the stored count.
    form->pc1->setCurrentWidget(form->tabsOptions);
    form->seConcurrent->setValue(7);
    form->btnOpCancelClick();
    form->pc1->setCurrentWidget(form->tabsOptions);
    QCOMPARE(form->seConcurrent->value(), 1);
}

// 音量一致 on the settings page, stored in the settings file; with 同時轉檔數 1 the batch still goes
// to a worker (one), which converts with the gain; the completion message shows the table.
void MainFormWorkersTest::settingsPageChoosesLoudnessAndOneWorkerMatchesIt() {
    REQUIRE_ENGINE();
    if (!loudness_test::HaveTool("ffmpeg")) QSKIP("ffmpeg is not installed");
    QDir().mkpath(Path("wav"));
    auto form = MakeForm();
    form->pc1->setCurrentWidget(form->tabsOptions);
    QCOMPARE(form->gbLoudness->cbLoudness->currentText(), QStringLiteral("關閉"));
    QVERIFY(!form->gbLoudness->seLoudnessTarget->isEnabled());
    QCOMPARE(form->gbLoudness->seLoudnessTarget->value(), -18.0);
    form->edWavDir->setText(Path("wav"));
    form->seConcurrent->setValue(1);
    form->gbLoudness->cbLoudness->setCurrentIndex(1);
    QCOMPARE(form->gbLoudness->cbLoudness->currentText(), QStringLiteral("每首歌"));
    QVERIFY(form->gbLoudness->seLoudnessTarget->isEnabled());
    form->gbLoudness->seLoudnessTarget->setValue(-16);
    form->btnOpOkClick();
    const QString ini = KestrelSettings().SettingsFile;
    QVERIFY(test::ReadFile(ini).contains("Loudness=1"));
    QVERIFY(test::ReadFile(ini).contains("LoudnessTarget=-16"));

    const QStringList songs = MakeSongs(Path("songs"), {2, 2.5});
    AddSongs(*form, songs);
    form->popAllGoClick();
    QVERIFY(form->Runner->InWorkers());
    QVERIFY(WaitForQueue(*form));
    const QString message = scene_.boxes->Shown.last().text;
    QVERIFY2(message.contains(QStringLiteral("音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("song01.mp3: ")) && message.contains(QStringLiteral("削波 0")),
             qPrintable(message));
    for (const QString &wav : {Path("wav/song01.wav"), Path("wav/song02.wav")}) {
        const auto meter = loudness_test::MeasureWithFfmpeg(wav.toStdString());
        QVERIFY(meter);
        QVERIFY2(std::fabs(meter->integratedLufs + 16) <= 0.3,
                 qPrintable(QString::number(meter->integratedLufs)));
    }

    // With the option off the window's own process converts (同時轉檔數 1) and the message counts
    // the samples the engine clipped, with the hint.
    form->pc1->setCurrentWidget(form->tabsOptions);
    form->gbLoudness->cbLoudness->setCurrentIndex(0);
    form->btnOpOkClick();
    QVERIFY(loudness_test::Shell(
        "sox -R -n -r 44100 -c 2 -b 16 '" + Path("master.wav").toStdString() +
        "' synth 3 pinknoise compand 0.01,0.1 -60,-60,-30,-10,0,-3 gain -n 0 2>/dev/null"
        " && lame --quiet -b 128 '" +
        Path("master.wav").toStdString() + "' '" + Path("songs/master.mp3").toStdString() + "'"));
    AddSongs(*form, {Path("songs/master.mp3")});
    scene_.boxes->Shown.clear();
    form->popAllGoClick();
    QVERIFY(!form->Runner->InWorkers());
    QVERIFY(WaitForQueue(*form));
    QVERIFY2(
        scene_.boxes->Shown.last().text.contains(QStringLiteral("master.mp3: 削波 ")) &&
            scene_.boxes->Shown.last().text.contains(QStringLiteral("(設定頁的「音量一致」可以避免削波)")),
        qPrintable(scene_.boxes->Shown.last().text));

    // 整張專輯 is shown as stored; 關閉 takes the key out of the file again.
    form->pc1->setCurrentWidget(form->tabsOptions);
    form->gbLoudness->cbLoudness->setCurrentIndex(2);
    form->btnOpOkClick();
    QVERIFY(test::ReadFile(ini).contains("Loudness=2"));
    form->pc1->setCurrentWidget(form->tabsOptions);
    QCOMPARE(form->gbLoudness->cbLoudness->currentIndex(), 2);
    QCOMPARE(form->gbLoudness->seLoudnessTarget->value(), -16.0);
    form->gbLoudness->cbLoudness->setCurrentIndex(0);
    form->btnOpOkClick();
    QVERIFY(!test::ReadFile(ini).contains("Loudness="));
    QCOMPARE(int(KestrelSettings().Loudness), int(TKestrelSettings::LoudnessMode::Off));
}

QTEST_MAIN(MainFormWorkersTest)
#include "main_form_workers_test.moc"
