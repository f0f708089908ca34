// SPDX-License-Identifier: MIT
// The seam through which Kestrel shows message boxes and beeps. The program installs the
// widget implementation (WidgetMessageBoxes, kestrel_util_widgets); tests install
// ScriptedMessageBoxes to read what would be shown and to answer it.
#ifndef KESTREL_UTIL_MESSAGE_BOXES_H
#define KESTREL_UTIL_MESSAGE_BOXES_H

#include <QList>
#include <QString>

class QWidget;

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons, combinable; Show returns the one chosen.
enum MsgButton : int {
    mbNone = 0,
    mbOK = 0x01,
    mbCancel = 0x02,
    mbYes = 0x04,
    mbNo = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};

// The application title, the caption of the program's message boxes.
inline constexpr char kApplicationTitle[] = "Tunewright";

struct MessageBoxRequest {
    QWidget *parent = nullptr;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    int buttons = mbOK;
    int defaultButton = mbNone; // mbNone: the first of `buttons`
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally and returns the chosen button (the escape answer when closed).
    virtual int Show(const MessageBoxRequest &request) = 0;
    // The system's default beep.
    virtual void Beep() = 0;
};

// The installed implementation. Without one, boxes go to standard error and answer with
// their default button.
MessageBoxes &CurrentMessageBoxes();
// Installs `boxes` (not owned; nullptr for the fallback) and returns the previous one.
MessageBoxes *InstallMessageBoxes(MessageBoxes *boxes);

// Shorthands through the installed implementation. An empty caption means kApplicationTitle.
int ShowMessageBox(QWidget *parent, const QString &text, const QString &caption = QString(),
                   MsgIcon icon = MsgIcon::None, int buttons = mbOK, int defaultButton = mbNone);
void Beep();

// For tests: records every box and beep, answers from a queue (then with `DefaultAnswer`,
// or the box's default button when that is mbNone).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    QList<MessageBoxRequest> Shown;
    QList<int> Answers;
    int DefaultAnswer = mbNone;
    int Beeps = 0;

    int Show(const MessageBoxRequest &request) override;
    void Beep() override { ++Beeps; }
};

// Installs an implementation for the lifetime of the object and restores the previous one.
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(MessageBoxes *boxes) : previous_(InstallMessageBoxes(boxes)) {}
    ~ScopedMessageBoxes() { InstallMessageBoxes(previous_); }
    ScopedMessageBoxes(const ScopedMessageBoxes &) = delete;
    ScopedMessageBoxes &operator=(const ScopedMessageBoxes &) = delete;

private:
    MessageBoxes *previous_;
};

// The default button of a request: its own, or the first button it offers.
int DefaultButtonOf(const MessageBoxRequest &request);

#endif
