// SPDX-License-Identifier: MIT
// The program's standard exception class: a failure that carries a message for the user.
// The application's error box shows its message; handlers that "show errors of the standard
// class and drop the others" test for this type.
#ifndef KESTREL_UTIL_EXCEPTION_H
#define KESTREL_UTIL_EXCEPTION_H

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

#endif
