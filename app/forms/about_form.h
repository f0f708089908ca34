// SPDX-License-Identifier: MIT
// TAboutForm: the help window with the program's read-me text.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *owner);

    QTabWidget *PageControl1;
    QPlainTextEdit *Memo1;
    QPushButton *btnOk;

    static QString ReadMeText();
};
