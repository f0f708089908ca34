// SPDX-License-Identifier: MIT
#include "main_form.h"

#include "ui_main_form.h"

#include "Tagedfrm.h"
#include "about_form.h"
#include "accessible_names.h"
#include "app_icon.h"
#include "binding/quiver2_component.h"
#include "cd_settings_group.h"
#include "charset_preview.h"
#include "faint_disabled_icon.h"
#include "file_dialogs.h"
#include "intake/song_intake.h"
#include "loudness_settings_box.h"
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
#include "songlist/settings_page_choices.h"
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
#include "util/xfunc1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

using namespace kestrel;

namespace {

// The controls' hints, a dynamic property set in main_form.ui: a bar and the status text.
const char kHintProperty[] = "kestrelHint";

QAction *ListSeparator(QWidget *owner) {
    auto *separator = new QAction(owner);
    separator->setSeparator(true);
    return separator;
}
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
    // A screen reader reads the status line's hint of a control as its description.
    for (QWidget *widget : findChildren<QWidget *>()) {
        const QString hint = widget->property(kHintProperty).toString();
        if (!hint.isEmpty() && widget->accessibleDescription().isEmpty())
            widget->setAccessibleDescription(LongHint(hint).trimmed());
    }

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
        DiscMaker->disconnect(this);
        delete DiscMaker; // a disc cut short by the exit leaves nothing
        DiscMaker = nullptr;
    }
    delete Runner;
    Runner = nullptr;
    delete FolderDialog;
    FolderDialog = nullptr;
    try {
        KestrelSettings().WriteSettings(pos());
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
    }
}

QString TMainForm::EngineFolder(const TMainFormOptions &options) const {
    if (!options.EngineFolder.isEmpty()) return options.EngineFolder;
    return FindEngineFolder(QCoreApplication::applicationDirPath());
}

// ---------------------------------------------------------------------------------------------
// The form's controls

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

void TMainForm::GiveToolTips() {
    // The icon buttons say what they do under the mouse too; the status line keeps its hint.
    for (QToolButton *button : findChildren<QToolButton *>()) {
        if (!button->toolTip().isEmpty()) continue;
        const QString tip = ToolTipOfHint(button->property(kHintProperty).toString());
        if (!tip.isEmpty()) button->setToolTip(tip);
    }
}

void TMainForm::SetUpSettingsPage() {
    QFont arialBold(QStringLiteral("Arial"));
    arialBold.setPixelSize(12);
    arialBold.setBold(true);
    btnWavDirOk->setFont(arialBold);
    seConcurrent->setMaximum(kMostConcurrentConversions);
    // Each language by its own name, so that it is found whichever is shown.
    cbLanguage->addItem(tr("依照系統語言"), QString());
    for (const auto language : {kestrel::InterfaceLanguage::Traditional,
                                kestrel::InterfaceLanguage::Simplified, kestrel::InterfaceLanguage::English})
        cbLanguage->addItem(kestrel::LanguageName(language), kestrel::LanguageCode(language));
    btnOpOk->setIcon(StandardIcon(this, QStyle::SP_DialogApplyButton));
    btnOpCancel->setIcon(StandardIcon(this, QStyle::SP_DialogCancelButton));
    // The CD options and loudness matching side by side, below the WAV options.
    GroupBoxCd = new TCdSettingsGroup(tabsOptions, kHintProperty);
    gbLoudness = new TLoudnessSettingsBox(tabsOptions);
    gbLoudness->setProperty(kHintProperty, tr("| 轉檔時調整音量, 讓歌曲一樣大聲而不削波."));
    auto *optionsRow = new QHBoxLayout;
    optionsRow->addWidget(GroupBoxCd);
    optionsRow->addWidget(gbLoudness, 0, Qt::AlignTop);
    optionsRow->addStretch();
    ui_->layOptionGroups->addLayout(optionsRow);
    // The groups made here come last in the focus chain; the keys go through them in the order
    // they are shown: the WAV options, the CD options, loudness, the language, then the buttons.
    QWidget *chain[] = {seConcurrent,
                        GroupBoxCd->cbCdFormat,
                        GroupBoxCd->seDiscGap,
                        GroupBoxCd->cbDiscCapacity,
                        GroupBoxCd->edBurnCommand,
                        gbLoudness->cbLoudness,
                        gbLoudness->seLoudnessTarget,
                        cbLanguage,
                        btnOpOk,
                        btnOpCancel};
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);

    connect(pc1, &QTabWidget::currentChanged, this, &TMainForm::pc1Change);
    connect(rbtnDefWavName1, &QRadioButton::clicked, this, &TMainForm::rbtnDefWavName1Click);
    connect(rbtnDefWavName2, &QRadioButton::clicked, this, &TMainForm::rbtnDefWavName2Click);
    connect(btnWavDirOk, &QToolButton::clicked, this, &TMainForm::btnWavDirOkClick);
    connect(btnOpOk, &QToolButton::clicked, this, &TMainForm::btnOpOkClick);
    connect(btnOpCancel, &QToolButton::clicked, this, &TMainForm::btnOpCancelClick);
    connect(Button7, &QPushButton::clicked, this, &TMainForm::Button7Click);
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

