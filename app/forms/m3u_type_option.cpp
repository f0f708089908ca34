// SPDX-License-Identifier: MIT
#include "m3u_type_option.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

Tm3uTypeOption::Tm3uTypeOption(int &lineFormat, bool &extended, QWidget *owner)
    : QDialog(owner), lineFormat_(lineFormat), extended_(extended) {
    setObjectName(QStringLiteral("m3uTypeOption"));
    setWindowTitle(QStringLiteral("清單存檔選項"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(280, 230);

    TipHeader = new QLabel(QStringLiteral("請選擇清單檔每一行的存入格式:"), this);
    MsgPanel = new QFrame(this);
    MsgPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MsgPanel->setLineWidth(2);
    MsgPanel->setAutoFillBackground(true);
    RadioBtn1 = new QRadioButton(QStringLiteral("不含路徑, 只要檔名"), MsgPanel);
    RadioBtn2 = new QRadioButton(QStringLiteral("只含一層路徑 + 檔名"), MsgPanel);
    RadioBtn3 = new QRadioButton(QStringLiteral("含路徑 + 檔名, 但不含磁碟代碼"), MsgPanel);
    RadioBtn4 = new QRadioButton(QStringLiteral("含完整路徑及檔名"), MsgPanel);
    RadioBtn5 = new QRadioButton(QStringLiteral("相對於清單檔的資料匣 (可含 ../)"), MsgPanel);
    auto *radios = new QVBoxLayout(MsgPanel);
    for (int i = 0; i < kFormatCount; ++i) {
        Radio(i)->setObjectName(QStringLiteral("RadioBtn%1").arg(i + 1));
        Radio(i)->setCursor(Qt::PointingHandCursor);
        Radio(i)->installEventFilter(this);
        radios->addWidget(Radio(i));
    }
    cbExtended = new QCheckBox(QStringLiteral("延伸格式 (加上歌曲長度及歌名)"), this);
    cbExtended->setObjectName(QStringLiteral("cbExtended"));
    cbExtended->setCursor(Qt::PointingHandCursor);

    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("確定(&Y)"),
                            this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &Tm3uTypeOption::btnOkClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TipHeader);
    layout->addWidget(MsgPanel);
    layout->addWidget(cbExtended);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The button comes first in the focus order.
    setTabOrder(btnOk, RadioBtn1);
    FormCreate();
    btnOk->setFocus();
}

QRadioButton *Tm3uTypeOption::Radio(int index) const {
    QRadioButton *const radios[] = {RadioBtn1, RadioBtn2, RadioBtn3, RadioBtn4, RadioBtn5};
    return radios[index];
}

void Tm3uTypeOption::FormCreate() {
    Radio(std::clamp(lineFormat_, 0, kFormatCount - 1))->setChecked(true);
    cbExtended->setChecked(extended_);
    // The dialog shows in the button-face colour with black text.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);
    MsgPanel->setPalette(colours);
}

void Tm3uTypeOption::btnOkClick() {
    for (int i = 0; i < kFormatCount; ++i)
        if (Radio(i)->isChecked()) lineFormat_ = i;
    extended_ = cbExtended->isChecked();
    done(QDialog::Rejected); // the caller does not look at the result
}

void Tm3uTypeOption::RadioBtn1MouseUp() {
    btnOk->setFocus();
}

void Tm3uTypeOption::keyPressEvent(QKeyEvent *event) {
    // Esc answers as the button does: the button is also the dialog's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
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
    return QDialog::eventFilter(watched, event);
}
