// SPDX-License-Identifier: MIT
// Qt's own texts in the program's language.
#pragma once

class QCoreApplication;

namespace kestrel {

// Installs Qt's Traditional Chinese translations (qtbase_zh_TW from Qt's translations folder)
// into the application, so that the file dialogs and the buttons of message boxes speak the
// program's language whatever the user's locale. False when they are not installed; Qt's
// dialogs then stay in English.
bool InstallQtTranslations(QCoreApplication &application);

} // namespace kestrel