// ---------------------------------------------------------------------------------------------
// Status line and activation

QString TMainForm::HintOf(const QWidget *widget) {
    for (; widget; widget = widget->parentWidget()) {
        const QString hint = widget->property(kHintProperty).toString();
        if (!hint.isEmpty()) return LongHint(hint);
    }
    return QString();
}

void TMainForm::DisplayHint(const QString &longHint) {
    pnlMsg->setText(longHint.isEmpty() ? IdleStatusText() : longHint);
}

void TMainForm::ShowStatusSummary(const QString &text) {
    pnlMsg->setText(text);
    holdStatus_ = true;
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lsbSource->viewport() && SongListDragEvent(event)) return true;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this) return QMainWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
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
    if (shownOnce_) return;
    shownOnce_ = true;
    // The window opens on its first page. Later it turns back only when one of its own windows
    // closes (About, tag editor, playlist options), never on a mere activation: that also
    // follows every message box, the folder chooser, a file dialog and a return from another
    // program, and would throw away what the user just chose or typed on the settings page.
    FormActivate();
    // The columns start at their form widths; the song list takes the rest.
    Splitter2->setSizes({317, std::max(100, Splitter2->width() - 317 - Splitter2->handleWidth())});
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
    const QSignalBlocker quiet(pc1);
    pc1->setCurrentIndex(index);
    // Back on the songs, the list follows what the settings page may have changed.
    if (index == 0) lsbSource->ApplySettings();
}

// ---------------------------------------------------------------------------------------------
// File browser and song list

void TMainForm::DL1Change() {
    KestrelSettings().MPsourcePath = DL1->Directory();
    DriveComboBox1->ShowVolumeOf(DL1->Directory());
    flist->SetDirectory(DL1->Directory());
}

void TMainForm::flistChange() {
    rules::FileListChanged(controls_, flist->SelectedCount(), flist->count());
    ApplyControls();
}

void TMainForm::flistClick() {
    rules::FileListClicked(controls_);
    ApplyControls();
}

void TMainForm::btnFileAllSelectClick() {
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
    for (int i = 0; i < lsbSource->count(); ++i)
        if (lsbSource->item(i)->isSelected()) songs << lsbSource->Song(i);
    return songs;
}

SongListFacts TMainForm::SongFacts() const {
    return {lsbSource->count(), int(lsbSource->selectedItems().size()), lsbSource->currentRow()};
}

void TMainForm::AppendSongs(const QStringList &songs) {
    InsertSongs(-1, songs);
}

void TMainForm::InsertSongs(int row, const QStringList &songs, const QList<m3u::ExtInf> &hints) {
    if (row < 0 || row > lsbSource->count()) row = lsbSource->count();
    lsbSource->insertItems(row, songs, hints);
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
    if (!index.isValid()) return lsbSource->count();
    // The lower half of an entry drops after it.
    const QRect rect = lsbSource->visualRect(index);
    return viewportPos.y() > rect.center().y() ? index.row() + 1 : index.row();
}

// Files, folders and playlists dragged from a file manager onto the song list.
bool TMainForm::SongListDragEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!intake::CarriesLocalFiles(drag->mimeData())) return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!intake::CarriesLocalFiles(drop->mimeData())) return false;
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
    flist->clearSelection();
    rules::FilesNoneSelected(controls_);
    AppendSongs(songs);
}

void TMainForm::btnSrcDeleteClick() {
    const QScopedValueRollback selecting(selectingSongs_, true);
    for (int i = lsbSource->count() - 1; i >= 0; --i)
        if (lsbSource->item(i)->isSelected()) delete lsbSource->takeItem(i);
    rules::SongsDeleted(controls_, SongFacts());
    ApplyControls();
}

