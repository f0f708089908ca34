// SPDX-License-Identifier: MIT
#include "main_form.h"

#include "ui_main_form.h"

#include "Tagedfrm.h"
#include "about_form.h"
#include "accessible_names.h"
#include "binding/quiver2_component.h"
#include "charset_preview.h"
#include "file_dialogs.h"
#include "intake/song_intake.h"
#include "m3u_type_option.h"
#include "player_bar.h"
#include "song_list_view.h"
#include "songlist/batch_settings.h"
#include "songlist/collected_insertion.h"
#include "songlist/disc_maker.h"
#include "songlist/engine_location.h"
#include "songlist/external_player.h"
#include "songlist/m3u_playlist.h"
#include "songlist/playlist_intake.h"
#include "songlist/playlist_saving.h"
#include "songlist/run_notices.h"
#include "songlist/song_paths.h"
#include "songlist/song_runner.h"
#include "songlist/song_shuffle.h"
#include "songlist/status_hints.h"
#include "songlist/worker_location.h"
#include "translations/interface_language.h"
#include "util/application.h"
#include "util/message_boxes.h"
#include "util/pathdlg.h"
#include "util/settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>

using namespace kestrel;

namespace {

const char *const kPlaylistFilter =
    QT_TRANSLATE_NOOP("TMainForm", "歌曲清單檔 (*.M3U)|*.m3u;*.m3u8|全部檔案|*");

} // namespace

// ---------------------------------------------------------------------------------------------
// Window creation and destruction

