// SPDX-License-Identifier: MIT
// The dialog of "製作 CD 光碟": the folder the disc is written into and whether a single disc
// image (disc.wav with disc.cue) is written beside the track files.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TDiscDialog : public QDialog {
    Q_OBJECT
public:
    TDiscDialog(QWidget *parent, const QString &folder, int songs, const QString &settingsSummary);

    QString Folder() const;
    bool Image() const;

    QLabel *lblSummary;
    QLineEdit *edDiscFolder;
    QToolButton *btnDiscFolder;
    QCheckBox *cbDiscImage;

private:
    void ChooseFolder();
};