void TMainForm::btnSrcAllSelectClick() {
    const QScopedValueRollback selecting(selectingSongs_, true);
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
    if (from < 0 || to < 0 || to >= lsbSource->count()) return;
    const QString song = lsbSource->Song(from);
    lsbSource->SetSong(from, lsbSource->Song(to));
    lsbSource->SetSong(to, song);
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
    if (Runner->Converting() || Runner->CurrentSong() < 2 || !controls_.btnMpStop) return;
    Runner->StartSong(Runner->CurrentSong() - 1);
}

void TMainForm::PlayFrom(int row) {
    if (row < 0 || row >= lsbSource->count()) return;
    pnlStatus->show();
    pnlPbar->show();
    Runner->Run(SongList().mid(row), false);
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
    TfrmID3Main editor(this, !lsbSource->selectedItems().isEmpty() && focused >= 0 ? lsbSource->Song(focused)
                                                                                   : QString());
    editor.exec();
    // The editor may have written any song's tags.
    lsbSource->RereadAll();
    FormActivate();
}

// ---------------------------------------------------------------------------------------------
// Settings page

void TMainForm::pc1Change() {
    if (pc1->currentWidget() != tabsOptions) {
        pnlMsg->setText(QString());
        return;
    }
    const TKestrelSettings &settings = KestrelSettings();
    pnlMsg->setText(tr(" 請輸入相關設定並按 [確定]."));
    const SettingsPageChoices choices = SettingsPageChoicesOf(settings);
    using Naming = SettingsPageChoices::Naming;
    edWavDir->setText(choices.wavFolder);
    rbtnDefWavName1->setChecked(choices.naming == Naming::SongNames);
    rbtnDefWavName2->setChecked(choices.naming == Naming::Numbered);
    edDefFileName->setText(choices.prefix);
    edDefFileName->setEnabled(rbtnDefWavName2->isChecked());
    seConcurrent->setValue(choices.concurrent);
    cbLanguage->setCurrentIndex(std::max(0, cbLanguage->findData(choices.language)));
    GroupBoxCd->Load(settings);
    gbLoudness->Show(settings);
}

void TMainForm::rbtnDefWavName1Click() {
    edDefFileName->setEnabled(false);
}

void TMainForm::rbtnDefWavName2Click() {
    edDefFileName->setEnabled(true);
    edDefFileName->setFocus();
}

void TMainForm::btnWavDirOkClick() {
    const QString stored = KestrelSettings().WAVTargetPath;
    FolderDialog->SetDirectory(stored);
    if (FolderDialog->Execute() && FolderDialog->Directory() != stored)
        edWavDir->setText(FolderDialog->Directory());
}

void TMainForm::PathDialogSelect(const QString &path) {
    FolderDialog->SetStatusText(path);
    // Only a folder that can take a WAV file may be confirmed in the chooser.
    FolderDialog->EnableOK(!path.isEmpty() && FolderWritable(path));
}

void TMainForm::btnOpOkClick() {
    using Naming = SettingsPageChoices::Naming;
    SettingsPageChoices choices;
    choices.wavFolder = edWavDir->text();
    choices.naming = rbtnDefWavName1->isChecked()   ? Naming::SongNames
                     : rbtnDefWavName2->isChecked() ? Naming::Numbered
                                                    : Naming::Unchosen;
    choices.prefix = edDefFileName->text();
    choices.concurrent = seConcurrent->value();
    choices.language = cbLanguage->currentData().toString();
    const QString problem = SettingsPageProblem(choices);
    if (!problem.isEmpty()) {
        Beep();
        Beep();
        ShowMessageBox(this, problem);
        edWavDir->setFocus();
        return;
    }
    TKestrelSettings &settings = KestrelSettings();
    StoreSettingsPageChoices(choices, settings);
    edWavDir->setText(settings.WAVTargetPath);
    GroupBoxCd->Store(settings);
    gbLoudness->Store(settings);
    try {
        settings.WriteSettings(pos());
    } catch (const std::exception &error) {
        TApplication::ShowException(error);
        return;
    }
    ShowPage(0);
    DL1->setFocus();
}

QStringList TMainForm::WorkerArguments() const {
    return kestrel::WorkerArguments(LanguageCode(CurrentLanguage()), Engine->DLLPath());
}

void TMainForm::btnOpCancelClick() {
    ShowPage(0);
    DL1->setFocus();
}
