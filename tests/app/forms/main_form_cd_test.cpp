// SPDX-License-Identifier: MIT
// The CD side of the main window with the real engine, real workers and real songs: the settings
// page's CD group stored with the other settings, a batch with CD format on, and "製作 CD 光碟"
// from the song page's button and the list's pop-up menu, its dialog, its completion message,
// its stop and the hand-over to the burning command (a stand-in script).
#include "cd_settings_group.h"
#include "disc_dialog.h"
#include "kestrel_fixture.h"
#include "main_form.h"
#include "mpeginfo/id3v2_tag.h"
#include "util/message_boxes.h"
#include "util/settings.h"
#include "window_test_scene.h"

#include "song_list_view.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kestrel;

class MainFormCdTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void settingsPageKeepsTheCdOptions();
    void cdFormatBatchFromTheWindow();
    void discCommandMakesTheFolderAndHandsItOver();
    void stoppingTheDiscLeavesNothing();

private:
    std::unique_ptr<TMainForm> MakeForm();
    // Answers the disc dialog when it opens: `fill` sets it up, then it is accepted (or
    // cancelled when `accept` is false); returns the folder it proposed.
    void AnswerDiscDialog(QString *proposed, const std::function<void(TDiscDialog &)> &fill,
                          bool accept = true);
    QStringList MakeSongs(int count, double seconds);
    QString Path(const QString &name) const { return scene_.Path(name); }

    test::WindowTestScene scene_;
};

void MainFormCdTest::init() {
    scene_.Begin();
    QDir(scene_.dir->path()).mkpath("wav");
}

void MainFormCdTest::cleanup() {
    scene_.End();
}

std::unique_ptr<TMainForm> MainFormCdTest::MakeForm() {
    auto form = std::make_unique<TMainForm>(TMainFormOptions{test::EngineFolder()});
    form->show();
    scene_.boxes->Shown.clear();
    KestrelSettings().WAVTargetPath = Path("wav/");
    return form;
}

