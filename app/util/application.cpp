// SPDX-License-Identifier: MIT
#include "util/application.h"

#include "util/exception.h"
#include "util/message_boxes.h"
#include "util/widget_message_boxes.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("kestrel"));
    // The title goes into message boxes only: as a display name Qt would append it to the
    // caption of every window.
    InstallMessageBoxes(&TheWidgetMessageBoxes());
}

TApplication::~TApplication() {
    if (&CurrentMessageBoxes() == &TheWidgetMessageBoxes()) InstallMessageBoxes(nullptr);
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    // An error raised by a handler ends that handler only; the program goes on, as users of
    // the class library's programs were used to.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowException(error);
    } catch (...) {
        ShowException(QStringLiteral("Unknown Error!"));
    }
    return false;
}

void TApplication::ShowException(const std::exception &error) {
    if (const auto *exception = dynamic_cast<const Exception *>(&error))
        ShowException(exception->Message());
    else
        ShowException(QString::fromLocal8Bit(error.what()));
}

void TApplication::ShowException(const QString &message) {
    // The class library's error box ends a message with a full stop unless it ends with a
    // punctuation mark of its own.
    QString text = message;
    if (!text.isEmpty() && text.back().unicode() < 0x80 && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    ShowMessageBox(activeWindow(), text, QString::fromUtf8(kApplicationTitle), MsgIcon::Error, mbOK);
}