TMainForm::TMainForm(const TMainFormOptions &options) : ui_(std::make_unique<Ui::MainForm>()) {
    QFont font = this->font();
    font.setFamilies({QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(13);
    setFont(font);
    ui_->setupUi(this);
    TakeControls();

    SetUpToolBar();
    SetUpSongPage();
    SetUpSettingsPage();
    BuildMenus();
    kestrel::NameFieldsAfterLabels(this);
    DescribeByHints();

    // The splitters: each changes the width of the control at its left on release.
    connect(Splitter1, &QSplitter::splitterMoved, this, &TMainForm::Splitter1MouseUp);
    connect(Splitter2, &QSplitter::splitterMoved, this, &TMainForm::Splitter2MouseUp);
    // The hint handler: the status line follows the control under the mouse.
    qApp->installEventFilter(this);
    // The runner starts idle; the status panels show only while songs run.
    pnlStatus->hide();
    pnlPbar->hide();
    ApplyControls();
    DisplayHint(QString());

    // The settings page's folder chooser.
    FolderDialog = new TPathDialog(this);
    FolderDialog->SetTitle(tr("請選取欲存放 WAV 的資料匣!"));
    FolderDialog->SetShowStatus(true);
    FolderDialog->OnSelect = [this](QObject *, const QString &path) { PathDialogSelect(path); };

    // The engine. When it cannot be loaded the error is shown, and the rest of the start-up
    // still runs, so that the settings are read (and written back unchanged at exit).
    Engine = new TQuiver2(this);
    Engine->SetDLLPath(EngineFolder(options));
    // Without a folder of its own the library is left to the system's search, after it was found
    // in neither of the program's two places.
    if (Engine->DLLPath().isEmpty())
        Engine->SetEarlierSearchFolders(EarlierEngineFolders(QCoreApplication::applicationDirPath()));
    try {
        Engine->LoadEngine();
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
    }
    Engine->SetAutoPlay(false);
    // The song runner owns the queue and takes the engine's two events.
    Runner = new SongRunner(*Engine, this);
    ConnectRunner();
    ConvertWorkerProgram = FindWorkerProgram(QCoreApplication::applicationDirPath());
    SetUpPlayerBar();
    GiveToolTips();

    // The settings, and the window at its stored position.
    TKestrelSettings &settings = KestrelSettings();
    QPoint position = pos();
    try {
        if (settings.ReadSettings(position)) move(position);
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
    }
    // The folder browsed last.
    if (!settings.MPsourcePath.isEmpty()) DL1->SetDirectory(settings.MPsourcePath);
    flist->SetDirectory(DL1->Directory());
}

// The order matters. The event filter goes first, so that no event reaches a half-closed window;
// the runner stops before the engine it drives is unloaded, and it is deleted here while the
// engine object still exists. The settings are written last, with the window's final position.
TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    if (Engine) {
        try {
            if (Runner) Runner->Stop(); // a conversion cut short by the exit leaves no WAV file
            Engine->UnloadEngine();
        } catch (const std::exception &) {
            // The program ends; an engine that cannot be stopped cleanly is released all the same.
        }
    }
    if (DiscMaker) {
        // Cut off first, so that stopping the disc maker cannot call back into a window that is
        // being destroyed.
        DiscMaker->disconnect(this);
        delete DiscMaker; // a disc cut short by the exit leaves nothing
        DiscMaker = nullptr;
    }
    delete Runner;
    Runner = nullptr;
    delete FolderDialog;
    FolderDialog = nullptr;
    // An exception must not leave a destructor, so a failed write is shown instead.
    try {
        KestrelSettings().WriteSettings(pos());
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
    }
}

QString TMainForm::EngineFolder(const TMainFormOptions &options) const {
    // A folder given in the options wins over the search beside the program.
    if (!options.EngineFolder.isEmpty()) return options.EngineFolder;
    return FindEngineFolder(QCoreApplication::applicationDirPath());
}

// ---------------------------------------------------------------------------------------------
// Status line and activation

QString TMainForm::HintOf(const QWidget *widget) {
    // Climbs from the widget through its parents to the nearest hint, so a plain label inside a
    // panel shows the panel's hint. An empty result makes DisplayHint show the idle text.
    for (; widget; widget = widget->parentWidget()) {
        const QString hint = widget->property(kHintProperty).toString();
        if (!hint.isEmpty()) return LongHint(hint);
    }
    return QString();
}

void TMainForm::DisplayHint(const QString &longHint) {
    pnlMsg->setText(longHint.isEmpty() ? IdleStatusText() : longHint);
}

// Sets the text directly and holds it, so that hints do not replace it; the event filter lets go
// at the next mouse press or key.
void TMainForm::ShowStatusSummary(const QString &text) {
    pnlMsg->setText(text);
    holdStatus_ = true;
}

// Installed on the application, so it sees the events of every object in the program, not just
// this window's. It must stay quick and pass on what it does not handle.
bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    // Returning true keeps the event from the list's own drag handling; a drag that carries no
    // local files goes on to the list.
    if (watched == lsbSource->viewport() && SongListDragEvent(event)) return true;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Objects that are not widgets, and widgets of dialogs and other windows, neither change the
    // status line nor release a held summary.
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // ShortcutOverride is included because a key that triggers a shortcut may not arrive as a key
    // press.
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::ShortcutOverride)
        holdStatus_ = false;
    // While a summary is held, the mouse passing over controls leaves it alone.
    if (!holdStatus_) {
        if (type == QEvent::Enter)
            DisplayHint(HintOf(widget));
        else if (type == QEvent::Leave && widget != this)
            DisplayHint(HintOf(widget->parentWidget())); // back over the container, unless a sibling follows
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden or minimised; the page and the column widths the
    // user has set must survive that.
    if (shownOnce_) return;
    shownOnce_ = true;
    // The window opens on its first page. Later it turns back only when one of its own windows
    // closes (About, tag editor, playlist options), never on a mere activation: that also
    // follows every message box, the folder chooser, a file dialog and a return from another
    // program, and would throw away what the user just chose or typed on the settings page.
    FormActivate();
    // The columns start at their form widths; the song list takes the rest.
    Splitter2->setSizes({317, std::max(100, Splitter2->width() - 317 - Splitter2->handleWidth())});
    // Both lists share the left column of 317 pixels: 160 for the folders, and with a handle 5
    // pixels wide 317 - 160 - 5 = 152 for the files. The lower limit of 60 keeps a wide handle
    // from squeezing the file list away.
    Splitter1->setSizes({160, std::max(60, 317 - 160 - Splitter1->handleWidth())});
}

void TMainForm::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    // A song deleted or replaced while the user was elsewhere shows as such when he comes back.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) lsbSource->CheckFiles();
}

void TMainForm::FormActivate() {
    ShowPage(0);
}

