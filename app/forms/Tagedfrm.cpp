// SPDX-License-Identifier: MIT
#include "Tagedfrm.h"

#include "accessible_names.h"
#include "charset_preview.h"
#include "file_dialogs.h"
#include "fit_captions.h"

#include "mpeginfo/posix_file.h"
#include "ui_Tagedfrm.h"
#include "util/message_boxes.h"
#include "util/settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cerrno>

namespace kestrel {

namespace {

// The version 1 fields and the file facts on the left; the version 2 tag beside them.
constexpr int kClientWidth = 786; // with its frame, within an 800-pixel screen
// The height FormDblClick returns to: 218 pixels closed, 318 with the lower strip open.
constexpr int kClientHeight = 218;
constexpr int kLowerStripHeight = 100;
// The memo shows a scroll bar only from this many lines on; the ten fact lines need none.
constexpr int kMemoScrollLines = 12;
// In pixels: the ten fact lines take 140 of them.
constexpr int kMemoLineHeight = 14;
// Most songs of a folder that the code page detection reads.
constexpr int kDetectionFolderLimit = 500;

// Captions of the editor's message boxes, looked up when shown: the translation is installed
// after static initialisation.
QString CaptionQuestion() {
    return QCoreApplication::translate("kestrel::TfrmID3Main", "詢問");
}

QString CaptionWarning() {
    return QCoreApplication::translate("kestrel::TfrmID3Main", "警告");
}

// A focus change inside the window; not the window itself losing the focus to a message box.
bool LeftForAnotherControl(const QEvent *event) {
    // The cast holds only for focus events, so callers test for FocusOut first. Without the two
    // exceptions, the error box of a failed reload would take the focus from the name box and
    // start another reload, and opening the box's context menu would start one too.
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

bool AskYesNo(QWidget *parent, const QString &question) {
    return ShowMessageBox(parent, question, CaptionQuestion(), MsgIcon::Question, mbYes | mbNo, mbYes) ==
           mbYes;
}

} // namespace

// Nothing is read from InitialFile here: FormActivate loads it when the window is first shown, so
// that error boxes have a visible parent.
TfrmID3Main::TfrmID3Main(QWidget *owner, const QString &initialFile)
    : QDialog(owner), ui_(std::make_unique<Ui::frmID3Main>()) {
    FormCreate();
    InitialFile = initialFile;
}

TfrmID3Main::~TfrmID3Main() =
    default; // FormDestroy: the inspector and the settings handle go with the window

void TfrmID3Main::FormCreate() {
    ui_->setupUi(this);
    NameFieldsAfterLabels(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont face = font();
    face.setFamilies({QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Noto Sans CJK SC")});
    face.setPixelSize(12);
    setFont(face);
    // The form's fixed places, with room made where a translation's captions are longer.
    FitFixedCaptions(this);

    normalHeight_ = kClientHeight;
    setFixedSize(kClientWidth, normalHeight_);

    TKestrelSettings &program = KestrelSettings();
    if (program.SettingsFile.isEmpty()) program.FixLocation(); // opened on its own, without the main window
    settings_ = std::make_unique<TIniFile>(program.SettingsFile);
    QString charset;
    try {
        charset = EnsureID3Charset(*settings_);
    } catch (const EIniFileException &) {
        charset = ReadID3Charset(*settings_); // a settings file we cannot write still names it
    }
    if (!inspector_.SetTagCharset(charset.toLatin1()))
        charsetWarning_ = tr("無法使用 ID3 標籤的字元集 \"%1\"，改用 %2。")
                              .arg(charset, QString::fromLatin1(inspector_.Codec().Charset()));

    ui_->ebFileName->setText(QStringLiteral("*.mp3"));
    // The file name stands out in the palette's highlight, readable in light and dark palettes.
    QPalette fileNamePalette = ui_->ebFileName->palette();
    fileNamePalette.setColor(QPalette::Base, fileNamePalette.color(QPalette::Highlight));
    fileNamePalette.setColor(QPalette::Text, fileNamePalette.color(QPalette::HighlightedText));
    ui_->ebFileName->setPalette(fileNamePalette);

    ui_->cbGenre->addItems(GenreListEntries());
    ui_->cbGenre->setCurrentIndex(-1);
    // The version 2 boxes edit what 寫入 ID3v2 writes, in the version chosen here.
    ui_->cbV2Version->addItem(tr("ID3v2.3 (UTF-16)"), 3);
    ui_->cbV2Version->addItem(tr("ID3v2.4 (UTF-8)"), 4);

    QPalette memoPalette = ui_->Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    ui_->Memo1->setPalette(memoPalette);
    ui_->Memo1->viewport()->setCursor(Qt::ArrowCursor);
    ui_->Label10->setEnabled(false);

    // The frames only draw; a double click on them belongs to the window's background.
    ui_->Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_->Bevel2->setAttribute(Qt::WA_TransparentForMouseEvents);

    ui_->ebFileName->installEventFilter(this);
    ui_->ebMacro->installEventFilter(this);
    ui_->Memo1->viewport()->installEventFilter(this);
    connect(ui_->btnLoad, &QPushButton::clicked, this, &TfrmID3Main::ebFileNameDblClick);
    connect(ui_->btnReload, &QPushButton::clicked, this, &TfrmID3Main::btnReloadClick);
    connect(ui_->btnWrite, &QPushButton::clicked, this, &TfrmID3Main::btnWriteClick);
    connect(ui_->btnRemove, &QPushButton::clicked, this, &TfrmID3Main::btnRemoveClick);
    connect(ui_->btnClose, &QPushButton::clicked, this, &TfrmID3Main::btnCloseClick);
    connect(ui_->btnCopyFromV2, &QPushButton::clicked, this, &TfrmID3Main::btnCopyFromV2Click);
    connect(ui_->btnWriteV24, &QPushButton::clicked, this, &TfrmID3Main::btnWriteV24Click);
    connect(ui_->btnDetectCharset, &QPushButton::clicked, this, &TfrmID3Main::btnDetectCharsetClick);
    ChooseTagCharset = [this](const QStringList &files) {
        return TfrmCharsetPreview::ChooseCharset(this, files);
    };
}

// Show events also come when a hidden window returns; activated_ limits the centring and the first
// load to the first one. It is set before FormActivate because that can open message boxes, whose
// event loop may deliver further events.
void TfrmID3Main::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (activated_) return;
    activated_ = true;
    // Centres the client area on the free part of the screen. With 1920 by 1040 free pixels from
    // the origin, the centre is (959, 519), and taking off (393, 109) puts the window at (566,
    // 410).
    if (QScreen *shown = screen())
        move(shown->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormActivate();
}

void TfrmID3Main::FormActivate() {
    if (!charsetWarning_.isEmpty()) {
        ShowMessageBox(this, charsetWarning_, CaptionWarning(), MsgIcon::Warning, mbOK);
        charsetWarning_.clear();
    }
    if (!InitialFile.isEmpty()) {
        ui_->ebFileName->setText(InitialFile);
        btnReloadClick();
    } else {
        const QString folder = settings_->ReadString(QLatin1String(kSectionID3TagEditor),
                                                     QLatin1String(kKeyInitialDir), QString());
        ui_->ebFileName->setText(folder + QStringLiteral("*.mp?"));
    }
    if (ui_->ebTitle->isEnabled()) ui_->ebTitle->setFocus(Qt::OtherFocusReason);
}

void TfrmID3Main::ebFileNameDblClick() {
    if (inspector_.IsBusy()) return;
    ui_->ebFileName->deselect();
    const QString text = ui_->ebFileName->text();
    FileDialogRequest odOpenFile;
    odOpenFile.parent = this;
    odOpenFile.name = QStringLiteral("odOpenFile");
    odOpenFile.filter = QStringLiteral("MPEG Audio file (*.mp?)|*.mp?");
    odOpenFile.folder = FolderPart(text);
    odOpenFile.fileName = NamePart(text);
    const QString chosen = CurrentFileDialogs().Run(odOpenFile);
    // An empty answer means no file was chosen; the name box and the loaded tag then stay as they
    // are.
    if (!chosen.isEmpty()) {
        ui_->ebFileName->setText(chosen);
        btnReloadClick();
    }
    if (ui_->ebTitle->isEnabled()) ui_->ebTitle->setFocus(Qt::OtherFocusReason);
}

// Every load goes through here: the button, Enter, leaving the name box, and the refresh after a
// write, a removal or a new charset. It goes by the text in the name box and overwrites unsaved
// edits in the tag boxes.
void TfrmID3Main::btnReloadClick() {
    // Events handled during a long scan may ask for another load; the scan in progress wins.
    if (inspector_.IsBusy()) return;
    const QString text = ui_->ebFileName->text();
    // A pattern such as the one FormActivate puts in names no single file, so the window keeps
    // what it shows.
    if (IsFilePattern(text)) return;
    try {
        // If reading fails, the return below skips ShowFileInfo, and the boxes keep their earlier
        // contents.
        inspector_.SetFileName(text);
        inspector_.SetMacroDefinition(ui_->ebMacro->text());
    } catch (const InspectorIoError &error) {
        ShowMessageBox(this, QString::fromLocal8Bit(error.what()), QString(), MsgIcon::Error, mbOK);
        return;
    }
    ShowFileInfo();
}

void TfrmID3Main::ShowFileInfo() {
    ShowFacts();
    // Kept as the state before editing: btnWriteClick hands it to ApplyTagTexts together with the
    // texts then in the boxes.
    loaded_ = LoadedTagOf(inspector_);
    ui_->ebArtist->setText(loaded_.Texts.Artist);
    ui_->ebTitle->setText(loaded_.Texts.Title);
    ui_->ebAlbum->setText(loaded_.Texts.Album);
    ui_->ebYear->setText(loaded_.Texts.Year);
    // List positions and the tag's genre numbers are separate scales. GenreEntryFor converts here,
    // and GenreForEntry converts back in btnWriteClick.
    ui_->cbGenre->setCurrentIndex(GenreEntryFor(inspector_.Genre()));
    ui_->ebTrack->setText(QString::number(inspector_.Track()));
    ui_->ebComment->setText(loaded_.Texts.Comment);
    ui_->ebMacroResult->setText(inspector_.MacroResult());
    SetTagControlsEnabled(inspector_.IsValid());
}

// The memo and the version 2 tag: what a write of the version 2 tag changes.
void TfrmID3Main::ShowFacts() {
    const QStringList lines = FileInfoLines(inspector_, QLocale());
    ui_->Memo1->setPlainText(lines.join(u'\n'));
    // A fixed line height, so that the ten lines fit the memo with the CJK fonts' tall lines.
    QTextCursor cursor(ui_->Memo1->document());
    // mergeBlockFormat reaches only the selected blocks, hence the whole document. This cursor is
    // a separate one, so the user sees no selection. The format has to be set after each
    // setPlainText, which replaces the blocks.
    cursor.select(QTextCursor::Document);
    QTextBlockFormat lineFormat;
    lineFormat.setLineHeight(kMemoLineHeight, QTextBlockFormat::FixedHeight);
    cursor.mergeBlockFormat(lineFormat);
    ui_->Memo1->setVerticalScrollBarPolicy(lines.size() >= kMemoScrollLines ? Qt::ScrollBarAlwaysOn
                                                                            : Qt::ScrollBarAlwaysOff);
    ShowId3v2();
}

void TfrmID3Main::ShowId3v2() {
    const Id3v2Fields &v2 = inspector_.Id3v2();
    const Id3v2Texts &t = v2.Texts;
    ui_->ebV2Title->setText(t.Title);
    ui_->ebV2Artist->setText(t.Artist);
    ui_->ebV2Album->setText(t.Album);
    ui_->ebV2Year->setText(t.Year);
    ui_->ebV2Track->setText(t.Track != 0 ? QString::number(t.Track) : QString());
    ui_->ebV2Genre->setText(t.Genre);
    ui_->ebV2Comment->setText(t.Comment);
    ui_->lblV2Version->setText(v2.Present() ? tr("版本: ID3v2.%1").arg(v2.MajorVersion)
                                            : tr("沒有 ID3v2 標籤"));
    // A tag of version 2.3 (or older) stays 2.3 unless the user chooses otherwise: the players
    // that read it may know no other.
    ui_->cbV2Version->setCurrentIndex(
        ui_->cbV2Version->findData(v2.Present() && v2.MajorVersion <= 3 ? 3 : 4));
}

void TfrmID3Main::SetTagControlsEnabled(bool enabled) {
    // The name box and the load, reload and close buttons are left out on purpose: with an invalid
    // file the user must still be able to pick another or leave.
    QWidget *const controls[] = {
        ui_->ebArtist, ui_->ebTitle,   ui_->ebAlbum,  ui_->ebYear,        ui_->cbGenre,
        ui_->ebTrack,  ui_->ebComment, ui_->ebMacro,  ui_->ebMacroResult, ui_->Memo1,
        ui_->Label1,   ui_->Label2,    ui_->Label3,   ui_->Label4,        ui_->Label5,
        ui_->Label6,   ui_->Label7,    ui_->Label8,   ui_->Label9,        ui_->Label10,
        ui_->btnWrite, ui_->btnRemove, ui_->grpId3v2, ui_->btnWriteV24,   ui_->btnDetectCharset,
    };
    for (QWidget *control : controls)
        control->setEnabled(enabled);
    // Set apart from the loop because it also needs a version 2 tag to copy from.
    ui_->btnCopyFromV2->setEnabled(enabled && inspector_.Id3v2().Present());
}

Id3v2Texts TfrmID3Main::EditedV2Texts() const {
    Id3v2Texts texts;
    texts.Title = ui_->ebV2Title->text().trimmed();
    texts.Artist = ui_->ebV2Artist->text().trimmed();
    texts.Album = ui_->ebV2Album->text().trimmed();
    texts.Year = ui_->ebV2Year->text().trimmed();
    texts.Genre = ui_->ebV2Genre->text().trimmed();
    texts.Comment = ui_->ebV2Comment->text().trimmed();
    bool isNumber = false;
    const unsigned track = ui_->ebV2Track->text().trimmed().toUInt(&isNumber);
    texts.Track = isNumber ? track : 0;
    return texts;
}

TagTexts TfrmID3Main::EditedTexts() const {
    // The order must match the members of TagTexts. All five are strings, so a swapped pair would
    // compile and write texts into the wrong fields.
    return {ui_->ebTitle->text(), ui_->ebArtist->text(), ui_->ebAlbum->text(), ui_->ebYear->text(),
            ui_->ebComment->text()};
}

void TfrmID3Main::WarnRefused(const QString &refused) {
    ShowMessageBox(this,
                   tr("ID3 標籤的字元集 %1 無法表示這些字元: %2")
                       .arg(QString::fromLatin1(inspector_.Codec().Charset()), refused),
                   CaptionWarning(), MsgIcon::Warning, mbOK);
}

void TfrmID3Main::btnCopyFromV2Click() {
    if (inspector_.IsBusy() || !inspector_.Id3v2().Present()) return;
    // What the version 2 boxes show now, edits included.
    const CopiedTag copied = CopyFromId3v2(EditedV2Texts(), inspector_.Codec());
    if (!copied.Refused.isEmpty()) {
        WarnRefused(copied.Refused);
        return;
    }
    // Only the boxes change; the file is written by 寫入 as always.
    ui_->ebTitle->setText(copied.Texts.Title);
    ui_->ebArtist->setText(copied.Texts.Artist);
    ui_->ebAlbum->setText(copied.Texts.Album);
    ui_->ebYear->setText(copied.Texts.Year);
    ui_->ebComment->setText(copied.Texts.Comment);
    ui_->cbGenre->setCurrentIndex(copied.GenreEntry);
    ui_->ebTrack->setText(QString::number(copied.Track));
}

void TfrmID3Main::btnWriteV24Click() {
    if (inspector_.IsBusy()) return;
    // The version 2 boxes, as they are edited, in the version chosen beside them.
    const Id3v2Texts texts = EditedV2Texts();
    const int version = ui_->cbV2Version->currentData().toInt();
    if (!AskYesNo(this, tr("確定要將 ID3v2 的欄位寫入這個檔案的 ID3v2.%1 標籤嗎？").arg(version))) return;
    if (const int32_t code = inspector_.WriteId3v2(texts, version); code != 0)
        ReportFailure(tr("無法寫入這個檔案的 ID3v2.%1 標籤: %2\n%3").arg(version), code);
    // The version 1 tag on disk is unchanged, so its boxes keep what the user typed.
    ShowFacts();
    SetTagControlsEnabled(inspector_.IsValid());
}

void TfrmID3Main::btnDetectCharsetClick() {
    if (inspector_.IsBusy() || inspector_.FileName().isEmpty()) return;
    // The songs of the file's folder are judged together: one tag says too little.
    const QFileInfo current(inspector_.FileName());
    QStringList files;
    const QStringList names =
        QDir(current.absolutePath())
            .entryList({QStringLiteral("*.mp3"), QStringLiteral("*.MP3")}, QDir::Files, QDir::Name);
    for (const QString &name : names.mid(0, kDetectionFolderLimit))
        files << current.absolutePath() + u'/' + name;
    // The current file may lie beyond the limit or have another extension. As the 550th of 600
    // songs it is put in front of the first 500, making 501.
    if (!files.contains(current.absoluteFilePath())) files.prepend(current.absoluteFilePath());
    const QByteArray charset = ChooseTagCharset(files);
    // Settings are touched only after the inspector has accepted the charset, so a name it cannot
    // use is never stored.
    if (charset.isEmpty() || !inspector_.SetTagCharset(charset)) return;
    try {
        settings_->WriteString(QLatin1String(kSectionID3TagEditor), QLatin1String(kKeyCharset),
                               QString::fromLatin1(charset));
    } catch (const EIniFileException &error) {
        ShowMessageBox(this, error.Message(), QString(), MsgIcon::Error, mbOK);
    }
    // Reads the tag again so that the boxes show it decoded with the new charset, even if saving
    // the setting failed.
    btnReloadClick();
}

void TfrmID3Main::btnWriteClick() {
    if (inspector_.IsBusy()) return;
    if (const std::optional<QString> refused = ApplyTagTexts(inspector_, EditedTexts(), loaded_)) {
        WarnRefused(*refused);
        return;
    }
    inspector_.SetGenre(GenreForEntry(ui_->cbGenre->currentIndex()));
    inspector_.SetTrack(TrackFromText(ui_->ebTrack->text()));
    // A text longer than its field is cut by the write: said before, with what is kept.
    const QStringList cuts = Id3v1Cuts(EditedTexts(), loaded_, inspector_.Codec(), inspector_.Track() != 0);
    const QString question = tr("確定要寫入這個檔案的 ID3 標籤嗎？");
    if (!AskYesNo(this, cuts.isEmpty() ? question
                                       : tr("ID3v1 的欄位放不下這些文字, 寫入時會截短:\n%1\n"
                                            "完整的文字可以寫入右邊的 ID3v2 標籤。\n\n%2")
                                             .arg(cuts.join(u'\n'), question)))
        return;
    try {
        if (const int32_t code = inspector_.WriteTag(); code != 0)
            ReportFailure(tr("無法寫入這個檔案的 ID3 標籤: %1\n%2"), code);
    } catch (const InspectorIoError &error) {
        ShowMessageBox(this, QString::fromLocal8Bit(error.what()), QString(), MsgIcon::Error, mbOK);
    }
    btnReloadClick();
}

void TfrmID3Main::btnRemoveClick() {
    if (inspector_.IsBusy()) return;
    if (!AskYesNo(this, tr("確定要移除這個檔案的 ID3 標籤嗎？"))) return;
    try {
        if (const int32_t code = inspector_.RemoveTag(); code != 0)
            ReportFailure(tr("無法移除這個檔案的 ID3 標籤: %1\n%2"), code);
    } catch (const InspectorIoError &error) {
        ShowMessageBox(this, QString::fromLocal8Bit(error.what()), QString(), MsgIcon::Error, mbOK);
    }
    btnReloadClick();
}

void TfrmID3Main::ReportFailure(const QString &form, int32_t code) {
    // The system's reason goes with it, so that the user can act on it; -1 is a missing file.
    const QString text = form.arg(inspector_.FileName(), SystemErrorText(code == -1 ? ENOENT : code));
    ShowMessageBox(this, text, CaptionWarning(), MsgIcon::None, mbOK);
}

void TfrmID3Main::btnCloseClick() {
    close();
}

// The macro result follows the definition only when the box is left or a file is loaded, not at
// each keystroke.
void TfrmID3Main::ebMacroExit() {
    inspector_.SetMacroDefinition(ui_->ebMacro->text());
    ui_->ebMacroResult->setText(inspector_.MacroResult());
}

void TfrmID3Main::FormDblClick() {
    // Toggles between 218 and 318 pixels; at another height neither branch applies.
    if (height() == normalHeight_)
        setFixedSize(width(), normalHeight_ + kLowerStripHeight);
    else if (height() == normalHeight_ + kLowerStripHeight)
        setFixedSize(width(), normalHeight_);
}

// Stores the folder that FormActivate offers next time. A settings file that cannot be written is
// reported, but the window still closes.
void TfrmID3Main::FormClose() {
    try {
        settings_->WriteString(QLatin1String(kSectionID3TagEditor), QLatin1String(kKeyInitialDir),
                               FolderPart(ui_->ebFileName->text()));
    } catch (const EIniFileException &error) {
        ShowMessageBox(this, error.Message(), QString(), MsgIcon::Error, mbOK);
    }
}

// QDialog sends the close button, Escape and the title bar through here, which makes it the one
// place to save the folder. Escape does not pass closeEvent, so the busy check is needed here too.
void TfrmID3Main::done(int result) {
    if (inspector_.IsBusy()) return; // closing waits for the scan in progress
    FormClose();
    QDialog::done(result);
}

void TfrmID3Main::closeEvent(QCloseEvent *event) {
    if (inspector_.IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmID3Main::mouseDoubleClickEvent(QMouseEvent *event) {
    // Labels and other children that ignore a double click pass it up to the window, so the
    // position decides whether the background was really hit.
    if (childAt(event->position().toPoint()) == nullptr) FormDblClick();
    QDialog::mouseDoubleClickEvent(event);
}

bool TfrmID3Main::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui_->ebFileName) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            ebFileNameDblClick();
            // Consumed, so the line edit does not select a word as well.
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Enter is consumed too; otherwise the dialog would go on to press its default button.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                btnReloadClick();
                return true;
            }
            break;
        }
        case QEvent::FocusOut:
            // Not consumed: the line edit needs the event itself to finish losing the focus.
            if (LeftForAnotherControl(event)) btnReloadClick();
            break;
        default:
            break;
        }
    } else if (watched == ui_->ebMacro) {
        if (event->type() == QEvent::FocusOut && LeftForAnotherControl(event)) ebMacroExit();
    } else if (watched == ui_->Memo1->viewport()) {
        // A plain click hands the focus on to the close button. After a drag that selected text
        // the memo keeps it, so the selection can be copied.
        if (event->type() == QEvent::MouseButtonRelease && !ui_->Memo1->textCursor().hasSelection())
            ui_->btnClose->setFocus(Qt::MouseFocusReason);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kestrel
