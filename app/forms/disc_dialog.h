// SPDX-License-Identifier: MIT
// The dialog of "製作 CD 光碟": the folder the disc is written into, the disc's own title and
// performer for its CD-TEXT (proposed from the songs' tags), and whether a single disc image
// (disc.wav with disc.cue) is written beside the track files.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TDiscDialog : public QDialog {
    Q_OBJECT
public:
    TDiscDialog(QWidget *parent, const QString &folder, int songs, const QString &settingsSummary,
                const QString &discTitle = QString(), const QString &discPerformer = QString());

    QString Folder() const;
    QString DiscTitle() const;
    QString DiscPerformer() const;
    bool Image() const;

    QLabel *lblSummary;
    QLineEdit *edDiscFolder;
    QLineEdit *edDiscTitle;
    QLineEdit *edDiscPerformer;
    QToolButton *btnDiscFolder;
    QCheckBox *cbDiscImage;

private:
    void ChooseFolder();
};
