// SPDX-License-Identifier: MIT
#include "m3u_type_option.h"

#include "ui_m3u_type_option.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStyle>

// Both choices are kept as references and written straight into the caller's variables by
// btnOkClick, so they must outlive the dialog.
Tm3uTypeOption::Tm3uTypeOption(int &lineFormat, bool &extended, QWidget *owner)
    : QDialog(owner), lineFormat_(lineFormat), extended_(extended),
      ui_(std::make_unique<Ui::m3uTypeOption>()) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui_->setupUi(this);
    TipHeader = ui_->TipHeader;
    MsgPanel = ui_->MsgPanel;
    RadioBtn1 = ui_->RadioBtn1;
    RadioBtn2 = ui_->RadioBtn2;
    RadioBtn3 = ui_->RadioBtn3;
    RadioBtn4 = ui_->RadioBtn4;
    RadioBtn5 = ui_->RadioBtn5;
    cbExtended = ui_->cbExtended;
    btnOk = ui_->btnOk;

    for (int i = 0; i < kFormatCount; ++i)
        Radio(i)->installEventFilter(this);
    btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    connect(btnOk, &QPushButton::clicked, this, &Tm3uTypeOption::btnOkClick);
    // Needs the control pointers taken from ui_ above.
    FormCreate();
    btnOk->setFocus();
}

Tm3uTypeOption::~Tm3uTypeOption() = default;

// The position in the array is the format's number. The index is not checked, so callers keep it
// within 0 to kFormatCount - 1.
QRadioButton *Tm3uTypeOption::Radio(int index) const {
    QRadioButton *const radios[] = {RadioBtn1, RadioBtn2, RadioBtn3, RadioBtn4, RadioBtn5};
    return radios[index];
}

void Tm3uTypeOption::FormCreate() {
    Radio(std::clamp(lineFormat_, 0, kFormatCount - 1))->setChecked(true);
    cbExtended->setChecked(extended_);
    // The dialog shows in the button-face colour with the button text's colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ButtonText));
    setPalette(colours);
    MsgPanel->setPalette(colours);
}

void Tm3uTypeOption::btnOkClick() {
    // If no button is checked, lineFormat_ keeps its value.
    for (int i = 0; i < kFormatCount; ++i)
        if (Radio(i)->isChecked()) lineFormat_ = i;
    extended_ = cbExtended->isChecked();
    done(QDialog::Rejected); // the caller does not look at the result
}

// Moves the focus to the OK button after a choice, so that the next key press can confirm it.
void Tm3uTypeOption::RadioBtn1MouseUp() {
    btnOk->setFocus();
}

void Tm3uTypeOption::keyPressEvent(QKeyEvent *event) {
    // Esc answers as the button does: the button is also the dialog's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // QDialog's own answer to Esc would close the dialog without storing the choices.
        btnOkClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool Tm3uTypeOption::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease && qobject_cast<QRadioButton *>(watched)) {
        // Let the radio button take the click first, then hand the focus on.
        QMetaObject::invokeMethod(this, &Tm3uTypeOption::RadioBtn1MouseUp, Qt::QueuedConnection);
    }
    // The event is passed on, not consumed; without it the radio button would miss its click.
    return QDialog::eventFilter(watched, event);
}
