// SPDX-License-Identifier: MIT
// TMainForm's controls: what the form (main_form.ui) cannot hold (icons, splitter sizes, item
// data, the menus and the song list's pop-up items), the connections to the handlers, and the
// enabling of every control after the control rules.
#include "main_form.h"

#include "ui_main_form.h"

#include "app_icon.h"
#include "faint_disabled_icon.h"
#include "player_bar.h"
#include "song_list_view.h"
#include "songlist/run_notices.h"
#include "songlist/song_runner.h"
#include "songlist/status_hints.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

using namespace kestrel;

namespace {

QAction *ListSeparator(QWidget *owner) {
    auto *separator = new QAction(owner);
    separator->setSeparator(true);
    return separator;
}

} // namespace

// The controls of the form, published under their own names.
void TMainForm::TakeControls() {
    const Ui::MainForm &ui = *ui_;
    pnlToolBar = ui.pnlToolBar;
    btnOpenM3u = ui.btnOpenM3u;
    btnSaveM3u = ui.btnSaveM3u;
    btnToWav = ui.btnToWav;
    btnID3Editor = ui.btnID3Editor;
    btnHelp = ui.btnHelp;
    btnExit = ui.btnExit;

    pnlMain = ui.pnlMain;
    pc1 = ui.pc1;
    tabsMP = ui.tabsMP;
    pnlPlay = ui.pnlPlay;
    btnMpPlay = ui.btnMpPlay;
    btnMpStop = ui.btnMpStop;

    Splitter1 = ui.Splitter1;
    Splitter2 = ui.Splitter2;
    pnlDir = ui.pnlDir;
    pnlDL1 = ui.pnlDL1;
    pnlFileList = ui.pnlFileList;
    pnlSelect = ui.pnlSelect;
    pnlSource = ui.pnlSource;
    pnlSrcSelect = ui.pnlSrcSelect;
    DriveComboBox1 = ui.DriveComboBox1;
    DL1 = ui.DL1;
    FilterComboBox1 = ui.FilterComboBox1;
    flist = ui.flist;
    btnFileToSrc = ui.btnFileToSrc;
    btnSrcDelete = ui.btnSrcDelete;
    btnFileAllSelect = ui.btnFileAllSelect;
    btnFileNoSelect = ui.btnFileNoSelect;
    Button6 = ui.Button6;
    btnSrcAllSelect = ui.btnSrcAllSelect;
    btnSrcNoSelect = ui.btnSrcNoSelect;
    btnSrcRandom = ui.btnSrcRandom;
    btnMoveUp = ui.btnMoveUp;
    btnMoveDown = ui.btnMoveDown;
    btnMakeDisc = ui.btnMakeDisc;
    lsbSource = ui.lsbSource;
    lblTotal = ui.lblTotal;
    PlayerBar = ui.pnlPlayerBar;

    pnlMsg = ui.pnlMsg;
    pnlStatus = ui.pnlStatus;
    pnlPbar = ui.pnlPbar;
    Pbar = ui.Pbar;

    tabsOptions = ui.tabsOptions;
    GroupBox1 = ui.GroupBox1;
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    Label3 = ui.Label3;
    edWavDir = ui.edWavDir;
    edDefFileName = ui.edDefFileName;
    btnWavDirOk = ui.btnWavDirOk;
    rbtnDefWavName1 = ui.rbtnDefWavName1;
    rbtnDefWavName2 = ui.rbtnDefWavName2;
    seConcurrent = ui.seConcurrent;
    cbLanguage = ui.cbLanguage;
    Panel1 = ui.Panel1;
    btnOpOk = ui.btnOpOk;
    btnOpCancel = ui.btnOpCancel;
    Button7 = ui.Button7;
}