void TMainForm::ShowPage(int index) {
    // Keeps pc1Change from running, which on a return to the songs would clear the status line.
    const QSignalBlocker quiet(pc1);
    pc1->setCurrentIndex(index);
    // Back on the songs, the list follows what the settings page may have changed.
    if (index == 0) lsbSource->ApplySettings();
}

// ---------------------------------------------------------------------------------------------
// File browser and song list

void TMainForm::DL1Change() {
    // Changed in memory here; the file is written by WriteSettings, at exit or by the settings
    // page's OK.
    KestrelSettings().MPsourcePath = DL1->Directory();
    // Raises no driveChanged, so following the folder does not send the folder list back to the
    // volume's root.
    DriveComboBox1->ShowVolumeOf(DL1->Directory());
    flist->SetDirectory(DL1->Directory());
}

void TMainForm::flistChange() {
    // The rule gets both the selected and the total number of files, so it works alike for a new
    // folder, a drag and a keyboard selection.
    rules::FileListChanged(controls_, flist->SelectedCount(), flist->count());
    ApplyControls();
}

void TMainForm::flistClick() {
    rules::FileListClicked(controls_);
    ApplyControls();
}

void TMainForm::btnFileAllSelectClick() {
    // Raises itemSelectionChanged, so flistChange has already run when the next line applies this
    // command's own rule. The later rule decides the buttons' final state.
    flist->selectAll();
    rules::FilesAllSelected(controls_);
    ApplyControls();
}

void TMainForm::btnFileNoSelectClick() {
    flist->clearSelection();
    rules::FilesNoneSelected(controls_);
    ApplyControls();
}

QStringList TMainForm::SongList() const {
    return lsbSource->Songs();
}

QStringList TMainForm::SelectedSongs() const {
    QStringList songs;
    // Goes through the rows instead of asking for the selected items, so the songs come in list
    // order, which is the order they are played or converted in.
    for (int i = 0; i < lsbSource->count(); ++i)
        if (lsbSource->item(i)->isSelected()) songs << lsbSource->Song(i);
    return songs;
}

SongListFacts TMainForm::SongFacts() const {
    // In order: the number of songs, the number selected and the current row. The rules take this
    // snapshot, so it must be taken after the list has changed.
    return {lsbSource->count(), int(lsbSource->selectedItems().size()), lsbSource->currentRow()};
}

void TMainForm::AppendSongs(const QStringList &songs) {
    InsertSongs(-1, songs);
}

void TMainForm::InsertSongs(int row, const QStringList &songs, const QList<m3u::ExtInf> &hints) {
    // Any row outside the list means "at the end"; AppendSongs passes -1 for this.
    if (row < 0 || row > lsbSource->count()) row = lsbSource->count();
    lsbSource->insertItems(row, songs, hints);
    // Comes after the insertion, because the facts are read from the list as it now stands.
    rules::SongsAdded(controls_, SongFacts());
    ApplyControls();
}

void TMainForm::AddPaths(const QStringList &paths, int row) {
    if (row < 0 || row > lsbSource->count()) row = lsbSource->count();
    InsertCollected(
        intake::Collect(paths), row, [this](int at, const QStringList &songs) { InsertSongs(at, songs); },
        [this](int at, const QString &playlist) {
            const int before = lsbSource->count();
            LoadM3uFile(playlist, at);
            return lsbSource->count() - before;
        });
}

int TMainForm::DropRow(const QPoint &viewportPos) const {
    const QModelIndex index = lsbSource->indexAt(viewportPos);
    // A drop on the empty space below the entries adds at the end.
    if (!index.isValid()) return lsbSource->count();
    // The lower half of an entry drops after it.
    const QRect rect = lsbSource->visualRect(index);
    // On row 4, the upper half gives 4 (before it) and the lower half gives 5 (after it).
    return viewportPos.y() > rect.center().y() ? index.row() + 1 : index.row();
}

// Files, folders and playlists dragged from a file manager onto the song list.
bool TMainForm::SongListDragEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!intake::CarriesLocalFiles(drag->mimeData())) return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!intake::CarriesLocalFiles(drop->mimeData())) return false;
        // A copy is reported whatever the file manager proposed; after a move it might remove the
        // files from their place.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        AddPaths(intake::LocalPaths(drop->mimeData()->urls()), DropRow(drop->position().toPoint()));
        return true;
    }
    default:
        return false;
    }
}

