// SPDX-License-Identifier: MIT
// Tm3uTypeOption: the small dialog in which the user picks the line format of a saved playlist
// and whether it is written in the extended form.
#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

class Tm3uTypeOption : public QDialog {
    Q_OBJECT
public:
    // `lineFormat` (0..4) and `extended` are the main window's choices: shown at creation, set by
    // OK and by Esc, left alone when the dialog is closed by its close box.
    Tm3uTypeOption(int &lineFormat, bool &extended, QWidget *owner);

    static constexpr int kFormatCount = 5;

    QLabel *TipHeader;
    QFrame *MsgPanel;
    QRadioButton *RadioBtn1, *RadioBtn2, *RadioBtn3, *RadioBtn4, *RadioBtn5;
    QCheckBox *cbExtended;
    QPushButton *btnOk;

    void FormCreate();
    void btnOkClick();
    void RadioBtn1MouseUp();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRadioButton *Radio(int index) const;
    int &lineFormat_;
    bool &extended_;
};