void TMainForm::SetUpToolBar() {
    btnOpenM3u->setIcon(StandardIcon(this, QStyle::SP_DialogOpenButton));
    btnSaveM3u->setIcon(StandardIcon(this, QStyle::SP_DialogSaveButton));
    btnToWav->setIcon(WithFaintDisabledLook(WaveIcon()));
    btnID3Editor->setIcon(StandardIcon(this, QStyle::SP_FileDialogDetailedView));
    btnHelp->setIcon(StandardIcon(this, QStyle::SP_DialogHelpButton));
    btnExit->setIcon(StandardIcon(this, QStyle::SP_DialogCloseButton));

    connect(btnOpenM3u, &QToolButton::clicked, this, &TMainForm::btnOpenM3uClick);
    connect(btnSaveM3u, &QToolButton::clicked, this, &TMainForm::btnSaveM3uClick);
    connect(btnID3Editor, &QToolButton::clicked, this, &TMainForm::btnID3EditorClick);
    connect(btnHelp, &QToolButton::clicked, this, &TMainForm::btnHelpClick);
    connect(btnExit, &QToolButton::clicked, this, &TMainForm::btnExitClick);
}

void TMainForm::SetUpSongPage() {
    // The splitters' first sizes; the columns keep their widths when the window grows (a form
    // holds neither).
    Splitter1->setSizes({160, 157});
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter2->setSizes({317, 300});
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    FilterComboBox1->setItemData(0, QStringLiteral("*.mp3"));
    flist->SetMask(QStringLiteral("*.mp3"));
    btnFileToSrc->setIcon(StandardIcon(this, QStyle::SP_ArrowRight));
    btnSrcDelete->setIcon(StandardIcon(this, QStyle::SP_TrashIcon));
    btnMoveUp->setIcon(StandardIcon(this, QStyle::SP_ArrowUp));
    btnMoveDown->setIcon(StandardIcon(this, QStyle::SP_ArrowDown));

    // The song list's pop-up menu: what acts on the songs under the mouse first, then the rest.
    const auto listItem = [this](const char *name, const QString &caption) {
        auto *action = new QAction(caption, lsbSource);
        action->setObjectName(QLatin1String(name));
        lsbSource->addAction(action);
        return action;
    };
    popPlayFromHere = listItem("popPlayFromHere", tr("從這首開始播放"));
    connect(popPlayFromHere, &QAction::triggered, this, [this] { PlayFrom(lsbSource->currentRow()); });
    lsbSource->addAction(ListSeparator(lsbSource));
    popSrcDelete = listItem("popSrcDelete", tr("從清單中移除"));
    popSrcDelete->setShortcut(QKeySequence::Delete);
    popSrcDelete->setShortcutContext(Qt::WidgetShortcut);
    connect(popSrcDelete, &QAction::triggered, this, [this] {
        if (controls_.btnSrcDelete) btnSrcDeleteClick();
    });
    popMoveUp = listItem("popMoveUp", tr("上移"));
    connect(popMoveUp, &QAction::triggered, this, [this] {
        if (controls_.btnMoveUp) btnMoveUpClick(btnMoveUp);
    });
    popMoveDown = listItem("popMoveDown", tr("下移"));
    connect(popMoveDown, &QAction::triggered, this, [this] {
        if (controls_.btnMoveDown) btnMoveUpClick(btnMoveDown);
    });
    lsbSource->addAction(ListSeparator(lsbSource));
    popID3Editor = listItem("popID3Editor", tr("ID3 標籤編輯器"));
    connect(popID3Editor, &QAction::triggered, this, &TMainForm::btnID3EditorClick);
    popDetectCharset = listItem("popDetectCharset", tr("偵測標籤編碼"));
    connect(popDetectCharset, &QAction::triggered, this, &TMainForm::popDetectCharsetClick);
    popMakeDisc = listItem("popMakeDisc", tr("製作 CD 光碟"));
    connect(popMakeDisc, &QAction::triggered, this, &TMainForm::btnMakeDiscClick);
    connect(btnMakeDisc, &QToolButton::clicked, this, &TMainForm::btnMakeDiscClick);
    // Songs, folders and playlists from a file manager; the drag events reach the viewport.
    lsbSource->viewport()->setAcceptDrops(true);
    lblTotal->SetSongList(lsbSource);

    connect(DriveComboBox1, &TDriveComboBox::driveChanged, this, [this](const QString &root) {
        if (!DL1->SetDirectory(root)) DriveComboBox1->ShowVolumeOf(DL1->Directory());
    });
    connect(DL1, &TDirectoryListBox::changed, this, &TMainForm::DL1Change);
    connect(flist, &TFileListBox::changed, this, &TMainForm::flistChange);
    connect(flist, &QListWidget::itemClicked, this, &TMainForm::flistClick);
    // A selection made by dragging or with the keyboard counts as well.
    connect(flist, &QListWidget::itemSelectionChanged, this, &TMainForm::flistChange);
    connect(flist, &QListWidget::itemDoubleClicked, this, &TMainForm::btnFileToSrcClick);
    connect(btnFileToSrc, &QToolButton::clicked, this, &TMainForm::btnFileToSrcClick);
    connect(btnSrcDelete, &QToolButton::clicked, this, &TMainForm::btnSrcDeleteClick);
    connect(btnFileAllSelect, &QToolButton::clicked, this, &TMainForm::btnFileAllSelectClick);
    connect(btnFileNoSelect, &QToolButton::clicked, this, &TMainForm::btnFileNoSelectClick);
    connect(Button6, &QPushButton::clicked, this, &TMainForm::Button6Click);
    connect(btnSrcAllSelect, &QToolButton::clicked, this, &TMainForm::btnSrcAllSelectClick);
    connect(btnSrcNoSelect, &QToolButton::clicked, this, &TMainForm::btnSrcNoSelectClick);
    connect(btnSrcRandom, &QToolButton::clicked, this, &TMainForm::btnSrcRandomClick);
    connect(btnMoveUp, &QToolButton::clicked, this, [this] { btnMoveUpClick(btnMoveUp); });
    connect(btnMoveDown, &QToolButton::clicked, this, [this] { btnMoveUpClick(btnMoveDown); });
    // Any selection the user makes in the song list (click, drag, keys) counts as a click; the
    // commands that select or deselect themselves apply their own row of rules instead.
    connect(lsbSource, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!selectingSongs_) lsbSourceClick();
    });
    connect(lsbSource, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { PlayFrom(lsbSource->row(item)); });
}

