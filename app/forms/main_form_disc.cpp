// SPDX-License-Identifier: MIT
// TMainForm's "製作 CD 光碟": the dialog, the disc maker's progress in the status bar, and the
// completion message with the hand-over to a burning program (their texts and decisions in
// disc_request and disc_notices). Kept apart from main_form.cpp, whose other commands it shares
// nothing with but the status panels and the control rules.
#include "main_form.h"

#include "binding/quiver2_component.h"
#include "disc_dialog.h"
#include "song_list_view.h"
#include "songlist/burner_handover.h"
#include "songlist/disc_maker.h"
#include "songlist/disc_notices.h"
#include "songlist/disc_request.h"
#include "songlist/song_facts.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace kestrel;

// One disc job runs from the click to its end notice. The click handler refuses to start while the
// song list is empty, a disc is being made or the controls forbid it; otherwise it takes folder
// and titles from the dialog, builds a request and starts a DiscMaker, whose signals drive the
// status panels. DiscFinished then gives the controls back and reads the outcome from that same
// object, so it stays alive until the next job replaces it.
void TMainForm::btnMakeDiscClick() {
    if (lsbSource->count() == 0 || (DiscMaker && DiscMaker->Running()) || !controls_.popAllGo) return;
    const TKestrelSettings &settings = KestrelSettings();
    const QByteArray charset = DiscTagCharset(settings);
    const DiscTitle tagged = DiscTitleOf(SongList(), charset);
    TDiscDialog dialog(this, NewDiscFolderName(DiscParentFolder(settings)), lsbSource->count(),
                       DiscLayoutText(settings), tagged.title, tagged.performer);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    FormActivate();
    if (!accepted || dialog.Folder().isEmpty()) return;

    // Read again after the dialog, because exec() runs an event loop in which the list could have
    // changed since the titles were taken.
    const QStringList songs = SongList();
    QList<qint64> cdFrames;
    for (const QString &song : songs) {
        const kestrel::SongFacts *facts = lsbSource->FactsOf(song);
        // One entry per song keeps the lengths in step with the songs by index; -1 stands for a
        // song whose facts are missing or not readable.
        cdFrames << (facts && facts->Readable() ? facts->cdFrames : -1);
    }
    DiscRequest request = DiscRequestOf(songs, cdFrames, dialog.Folder(), settings, charset);
    request.image = dialog.Image();
    request.albumTitle = dialog.DiscTitle();
    request.albumPerformer = dialog.DiscPerformer();
    try {
        if (Engine->GetPlayState() > 1) Engine->Close(); // what plays stops, as for a batch
    } catch (const std::exception &) {
    }
    // The guard at the top ensures that an old maker is no longer running here; deleting it also
    // drops its connections to this form.
    delete DiscMaker;
    DiscMaker = new kestrel::DiscMaker(ConvertWorkerProgram, WorkerArguments(), this);
    connect(DiscMaker, &kestrel::DiscMaker::progressed, this, [this](const QString &text, int permille) {
        pnlStatus->setText(text);
        Pbar->setRange(0, 1000);
        // Progress comes in thousandths, so 250 fills a quarter of the bar.
        Pbar->setValue(permille);
    });
    connect(DiscMaker, &kestrel::DiscMaker::finished, this, &TMainForm::DiscFinished);
    pnlStatus->setText(tr("正在製作 CD 光碟"));
    pnlStatus->show();
    pnlPbar->show();
    rules::SongConverting(controls_);
    ApplyControls();
    // Started last, so that the connections and the busy state are in place before the first
    // signal can arrive.
    DiscMaker->Start(request, settings.ConversionsAtOnce());
}

void TMainForm::DiscFinished() {
    pnlStatus->hide();
    pnlPbar->hide();
    Pbar->setValue(0);
    rules::QueueFinished(controls_);
    ApplyControls();
    const DiscEndNotice notice = DiscEndNoticeOf(DiscMaker->Outcome(), KestrelSettings().BurnCommand);
    // A silent end leaves only after the panels and controls are restored, but before the beeps.
    if (notice.kind == DiscEndNotice::Silent) return;
    Beep();
    Beep();
    switch (notice.kind) {
    case DiscEndNotice::Failed:
        ShowMessageBox(this, notice.message, QString(), MsgIcon::Warning);
        break;
    case DiscEndNotice::MadeWithoutBurner:
        ShowMessageBox(this, notice.message);
        break;
    case DiscEndNotice::AskToBurn:
        // The burner is started only after a Yes, and the warning appears only if that start
        // fails.
        if (ShowMessageBox(this, notice.message, QString(), MsgIcon::Question, mbYes | mbNo) == mbYes &&
            !StartBurner(notice.burner))
            ShowMessageBox(this, BurnerNotStartedText(notice.burner), QString(), MsgIcon::Warning);
        break;
    case DiscEndNotice::Silent:
        break;
    }
}