void MainFormCdTest::AnswerDiscDialog(QString *proposed, const std::function<void(TDiscDialog &)> &fill,
                                      bool accept) {
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<TDiscDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (proposed) *proposed = dialog->Folder();
        if (fill) fill(*dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

QStringList MainFormCdTest::MakeSongs(int count, double seconds) {
    QStringList songs;
    for (int i = 1; i <= count; ++i) {
        songs << Path(QStringLiteral("song%1.mp3").arg(i));
        if (!test::MakeMp3(songs.back(), seconds)) return {};
    }
    return songs;
}

// The group is filled from the settings when the page is opened by its tab, stored with the
// other settings by OK (keys absent while they keep their defaults) and dropped by Cancel.
void MainFormCdTest::settingsPageKeepsTheCdOptions() {
    auto form = MakeForm();
    TCdSettingsGroup *cd = form->GroupBoxCd;
    form->pc1->setCurrentWidget(form->tabsOptions);
    QVERIFY(!cd->cbCdFormat->isChecked());
    QCOMPARE(cd->cbCdFormat->text(), QStringLiteral("轉成 CD 格式 (44.1 kHz 16 位元 立體聲)"));
    QCOMPARE(cd->seDiscGap->value(), 2);
    QCOMPARE(cd->seDiscGap->minimum(), 0);
    QCOMPARE(cd->seDiscGap->maximum(), 10);
    QCOMPARE(cd->cbDiscCapacity->currentData().toInt(), 80);
    form->edWavDir->setText(Path("wav"));
    form->btnOpOkClick();
    const QString ini = KestrelSettings().SettingsFile;
    for (const char *key : {"CdFormat", "DiscGapSeconds", "DiscCapacityMinutes", "BurnCommand"})
        QVERIFY2(!test::ReadFile(ini).contains(key), key);

    form->pc1->setCurrentWidget(form->tabsMP);
    form->pc1->setCurrentWidget(form->tabsOptions);
    cd->cbCdFormat->setChecked(true);
    cd->seDiscGap->setValue(0);
    cd->cbDiscCapacity->setCurrentIndex(cd->cbDiscCapacity->findData(74));
    cd->edBurnCommand->setText(QStringLiteral("cdrdao write --device /dev/sr0 %f"));
    form->btnOpOkClick();
    const QByteArray stored = test::ReadFile(ini);
    QVERIFY(stored.contains("CdFormat=1"));
    QVERIFY(stored.contains("DiscGapSeconds=0"));
    QVERIFY(stored.contains("DiscCapacityMinutes=74"));
    QVERIFY(stored.contains("BurnCommand=cdrdao write --device /dev/sr0 %f"));

    form->pc1->setCurrentWidget(form->tabsMP);
    form->pc1->setCurrentWidget(form->tabsOptions);
    QVERIFY(cd->cbCdFormat->isChecked());
    QCOMPARE(cd->seDiscGap->value(), 0);
    cd->cbCdFormat->setChecked(false);
    cd->seDiscGap->setValue(5);
    form->btnOpCancelClick();
    QVERIFY(KestrelSettings().CdFormat);
    QCOMPARE(KestrelSettings().DiscGapSeconds, 0);
    form->pc1->setCurrentWidget(form->tabsMP);
    form->pc1->setCurrentWidget(form->tabsOptions);
    QVERIFY(cd->cbCdFormat->isChecked());
    QCOMPARE(cd->cbDiscCapacity->currentData().toInt(), 74);
}

// With CD format on and one song at a time, the window's batch writes CD audio (in a worker).
void MainFormCdTest::cdFormatBatchFromTheWindow() {
    REQUIRE_ENGINE();
    const QStringList songs = MakeSongs(2, 1.5);
    QVERIFY(!songs.isEmpty());
    auto form = MakeForm();
    KestrelSettings().CdFormat = true;
    KestrelSettings().ConcurrentConversions = 1;
    form->AppendSongs(songs);
    form->popAllGo->trigger();
    QVERIFY(test::WaitFor([&] { return !scene_.boxes->Shown.isEmpty(); }, 60000));
    QCOMPARE(scene_.boxes->Shown.back().text, QStringLiteral("已經成功的完成 WAV 轉檔！"));
    for (const char *name : {"wav/song1.wav", "wav/song2.wav"}) {
        const test::WaveFacts wav = test::ReadWave(Path(name));
        QCOMPARE(wav.rate, 44100);
        QCOMPARE(wav.channels, 2);
    }
    QCOMPARE(test::HiddenFiles(Path("wav")), QStringList());
}

// The button opens the dialog on a new folder under the WAV folder, with the disc's title and
// performer from the songs' tags; the disc is made there with the image and the performer typed, the message
// reports it and offers the burning command, which gets the TOC's path. Cancelling the dialog makes nothing.
void MainFormCdTest::discCommandMakesTheFolderAndHandsItOver() {
    REQUIRE_ENGINE();
    const QStringList songs = MakeSongs(3, 4.5);
    QVERIFY(!songs.isEmpty());
    // One album by one artist: the dialog proposes both for the disc's CD-TEXT.
    Id3v2Texts texts;
    texts.Album = QStringLiteral("Blue");
    texts.Artist = QStringLiteral("Cleo");
    for (const QString &song : songs)
        QCOMPARE(WriteId3v24Tag(song, texts), 0);
    const QString record = Path("burner-arguments.txt");
    const QString burner = Path("prog/burner");
    QVERIFY(
        test::WriteFile(burner, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                               "'%1.part' && mv '%1.part' '%1'\n")
                                    .arg(record)
                                    .toUtf8()));
    QFile::setPermissions(burner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto form = MakeForm();
    KestrelSettings().BurnCommand = QStringLiteral("\"%1\" --toc %f").arg(burner);
    form->AppendSongs(songs);
    QVERIFY(form->btnMakeDisc->isEnabled());
    QVERIFY(form->lsbSource->actions().contains(form->popMakeDisc));

    QString proposed;
    AnswerDiscDialog(&proposed, {}, false);
    form->btnMakeDisc->click();
    QVERIFY2(proposed.startsWith(Path("wav/CD ")), qPrintable(proposed));
    QVERIFY(!QFileInfo::exists(proposed));
    QVERIFY(scene_.boxes->Shown.isEmpty());

    const QString folder = Path("wav/My disc");
    scene_.boxes->Answers = {mbYes};
    QString proposedTitle, proposedPerformer;
    AnswerDiscDialog(nullptr, [&](TDiscDialog &dialog) {
        proposedTitle = dialog.edDiscTitle->text();
        proposedPerformer = dialog.edDiscPerformer->text();
        dialog.edDiscFolder->setText(folder);
        dialog.edDiscPerformer->setText(QStringLiteral("Cleo & Friends"));
        dialog.cbDiscImage->setChecked(true);
    });
    form->popMakeDisc->trigger();
    QVERIFY(form->popStopGo->isEnabled() || !scene_.boxes->Shown.isEmpty());
    QVERIFY(test::WaitFor([&] { return !scene_.boxes->Shown.isEmpty(); }, 120000));
    const MessageBoxRequest &box = scene_.boxes->Shown.back();
    QVERIFY2(box.text.contains(QStringLiteral("已經完成 CD 光碟資料夾")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("要用 burner 開啟這張光碟來燒錄嗎？")), qPrintable(box.text));
    QCOMPARE(box.buttons, mbYes | mbNo);
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{"01 song1.wav", "02 song2.wav", "03 song3.wav", "disc.cue", "disc.toc", "disc.wav"}));
    QCOMPARE(proposedTitle, QStringLiteral("Blue"));
    QCOMPARE(proposedPerformer, QStringLiteral("Cleo"));
    const QByteArray toc = test::ReadFile(folder + "/disc.toc");
    QVERIFY2(toc.contains("LANGUAGE 0 {\n    TITLE \"Blue\"\n    PERFORMER \"Cleo & Friends\""),
             toc.constData());
    QVERIFY(test::WaitFor([&] { return QFileInfo::exists(record); }, 10000));
    QCOMPARE(QString::fromUtf8(test::ReadFile(record)), QStringLiteral("--toc\n%1/disc.toc\n").arg(folder));
    QVERIFY(form->btnMakeDisc->isEnabled());
    QVERIFY(!form->popStopGo->isEnabled());
}