void TMainForm::SetUpPlayerBar() {
    PlayerBar->SetEngine(*Engine);
    // The bar's buttons name the keys that do the same.
    const auto withKey = [](const QAction *action) {
        return action->text() + QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) +
               u')';
    };
    PlayerBar->btnBarPlay->setToolTip(withKey(popMpPlay));
    PlayerBar->btnBarStop->setToolTip(withKey(popMpStop));
    PlayerBar->btnBarNext->setToolTip(withKey(popMpNext));
    connect(PlayerBar, &TPlayerBar::playRequested, this, &TMainForm::btnMpPlayClick);
    connect(PlayerBar, &TPlayerBar::stopRequested, this, &TMainForm::btnMpStopClick);
    connect(PlayerBar, &TPlayerBar::nextRequested, this, &TMainForm::popMpNextClick);
    connect(PlayerBar, &TPlayerBar::previousRequested, this, &TMainForm::PlayPrevious);
    // The title is the song list's: its tags', a playlist's until they are read, or the file name.
    connect(Runner, &SongRunner::songStarted, this, [this](int n, const QString &, bool converting) {
        PlayerBar->SongStarted(lsbSource->TitleOf(Runner->SongQueue().value(n - 1)), converting);
        lsbSource->SetPlayingSong(converting ? QString() : Runner->SongQueue().value(n - 1));
    });
    connect(lsbSource, &TSongListView::songsRead, this, [this](const QStringList &songs) {
        const QString current = Runner->SongQueue().value(Runner->CurrentSong() - 1);
        if ((controls_.btnMpStop || controls_.popStopGo) && songs.contains(current))
            PlayerBar->SetTitle(lsbSource->TitleOf(current));
    });
    PlayerBar->SetPlayEnabled(controls_.btnMpPlay);
    PlayerBar->SetStopEnabled(controls_.btnMpStop);
}

