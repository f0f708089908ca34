// SPDX-License-Identifier: MIT
// TMainForm: Kestrel's main window with its tool bar, the song-selection page (file browser and
// song list), the settings page and the status line. The form wires its controls to the song
// list's logic, where the decisions and texts live: the rules for enabling controls in
// control_rules, the song runner in song_runner, the playlist formats in m3u_playlist, the
// settings page's fields in settings_page_choices, what a run's end says in run_notices. Its
// handlers are in main_form.cpp; the controls, menus and connections in main_form_controls.cpp,
// the settings page in main_form_settings_page.cpp, the disc folder in main_form_disc.cpp.
#pragma once

#include "file_browser.h"
#include "songlist/control_rules.h"
#include "songlist/m3u_playlist.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class TCdSettingsGroup;
class TPathDialog;
class TPlayerBar;
class TSongListView;
class TSongTotalLabel;
class TQuiver2;

namespace Ui {
class MainForm;
}

namespace kestrel {
class DiscMaker;
class SongRunner;
} // namespace kestrel

struct TMainFormOptions {
    // The folder to load the engine library from; empty means the program's own folder, then the
    // installed library folder.
    QString EngineFolder;
};

class TLoudnessSettingsBox;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Creates the window as FormCreate does: splitters, hint handler, runner state, folder
    // chooser, engine, settings, source folder.
    explicit TMainForm(const TMainFormOptions &options = {});
    // FormDestroy: unloads the engine, frees the folder chooser and writes the settings.
    ~TMainForm() override;

    // Tool bar.
    QFrame *pnlToolBar;
    QToolButton *btnOpenM3u, *btnSaveM3u, *btnToWav, *btnID3Editor, *btnHelp, *btnExit;
    QMenu *PopMnuToWav;
    QAction *popAllGo, *popSelGo, *N1, *popStopGo;

    // Central panel, its pop-up menu (shortcuts only) and the hidden play strip.
    QFrame *pnlMain;
    QMenu *PopupMenu1;
    QAction *popMpPlay, *popMpStop, *popMpNext, *N2, *popExit;
    QAction *popDetectCharset; // the song list's own pop-up menu
    // More of the song list's pop-up menu: play from the song clicked, remove, move, the tag
    // editor (with popSelGo and popMakeDisc); the Delete key removes as the trash button does.
    QAction *popPlayFromHere, *popSrcDelete, *popMoveUp, *popMoveDown, *popID3Editor;
    QTabWidget *pc1;
    QWidget *tabsMP, *tabsOptions;
    QFrame *pnlPlay;
    QToolButton *btnMpPlay, *btnMpStop;

    // Song-selection page.
    QSplitter *Splitter1, *Splitter2;
    QFrame *pnlDir, *pnlDL1, *pnlFileList, *pnlSelect, *pnlSource, *pnlSrcSelect;
    kestrel::TDriveComboBox *DriveComboBox1;
    kestrel::TDirectoryListBox *DL1;
    QComboBox *FilterComboBox1;
    kestrel::TFileListBox *flist;
    QToolButton *btnFileToSrc, *btnSrcDelete, *btnFileAllSelect, *btnFileNoSelect;
    QPushButton *Button6;
    QToolButton *btnSrcAllSelect, *btnSrcNoSelect, *btnSrcRandom, *btnMoveUp, *btnMoveDown;
    TSongListView *lsbSource;
    TSongTotalLabel *lblTotal; // the list's play time against the disc's capacity
    // "製作 CD 光碟": the song list made into an audio CD's folder (also in the list's pop-up menu).
    QToolButton *btnMakeDisc;
    QAction *popMakeDisc;
    // Below the song list: what plays, with its controls.
    TPlayerBar *PlayerBar;

    // Settings page.
    QGroupBox *GroupBox1;
    QLabel *Label1, *Label2;
    QLineEdit *edWavDir, *edDefFileName;
    QToolButton *btnWavDirOk;
    QRadioButton *rbtnDefWavName1, *rbtnDefWavName2;
    QLabel *Label3;                   // "同時轉檔數:"
    QSpinBox *seConcurrent;           // songs a batch converts at once
    QComboBox *cbLanguage;            // "介面語言": the locale's, or one chosen
    TCdSettingsGroup *GroupBoxCd;     // CD format, the disc folder's gap and capacity, the burner
    TLoudnessSettingsBox *gbLoudness; // 音量一致 and its target
    QFrame *Panel1;
    QToolButton *btnOpOk, *btnOpCancel;
    QPushButton *Button7;

    // Status bar: its own text is the status line; the two panels show while songs run.
    QLabel *pnlMsg;
    QLabel *pnlStatus;
    QFrame *pnlPbar;
    QProgressBar *Pbar;

    TQuiver2 *Engine = nullptr;
    TPathDialog *FolderDialog = nullptr;
    kestrel::SongRunner *Runner = nullptr;
    kestrel::DiscMaker *DiscMaker = nullptr;
    // The batch's worker program (kestrel-worker beside the program, else the installed one); empty
    // converts every batch in this process, song after song.
    QString ConvertWorkerProgram;
    // The workers' arguments: the engine's folder and the interface language.
    QStringList WorkerArguments() const;

    // Handlers, named after the controls they serve. FormActivate runs at start and when one of
    // the window's own secondary windows closes.
    void FormActivate();
    void DisplayHint(const QString &longHint);
    void DL1Change();
    void flistChange();
    void flistClick();
    void btnFileToSrcClick();
    void btnFileAllSelectClick();
    void btnFileNoSelectClick();
    void btnSrcDeleteClick();
    void btnSrcAllSelectClick();
    void btnSrcNoSelectClick();
    void btnSrcRandomClick();
    void lsbSourceClick();
    void btnMoveUpClick(QObject *sender);
    void btnHelpClick();
    void btnExitClick();
    void Button6Click();
    void Button7Click();
    void Splitter1MouseUp();
    void Splitter2MouseUp();
    void TabSheet2Enter() {}

    void btnMpPlayClick();
    void btnMpStopClick();
    void popMpNextClick();
    // The player bar's previous: the song before the current one, while one plays.
    void PlayPrevious();
    // Double click in the song list: plays the list from that song.
    void PlayFrom(int row);
    void popAllGoClick();
    void popSelGoClick();
    void popStopGoClick();
    void popDetectCharsetClick();
    void btnMakeDiscClick();

    void btnOpenM3uClick();
    // Adds a playlist's songs before song-list row `row` (-1: at the end).
    void LoadM3uFile(const QString &fileName, int row = -1);
    void btnSaveM3uClick();

    void btnID3EditorClick();
    void OpenTagEditor();

    void pc1Change();
    void rbtnDefWavName1Click();
    void rbtnDefWavName2Click();
    void btnWavDirOkClick();
    void btnOpOkClick();
    void btnOpCancelClick();
    void PathDialogSelect(const QString &path);

    // Shows a text in the status line that the hints of the controls under the mouse leave alone
    // until the user clicks or presses a key in the window.
    void ShowStatusSummary(const QString &text);
    // Appends songs to the song list and enables what a filled list enables (adding files and
    // opening a playlist end with it).
    void AppendSongs(const QStringList &songs);
    // `hints`: what a playlist said of each song (#EXTINF), shown until the song is read.
    void InsertSongs(int row, const QStringList &songs, const QList<kestrel::m3u::ExtInf> &hints = {});
    // Adds what dropped or given paths name (MPEG audio files, folders searched through,
    // playlists) before song-list row `row` (-1: at the end).
    void AddPaths(const QStringList &paths, int row = -1);
    // The song-list row before which a drop at `viewportPos` (of the list's viewport) inserts.
    int DropRow(const QPoint &viewportPos) const;
    // The song list's entries, and those selected, in list order.
    QStringList SongList() const;
    QStringList SelectedSongs() const;
    kestrel::SongListFacts SongFacts() const;
    const kestrel::ControlStates &Controls() const { return controls_; }
    // Turns to a page the way the program does (without the page-change handler).
    void ShowPage(int index);
    // The controls' hints, a dynamic property set in main_form.ui: a bar and the status text.
    static constexpr char kHintProperty[] = "kestrelHint";
    // The long hint of a widget, or of the nearest widget containing it that has one.
    static QString HintOf(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Activated, the window looks again at the songs' files.
    void changeEvent(QEvent *event) override;

private:
    bool SongListDragEvent(QEvent *event);
    // The form (main_form.ui) holds the layout; these add what a form cannot hold (icons, fonts,
    // splitter sizes, item data) and the connections.
    void TakeControls();
    void SetUpToolBar();
    void SetUpSongPage();
    void SetUpPlayerBar();
    void GiveToolTips();
    void DescribeByHints();
    void ConnectRunner();
    void SetUpSettingsPage();
    void BuildMenus();
    void ApplyControls();
    void RunnerSongStarted(const QString &caption, bool converting);
    void RunnerFinished(bool converting);
    void ReturnToIdle();
    void StartConversion(const QStringList &songs);
    void DiscFinished();
    QString EngineFolder(const TMainFormOptions &options) const;

    std::unique_ptr<Ui::MainForm> ui_;
    kestrel::ControlStates controls_;
    bool shownOnce_ = false;
    bool holdStatus_ = false;     // the status line holds a summary (ShowStatusSummary)
    bool selectingSongs_ = false; // a command changes the song list's selection itself
};
