// SPDX-License-Identifier: MIT
// What the component's tests share: an application object that keeps errors raised in timer
// ticks (the program shows them in its error box), and a check that an operation raises the
// expected TMPEGError.
#ifndef KESTREL_TESTS_BINDING_COMPONENT_TEST_SUPPORT_H
#define KESTREL_TESTS_BINDING_COMPONENT_TEST_SUPPORT_H

#include "binding/quiver2_component.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>

class ErrorKeepingApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    QStringList Errors;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const Exception &error) {
            Errors << error.Message();
        }
        return false;
    }
};

inline ErrorKeepingApplication &App() {
    return *static_cast<ErrorKeepingApplication *>(QCoreApplication::instance());
}

// Runs `operation` and checks that it raises TMPEGError with `message` and `code`.
#define EXPECT_MPEG_ERROR(operation, message, code)                                                          \
    do {                                                                                                     \
        bool raised_ = false;                                                                                \
        try {                                                                                                \
            operation;                                                                                       \
        } catch (const TMPEGError &error_) {                                                                 \
            raised_ = true;                                                                                  \
            QCOMPARE(error_.Message(), QString(message));                                                    \
            QCOMPARE(int(error_.Code()), int(code));                                                         \
        }                                                                                                    \
        QVERIFY2(raised_, "no TMPEGError from " #operation);                                                 \
    } while (false)

#endif