void TMainForm::DescribeByHints() {
    // A screen reader reads the status line's hint of a control as its description.
    for (QWidget *widget : findChildren<QWidget *>()) {
        const QString hint = widget->property(kHintProperty).toString();
        if (!hint.isEmpty() && widget->accessibleDescription().isEmpty())
            widget->setAccessibleDescription(LongHint(hint).trimmed());
    }
}

// What the song runner reports goes to the status panels, the progress bar and the song list.
void TMainForm::ConnectRunner() {
    connect(Runner, &SongRunner::songStarted, this,
            [this](int, const QString &caption, bool converting) { RunnerSongStarted(caption, converting); });
    connect(Runner, &SongRunner::progressRange, this, [this](int maximum, int position) {
        Pbar->setRange(0, maximum);
        Pbar->setValue(position);
    });
    connect(Runner, &SongRunner::progressPosition, Pbar, &QProgressBar::setValue);
    // A batch in worker processes shows the whole batch: its bar counts thousandths.
    connect(Runner, &SongRunner::batchProgress, this, [this](const QString &text, int permille) {
        pnlStatus->setText(text);
        Pbar->setRange(0, 1000);
        Pbar->setValue(permille);
    });
    connect(Runner, &SongRunner::queueFinished, this, &TMainForm::RunnerFinished);
    // A song the runner could not open is marked in the list at once; while playing, the status
    // line says why it was passed over.
    connect(Runner, &SongRunner::songSkipped, this, [this](const QString &song, const QString &reason) {
        lsbSource->CheckFiles({song});
        if (!Runner->Converting()) pnlMsg->setText(SkippedSongText(song, reason));
    });
}

void TMainForm::GiveToolTips() {
    // The icon buttons say what they do under the mouse too; the status line keeps its hint.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (!button->toolTip().isEmpty()) continue;
        const QString tip = ToolTipOfHint(button->property(kHintProperty).toString());
        if (!tip.isEmpty()) button->setToolTip(tip);
    }
}

