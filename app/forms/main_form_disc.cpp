// SPDX-License-Identifier: MIT
// TMainForm's "製作 CD 光碟": the dialog, the disc maker's progress in the status bar, and the
// completion message with the hand-over to a burning program. Kept apart from main_form.cpp,
// whose other commands it shares nothing with but the status panels and the control rules.
#include "binding/quiver2_component.h"
#include "disc_dialog.h"
#include "main_form.h"
#include "songlist/burner_handover.h"
#include "songlist/disc_maker.h"
#include "songlist/loudness_choice.h"
#include "songlist/song_facts.h"
#include "util/inifile.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include "song_list_view.h"
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace kestrel;

void TMainForm::btnMakeDiscClick() {
    if (lsbSource->count() == 0 || (DiscMaker && DiscMaker->Running()) || !controls_.popAllGo) return;
    const TKestrelSettings &settings = KestrelSettings();
    const QString parent = settings.WAVTargetPath.isEmpty() ? QDir::homePath() : settings.WAVTargetPath;
    const QString gap = settings.DiscGapSeconds == 0 ? tr("歌曲緊接 (無間隙)")
                                                     : tr("曲間空白 %1 秒").arg(settings.DiscGapSeconds);
    QByteArray charset = DiscRequest().id3Charset;
    if (!settings.SettingsFile.isEmpty())
        charset = ReadID3Charset(TIniFile(settings.SettingsFile)).toLatin1();
    const DiscTitle tagged = DiscTitleOf(SongList(), charset);
    TDiscDialog dialog(
        this, NewDiscFolderName(parent), lsbSource->count(),
        tr("%1, %2 分鐘的光碟 (在「系統設定」變更).").arg(gap).arg(settings.DiscCapacityMinutes),
        tagged.title, tagged.performer);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    FormActivate();
    if (!accepted || dialog.Folder().isEmpty()) return;

    DiscRequest request;
    request.songs = SongList();
    for (const QString &song : request.songs) {
        const kestrel::SongFacts *facts = lsbSource->FactsOf(song);
        request.cdFrames << (facts && facts->Readable() ? facts->cdFrames : -1);
    }
    request.folder = QDir(dialog.Folder()).absolutePath();
    request.image = dialog.Image();
    request.albumTitle = dialog.DiscTitle();
    request.albumPerformer = dialog.DiscPerformer();
    request.gapSeconds = settings.DiscGapSeconds;
    request.capacityMinutes = settings.DiscCapacityMinutes;
    request.loudness = LoudnessSettingsOf(settings);
    request.id3Charset = charset;
    try {
        if (Engine->GetPlayState() > 1) Engine->Close(); // what plays stops, as for a batch
    } catch (const std::exception &) {
    }
    delete DiscMaker;
    DiscMaker = new kestrel::DiscMaker(ConvertWorkerProgram, WorkerArguments(), this);
    connect(DiscMaker, &kestrel::DiscMaker::progressed, this, [this](const QString &text, int permille) {
        pnlStatus->setText(text);
        Pbar->setRange(0, 1000);
        Pbar->setValue(permille);
    });
    connect(DiscMaker, &kestrel::DiscMaker::finished, this, &TMainForm::DiscFinished);
    pnlStatus->setText(tr("正在製作 CD 光碟"));
    pnlStatus->show();
    pnlPbar->show();
    rules::SongConverting(controls_);
    ApplyControls();
    DiscMaker->Start(request, settings.ConversionsAtOnce());
}

void TMainForm::DiscFinished() {
    pnlStatus->hide();
    pnlPbar->hide();
    Pbar->setValue(0);
    rules::QueueFinished(controls_);
    ApplyControls();
    const DiscOutcome &outcome = DiscMaker->Outcome();
    if (outcome.stopped) return; // as a stopped batch: no message
    Beep();
    Beep();
    if (!outcome.made) {
        ShowMessageBox(this, outcome.message, QString(), MsgIcon::Warning);
        return;
    }
    const BurnerLaunch burner = BurnerFor(KestrelSettings().BurnCommand, outcome.tocFile, outcome.trackFiles);
    if (!burner.Valid()) {
        ShowMessageBox(this, outcome.message + tr("\n\n沒有找到燒錄程式 (k3b 或 brasero); 可以在「系統設定」"
                                                  "指定燒錄程式, 或用 cdrdao 燒錄 disc.toc。"));
        return;
    }
    const int answer =
        ShowMessageBox(this, outcome.message + tr("\n\n要用 %1 開啟這張光碟來燒錄嗎？").arg(burner.name),
                       QString(), MsgIcon::Question, mbYes | mbNo);
    if (answer == mbYes && !StartBurner(burner))
        ShowMessageBox(this, tr("無法啟動燒錄程式 %1。").arg(burner.program), QString(), MsgIcon::Warning);
}
