// SPDX-License-Identifier: MIT
// TfrmID3Main: the window in which the user looks at the MPEG facts of one file and reads,
// edits, writes or removes its ID3 version 1 tag. Below the visible area it hides a strip with
// the track number and the macro definition and its expansion; a double click on the window's
// background shows it.
#pragma once

#include "mpeginfo/mpeg_audio.h"
#include "mpeginfo/tag_editor_text.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class TIniFile;

namespace Ui {
class frmID3Main;
}

namespace kestrel {

class TfrmID3Main : public QDialog {
    Q_OBJECT
public:
    // The file to show when the window opens; empty: the last folder used with "*.mp?".
    explicit TfrmID3Main(QWidget *owner = nullptr, const QString &initialFile = QString());
    ~TfrmID3Main() override;

    QString InitialFile;

    // Shows the detection preview for some files and returns the chosen code page (empty when
    // cancelled). By default the preview window; tests answer it themselves.
    std::function<QByteArray(const QStringList &files)> ChooseTagCharset;

    TMPEGAudio &Inspector() { return inspector_; }
    int NormalHeight() const { return normalHeight_; }

    // Handlers, named as the events they serve.
    void FormActivate();
    void ebFileNameDblClick();
    void btnReloadClick();
    void btnWriteClick();
    void btnRemoveClick();
    void btnCloseClick();
    void btnCopyFromV2Click();
    void btnWriteV24Click();
    void btnDetectCharsetClick();
    void ebMacroExit();
    void FormDblClick();
    void FormClose();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void done(int result) override;

private:
    void FormCreate();
    void SetTagControlsEnabled(bool enabled);
    void ShowFileInfo();
    void ShowFacts();
    void ShowId3v2();
    TagTexts EditedTexts() const;
    Id3v2Texts EditedV2Texts() const;
    void WarnRefused(const QString &refused);
    // `form` names the file as %1 and the system's reason as %2.
    void ReportFailure(const QString &form, int32_t code);

    std::unique_ptr<Ui::frmID3Main> ui_;
    std::unique_ptr<TIniFile> settings_;
    TMPEGAudio inspector_;
    LoadedTag loaded_;
    int normalHeight_ = 0;
    bool activated_ = false;
    bool closing_ = false;
    QString charsetWarning_;
};

} // namespace kestrel