void TMainForm::BuildMenus() {
    PopMnuToWav = new QMenu(this);
    PopMnuToWav->setObjectName(QStringLiteral("PopMnuToWav"));
    auto item = [this](QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut,
                       const QString &hint) {
        auto *action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setStatusTip(hint);
        return action;
    };
    popAllGo = item(PopMnuToWav, QStringLiteral("popAllGo"), tr("轉全部歌曲"),
                    QKeySequence(Qt::SHIFT | Qt::Key_F5), tr(" 開始將歌曲清單中全部歌曲解碼成 WAV 檔."));
    popSelGo = item(PopMnuToWav, QStringLiteral("popSelGo"), tr("轉選取的歌曲"),
                    QKeySequence(Qt::SHIFT | Qt::Key_F6), tr(" 開始將歌曲清單中選取的歌曲解碼成 WAV 檔."));
    N1 = PopMnuToWav->addSeparator();
    popStopGo = item(PopMnuToWav, QStringLiteral("popStopGo"), tr("停止 WAV 轉檔"),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4), tr(" 中止解碼到 WAV 的執行."));
    // The convert items answer their keys anywhere in the window.
    addActions({popAllGo, popSelGo, popStopGo});
    lsbSource->insertAction(popDetectCharset, popSelGo); // in the song list's menu after the tag editor
    btnToWav->setMenu(PopMnuToWav);
    btnToWav->setPopupMode(QToolButton::InstantPopup);

    // The pop-up menu never opens; its items act through their keys, anywhere in the window and
    // wherever the focus is (at start and after a tool-bar command it is outside the central
    // panel, often on no control at all).
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    popMpPlay = item(PopupMenu1, QStringLiteral("popMpPlay"), tr("播放"), QKeySequence(Qt::CTRL | Qt::Key_P),
                     QString());
    popMpStop = item(PopupMenu1, QStringLiteral("popMpStop"), tr("停止"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     QString());
    popMpNext = item(PopupMenu1, QStringLiteral("popMpNext"), tr("下一首"),
                     QKeySequence(Qt::CTRL | Qt::Key_N), QString());
    N2 = PopupMenu1->addSeparator();
    popExit = item(PopupMenu1, QStringLiteral("popExit"), tr("離開"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                   QString());
    for (QAction *action : {popMpPlay, popMpStop, popMpNext, popExit}) {
        action->setShortcutContext(Qt::WindowShortcut);
        pnlMain->addAction(action);
    }
    pnlMain->setContextMenuPolicy(Qt::NoContextMenu);

    connect(PopMnuToWav, &QMenu::hovered, this,
            [this](QAction *action) { DisplayHint(action->statusTip()); });
    connect(popAllGo, &QAction::triggered, this, &TMainForm::popAllGoClick);
    connect(popSelGo, &QAction::triggered, this, &TMainForm::popSelGoClick);
    connect(popStopGo, &QAction::triggered, this, &TMainForm::popStopGoClick);
    connect(popMpPlay, &QAction::triggered, this, &TMainForm::btnMpPlayClick);
    connect(popMpStop, &QAction::triggered, this, &TMainForm::btnMpStopClick);
    connect(popMpNext, &QAction::triggered, this, &TMainForm::popMpNextClick);
    connect(popExit, &QAction::triggered, this, &TMainForm::btnExitClick);
    connect(btnMpPlay, &QToolButton::clicked, this, &TMainForm::btnMpPlayClick);
    connect(btnMpStop, &QToolButton::clicked, this, &TMainForm::btnMpStopClick);
}

void TMainForm::ApplyControls() {
    const ControlStates &c = controls_;
    btnSaveM3u->setEnabled(c.btnSaveM3u);
    btnToWav->setEnabled(c.btnToWav);
    btnFileToSrc->setEnabled(c.btnFileToSrc);
    btnFileAllSelect->setEnabled(c.btnFileAllSelect);
    btnFileNoSelect->setEnabled(c.btnFileNoSelect);
    btnSrcDelete->setEnabled(c.btnSrcDelete);
    btnSrcAllSelect->setEnabled(c.btnSrcAllSelect);
    btnSrcNoSelect->setEnabled(c.btnSrcNoSelect);
    btnSrcRandom->setEnabled(c.btnSrcRandom);
    btnMoveUp->setEnabled(c.btnMoveUp);
    btnMoveDown->setEnabled(c.btnMoveDown);
    btnMpPlay->setEnabled(c.btnMpPlay);
    btnMpStop->setEnabled(c.btnMpStop);
    popMpStop->setEnabled(c.btnMpStop);
    if (PlayerBar) {
        PlayerBar->SetPlayEnabled(c.btnMpPlay);
        PlayerBar->SetStopEnabled(c.btnMpStop);
        PlayerBar->SetRunning(c.btnMpStop || c.popStopGo);
    }
    popAllGo->setEnabled(c.popAllGo);
    popSelGo->setEnabled(c.popSelGo);
    popStopGo->setEnabled(c.popStopGo);
    btnMakeDisc->setEnabled(c.popAllGo);
    popMakeDisc->setEnabled(c.popAllGo);
    popPlayFromHere->setEnabled(c.btnMpPlay);
    popSrcDelete->setEnabled(c.btnSrcDelete);
    popMoveUp->setEnabled(c.btnMoveUp);
    popMoveDown->setEnabled(c.btnMoveDown);
}