void TMainForm::btnFileToSrcClick() {
    const QString folder = DL1->Directory();
    QStringList songs;
    for (const QString &name : flist->SelectedFileNames())
        songs << JoinSongPath(folder, name);
    // Done after the names are collected, since they are read from the selection.
    flist->clearSelection();
    rules::FilesNoneSelected(controls_);
    AppendSongs(songs);
}

void TMainForm::btnSrcDeleteClick() {
    // Taking out selected rows changes the selection. The flag holds lsbSourceClick back until the
    // end and is restored on every way out of the method.
    const QScopedValueRollback selecting(selectingSongs_, true);
    // Goes from the last row to the first, so that a removal does not shift rows still to be
    // visited. takeItem hands the item over, hence the delete.
    for (int i = lsbSource->count() - 1; i >= 0; --i)
        if (lsbSource->item(i)->isSelected()) delete lsbSource->takeItem(i);
    rules::SongsDeleted(controls_, SongFacts());
    ApplyControls();
}

void TMainForm::btnSrcAllSelectClick() {
    const QScopedValueRollback selecting(selectingSongs_, true);
    // The selection signal comes while the flag is set, so only the rule for this command decides
    // the buttons.
    lsbSource->selectAll();
    rules::SongsAllSelected(controls_);
    ApplyControls();
}

void TMainForm::btnSrcNoSelectClick() {
    const QScopedValueRollback selecting(selectingSongs_, true);
    lsbSource->clearSelection();
    rules::SongsNoneSelected(controls_);
    ApplyControls();
}

void TMainForm::btnSrcRandomClick() {
    QStringList songs = SongList();
    ShuffleSongs(songs);
    // The songs are shuffled in a copy and written back over the existing rows, so the list keeps
    // its length and no row is removed.
    for (int i = 0; i < songs.size(); ++i)
        lsbSource->SetSong(int(i), songs[i]);
    rules::SongsShuffled(controls_);
    ApplyControls();
}

void TMainForm::lsbSourceClick() {
    rules::SongListClicked(controls_, SongFacts());
    ApplyControls();
}

void TMainForm::btnMoveUpClick(QObject *sender) {
    const QScopedValueRollback selecting(selectingSongs_, true);
    const int from = lsbSource->currentRow();
    const int to = from + (sender == btnMoveUp ? -1 : 1);
    // No current row, or a move past either end, changes nothing: with three songs, row 2 cannot
    // go down to 3.
    if (from < 0 || to < 0 || to >= lsbSource->count()) return;
    // Two neighbouring rows exchange their songs; the rows themselves stay.
    const QString song = lsbSource->Song(from);
    lsbSource->SetSong(from, lsbSource->Song(to));
    lsbSource->SetSong(to, song);
    // The current row follows the song, so further clicks carry the same song on.
    lsbSource->setCurrentRow(to, QItemSelectionModel::Current);
    lsbSource->item(to)->setSelected(true);
    rules::SongMoved(controls_, SongFacts());
    ApplyControls();
}

void TMainForm::Splitter1MouseUp() {
    DriveComboBox1->setFixedWidth(DL1->width());
    FilterComboBox1->setFixedWidth(flist->width());
}

void TMainForm::Splitter2MouseUp() {
    FilterComboBox1->setFixedWidth(flist->width());
}

void TMainForm::btnHelpClick() {
    TAboutForm about(this);
    about.exec();
    FormActivate();
}

void TMainForm::btnExitClick() {
    close();
}

void TMainForm::Button6Click() {
    if (lsbSource->count() == 0) return;
    const ExternalPlayerRun run = ExternalPlayerRunOf(KestrelSettings());
    const m3u::PlaylistLines composed =
        m3u::ComposeLines(SongList(), m3u::SaveOptions(), run.playlist, nullptr);
    if (!composed.leftOut.isEmpty())
        ShowMessageBox(this, m3u::LeftOutMessage(composed.leftOut), QString(), MsgIcon::Warning);
    const QString error = m3u::Save(run.playlist, composed.lines);
    if (!error.isEmpty()) {
        TApplication::ShowException(QStringLiteral("%1: %2").arg(run.playlist, error));
        return;
    }
    QProcess::startDetached(run.program, {run.playlist});
}

