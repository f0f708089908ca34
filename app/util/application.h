// SPDX-License-Identifier: MIT
// TApplication: Kestrel's application object. Errors that reach the event loop are shown in
// the standard error box (caption: the application title) instead of ending the program.
#ifndef KESTREL_UTIL_APPLICATION_H
#define KESTREL_UTIL_APPLICATION_H

#include <QApplication>
#include <exception>

class TApplication : public QApplication {
    Q_OBJECT
public:
    // Installs the widget message boxes; their caption is the title "Tunewright".
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // The standard error box for an error: its message, the application title, an error icon.
    static void ShowException(const std::exception &error);
    static void ShowException(const QString &message);
};

#endif
