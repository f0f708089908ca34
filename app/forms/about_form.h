// SPDX-License-Identifier: MIT
// TAboutForm: the help window with the program's read-me text. Its layout is about_form.ui.
#pragma once

#include <QDialog>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace Ui {
class AboutForm;
}

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *owner);
    ~TAboutForm() override;

    // The controls of the form that callers and tests reach by name.
    QTabWidget *PageControl1;
    QPlainTextEdit *Memo1;
    QPushButton *btnOk;

    static QString ReadMeText();

private:
    std::unique_ptr<Ui::AboutForm> ui_;
};