// The stop item ends the disc: the folder made for it is gone and the window is idle again,
// without a message.
void MainFormCdTest::stoppingTheDiscLeavesNothing() {
    REQUIRE_ENGINE();
    const QStringList songs = MakeSongs(4, 90);
    QVERIFY(!songs.isEmpty());
    auto form = MakeForm();
    form->AppendSongs(songs);
    const QString folder = Path("wav/stopped");
    AnswerDiscDialog(nullptr, [&](TDiscDialog &dialog) { dialog.edDiscFolder->setText(folder); });
    form->btnMakeDisc->click();
    QVERIFY(form->popStopGo->isEnabled());
    QVERIFY(!form->btnMakeDisc->isEnabled());
    QVERIFY(test::WaitFor([&] { return QFileInfo::exists(folder); }, 10000));
    form->popStopGo->trigger();
    QCOMPARE(form->pnlMsg->text(), QStringLiteral(" 已停止製作 CD 光碟, 沒有留下任何檔案."));
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!form->popStopGo->isEnabled());
    QVERIFY(form->btnMakeDisc->isEnabled());
    QVERIFY(scene_.boxes->Shown.isEmpty());
    QCOMPARE(test::HiddenFiles(Path("wav")), QStringList());
}

QTEST_MAIN(MainFormCdTest)
#include "main_form_cd_test.moc"