void TMainForm::Button7Click() {
    FileDialogRequest request;
    request.parent = this;
    request.title = tr("取歌曲清單");
    request.filter = tr("Warbler|Warbler|全部檔案|*");
    const QString program = CurrentFileDialogs().Run(request);
    if (!program.isEmpty()) KestrelSettings().PlayerPath = program;
}

// ---------------------------------------------------------------------------------------------
// Playing and converting

void TMainForm::btnMpPlayClick() {
    if (lsbSource->count() == 0) return;
    QStringList queue = SelectedSongs();
    // With nothing selected, the whole list is played.
    if (queue.isEmpty()) queue = SongList();
    pnlStatus->show();
    pnlPbar->show();
    Runner->Run(queue, false);
}

void TMainForm::btnMpStopClick() {
    // Stops what plays; a conversion has its own stop item.
    if (Runner->Converting() || !controls_.btnMpStop) return;
    ReturnToIdle();
}

void TMainForm::popMpNextClick() {
    Runner->Next();
}

void TMainForm::PlayPrevious() {
    // Song numbers start at 1, so number 2 is the first that has a song before it.
    if (Runner->Converting() || Runner->CurrentSong() < 2 || !controls_.btnMpStop) return;
    Runner->StartSong(Runner->CurrentSong() - 1);
}

void TMainForm::PlayFrom(int row) {
    if (row < 0 || row >= lsbSource->count()) return;
    pnlStatus->show();
    pnlPbar->show();
    // Double-clicking row 3 of ten queues rows 3 to 9.
    Runner->Run(SongList().mid(row), false);
}

QStringList TMainForm::WorkerArguments() const {
    return kestrel::WorkerArguments(LanguageCode(CurrentLanguage()), Engine->DLLPath());
}
void TMainForm::StartConversion(const QStringList &songs) {
    const TKestrelSettings &settings = KestrelSettings();
    if (settings.WAVTargetPath.isEmpty()) {
        ShowMessageBox(this, tr("請先設定 WAV 檔的存放路徑！"));
        ShowPage(1);
        return;
    }
    pnlStatus->show();
    pnlPbar->show();
    ConvertWithSettings(*Runner, songs, settings, ConvertWorkerProgram, WorkerArguments());
}

void TMainForm::popAllGoClick() {
    if (lsbSource->count() == 0) return;
    StartConversion(SongList());
}

void TMainForm::popSelGoClick() {
    // The keys work anywhere in the window, so an empty selection must be caught here; unlike
    // playing, it does not fall back to the whole list.
    const QStringList selected = SelectedSongs();
    if (selected.isEmpty()) return;
    StartConversion(selected);
}

void TMainForm::popStopGoClick() {
    if (DiscMaker && DiscMaker->Running()) {
        DiscMaker->Stop(); // DiscFinished returns the window to its idle state
        pnlMsg->setText(StoppedDiscText());
        return;
    }
    const bool converting = Runner->Converting();
    ReturnToIdle();
    // A stopped batch shows no message box: the status line says where it stopped.
    if (converting) pnlMsg->setText(StoppedBatchText(Runner->ConvertedCount(), Runner->SongQueue().size()));
}

void TMainForm::ReturnToIdle() {
    try {
        Runner->Stop();
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
    }
    Pbar->setValue(0);
    pnlStatus->hide();
    pnlPbar->hide();
    lsbSource->SetPlayingSong(QString());
    rules::RunnerStopped(controls_, SongFacts());
    ApplyControls();
}

void TMainForm::RunnerSongStarted(const QString &caption, bool converting) {
    pnlStatus->setText(caption);
    // The two rules differ because playing and converting have separate stop commands.
    if (converting)
        rules::SongConverting(controls_);
    else
        rules::SongPlaying(controls_);
    ApplyControls();
}

