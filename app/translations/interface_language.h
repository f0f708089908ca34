// SPDX-License-Identifier: MIT
// The language of Kestrel's interface: Traditional Chinese (the texts written in the code and
// forms), Simplified Chinese or English. It follows the locale unless the settings page's
// "介面語言" names one; it is chosen once at start, with Qt's own texts in the same language.
#ifndef KESTREL_TRANSLATIONS_INTERFACE_LANGUAGE_H
#define KESTREL_TRANSLATIONS_INTERFACE_LANGUAGE_H

#include <QString>

#include <optional>

class QCoreApplication;

namespace kestrel {

enum class InterfaceLanguage { Traditional, Simplified, English };

// The locale that names the language of messages: LC_ALL, else LC_MESSAGES, else LANG; "C" when
// none is set.
QString MessagesLocaleName();

// zh_TW, zh_HK, zh_MO and the C locale: Traditional; zh_CN and zh_SG: Simplified; any other
// locale: English. The name may carry an encoding and a modifier ("zh_TW.UTF-8@euro").
InterfaceLanguage LanguageOfLocale(const QString &localeName);

// The settings file's value of a language ("zh_TW", "zh_CN", "en") and back; anything else, an
// empty value among it, means none is chosen.
QString LanguageCode(InterfaceLanguage language);
std::optional<InterfaceLanguage> LanguageOfCode(const QString &code);

// The language's name in itself ("繁體中文", "简体中文", "English"), for choosing it.
QString LanguageName(InterfaceLanguage language);

// The chosen language, else the locale's.
InterfaceLanguage ChosenLanguage(const std::optional<InterfaceLanguage> &setting, const QString &localeName);

// Installs Kestrel's translation and Qt's own (qtbase_*) for the language into the application,
// and makes it the one CurrentLanguage() reports. Qt's are optional: false when Kestrel's own
// could not be loaded.
bool InstallTranslations(QCoreApplication &application, InterfaceLanguage language);

// The language installed last; Traditional before any.
InterfaceLanguage CurrentLanguage();

} // namespace kestrel

#endif
