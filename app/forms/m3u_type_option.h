// SPDX-License-Identifier: MIT
// Tm3uTypeOption: the small dialog in which the user picks the line format of a saved playlist
// and whether it is written in the extended form. Its layout is m3u_type_option.ui.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Ui {
class m3uTypeOption;
}

class Tm3uTypeOption : public QDialog {
    Q_OBJECT
public:
    // `lineFormat` (0..4) and `extended` are the main window's choices: shown at creation, set by
    // OK and by Esc, left alone when the dialog is closed by its close box.
    Tm3uTypeOption(int &lineFormat, bool &extended, QWidget *owner);
    ~Tm3uTypeOption() override;

    static constexpr int kFormatCount = 5;

    // The controls of the form that callers and tests reach by name.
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
    std::unique_ptr<Ui::m3uTypeOption> ui_;
};
