// SPDX-License-Identifier: MIT
#include "disc_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Asks for the folder, the disc's title and performer, and whether an image is wanted too. The
// constructor builds the window in code, and the accessors read straight from the controls, so the
// caller must fetch the answers while the dialog exists. The folder's line edit is the one place
// its path is kept: ChooseFolder writes there and Folder reads it, whether it was typed or chosen.
// The dialog itself creates no folder and writes no file.
TDiscDialog::TDiscDialog(QWidget *parent, const QString &folder, int songs, const QString &settingsSummary,
                         const QString &discTitle, const QString &discPerformer)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TDiscDialog"));
    setWindowTitle(tr("製作 CD 光碟"));
    auto *layout = new QVBoxLayout(this);
    // tr replaces %n with the song count, which also selects the plural form in a translation; arg
    // then puts the settings summary in place of %1.
    lblSummary = new QLabel(tr("將歌曲清單的 %n 首歌曲依清單順序做成音樂 CD 的資料夾 "
                               "(每首一個 CD 格式的 WAV 檔與 cdrdao 用的 disc.toc)。\n%1",
                               nullptr, int(songs))
                                .arg(settingsSummary),
                            this);
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);
    auto *folderLabel = new QLabel(tr("存放光碟檔案的資料夾:"), this);
    layout->addWidget(folderLabel);
    auto *row = new QHBoxLayout;
    edDiscFolder = new QLineEdit(QDir::toNativeSeparators(folder), this);
    // The buddy link ties the label to the line edit, which has no accessible name set here,
    // unlike the two text fields below.
    folderLabel->setBuddy(edDiscFolder);
    edDiscFolder->setObjectName(QStringLiteral("edDiscFolder"));
    edDiscFolder->setMinimumWidth(360);
    btnDiscFolder = new QToolButton(this);
    btnDiscFolder->setObjectName(QStringLiteral("btnDiscFolder"));
    btnDiscFolder->setText(QStringLiteral("..."));
    btnDiscFolder->setAccessibleName(tr("選取存放光碟檔案的資料夾"));
    row->addWidget(edDiscFolder, 1);
    row->addWidget(btnDiscFolder);
    layout->addLayout(row);
    // The disc's own CD-TEXT; the tracks' titles and performers come from each song.
    auto *texts = new QFormLayout;
    edDiscTitle = new QLineEdit(discTitle, this);
    edDiscTitle->setObjectName(QStringLiteral("edDiscTitle"));
    edDiscTitle->setAccessibleName(tr("光碟標題"));
    texts->addRow(tr("光碟標題:"), edDiscTitle);
    edDiscPerformer = new QLineEdit(discPerformer, this);
    edDiscPerformer->setObjectName(QStringLiteral("edDiscPerformer"));
    edDiscPerformer->setAccessibleName(tr("光碟演出者"));
    texts->addRow(tr("光碟演出者:"), edDiscPerformer);
    layout->addLayout(texts);
    cbDiscImage = new QCheckBox(tr("另外寫一個光碟映像檔 (disc.wav 與 disc.cue)"), this);
    cbDiscImage->setObjectName(QStringLiteral("cbDiscImage"));
    layout->addWidget(cbDiscImage);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("製作"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnDiscFolder, &QToolButton::clicked, this, &TDiscDialog::ChooseFolder);
    // textChanged also fires when ChooseFolder sets the text, so the button follows both ways of
    // entering a folder. Text made only of spaces disables it.
    connect(edDiscFolder, &QLineEdit::textChanged, this, [this, buttons](const QString &text) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!text.trimmed().isEmpty());
    });
}

QString TDiscDialog::Folder() const {
    // Spaces go first, then separators become "/", then the path is simplified: "
    // /music//cd/../disc " gives "/music/disc". Empty text stays empty, which ChooseFolder relies
    // on.
    return QDir::cleanPath(QDir::fromNativeSeparators(edDiscFolder->text().trimmed()));
}

QString TDiscDialog::DiscTitle() const {
    return edDiscTitle->text().trimmed();
}

QString TDiscDialog::DiscPerformer() const {
    return edDiscPerformer->text().trimmed();
}

bool TDiscDialog::Image() const {
    return cbDiscImage->isChecked();
}

void TDiscDialog::ChooseFolder() {
    // The proposed folder does not exist yet: the chooser opens on the folder it would be made in.
    QString start = Folder();
    // Climbs until a directory is found: if only /music exists, /music/new/disc leads to
    // /music/new and then to /music. A path that is its own parent, such as "/", would repeat
    // forever, so in that case start becomes empty and the loop ends.
    while (!start.isEmpty() && !QFileInfo(start).isDir())
        start = QFileInfo(start).path() == start ? QString() : QFileInfo(start).path();
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("選取存放光碟檔案的資料夾"), start);
    // A cancelled chooser returns an empty string, and the folder entered before is kept.
    if (!chosen.isEmpty()) edDiscFolder->setText(QDir::toNativeSeparators(chosen));
}