void TMainForm::RunnerFinished(bool converting) {
    lsbSource->SetPlayingSong(QString());
    pnlStatus->hide();
    pnlPbar->hide();
    rules::QueueFinished(controls_);
    ApplyControls();
    Pbar->setValue(0);
    // What the batch or the player met is in the list too: songs gone meanwhile turn red.
    lsbSource->CheckFiles(Runner->SongQueue());
    const RunEndNotice notice = RunEndNoticeOf(Runner->Report(), converting, Runner->SongQueue().size());
    if (notice.beep) {
        Beep();
        Beep();
    }
    if (!notice.message.isEmpty())
        ShowMessageBox(this, notice.message, QString(), notice.warning ? MsgIcon::Warning : MsgIcon::None);
}

// ---------------------------------------------------------------------------------------------
// Playlists

void TMainForm::btnOpenM3uClick() {
    FileDialogRequest request;
    request.parent = this;
    request.title = tr("取歌曲清單");
    request.filter = tr(kPlaylistFilter);
    const QString fileName = CurrentFileDialogs().Run(request);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
    LoadM3uFile(fileName);
}

// The code page of the selected songs' version 1 tags (all songs when none is selected), chosen
// in the detection preview, becomes the "Charset" setting.
void TMainForm::popDetectCharsetClick() {
    QStringList songs = SelectedSongs();
    if (songs.isEmpty()) songs = SongList();
    if (songs.isEmpty()) return;
    const QByteArray charset = TfrmCharsetPreview::ChooseCharset(this, songs);
    const TKestrelSettings &settings = KestrelSettings();
    if (charset.isEmpty() || settings.SettingsFile.isEmpty()) return;
    try {
        TIniFile ini(settings.SettingsFile);
        WriteID3Charset(ini, QString::fromLatin1(charset));
        pnlMsg->setText(tr(" ID3 標籤編碼已設為 %1.").arg(QString::fromLatin1(charset)));
        lsbSource->ApplySettings(); // the titles in the new code page
    } catch (const EIniFileException &error) {
        TApplication::ShowException(error.Message());
    }
}

void TMainForm::LoadM3uFile(const QString &fileName, int row) {
    const PlaylistSongs read = ReadPlaylistSongs(fileName, KestrelSettings());
    if (!read.readable) {
        TApplication::ShowException(read.error);
        return;
    }
    InsertSongs(row, read.songs, read.extInf);
    // When the file dialog closes, the mouse is over some control whose hint would replace the
    // summary at once; it stays until the user clicks or types.
    ShowStatusSummary(read.summary);
}

void TMainForm::btnSaveM3uClick() {
    if (lsbSource->count() == 0) return;
    FileDialogRequest request;
    request.parent = this;
    request.save = true;
    request.title = tr("專輯(播放清單)存檔");
    request.defaultSuffix = QStringLiteral("m3u");
    request.filter = tr(kPlaylistFilter);
    const QString chosen = CurrentFileDialogs().Run(request);
    if (chosen.isEmpty()) return;
    const QString fileName = PlaylistFileName(chosen);
    if (QFileInfo::exists(fileName) && ShowMessageBox(this, ReplacePlaylistQuestion(fileName), tr("詢問"),
                                                      MsgIcon::Question, mbYes | mbNo) != mbYes)
        return;
    TKestrelSettings &settings = KestrelSettings();
    Tm3uTypeOption option(settings.M3uLineFormat, settings.M3uExtended, this);
    option.exec();
    FormActivate();

    const m3u::PlaylistLines composed = ComposeSavedPlaylist(SongList(), settings, fileName);
    const QString error = m3u::Save(fileName, composed.lines);
    if (!error.isEmpty())
        TApplication::ShowException(QStringLiteral("%1: %2").arg(fileName, error));
    else if (!composed.leftOut.isEmpty())
        ShowMessageBox(this, m3u::LeftOutMessage(composed.leftOut), QString(), MsgIcon::Warning);
}

// ---------------------------------------------------------------------------------------------
// Tag editor

void TMainForm::btnID3EditorClick() {
    OpenTagEditor();
}

void TMainForm::OpenTagEditor() {
    const int focused = lsbSource->currentRow();
    // The current row alone is not enough: it can remain after the selection is cleared. The
    // editor gets a song only when something is selected too, otherwise an empty text.
    TfrmID3Main editor(this, !lsbSource->selectedItems().isEmpty() && focused >= 0 ? lsbSource->Song(focused)
                                                                                   : QString());
    editor.exec();
    // The editor may have written any song's tags.
    lsbSource->RereadAll();
    FormActivate();
}
