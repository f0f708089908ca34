// SPDX-License-Identifier: MIT
#include "translations/interface_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kestrel {

namespace {

// Decides the interface language from a setting or a locale name and installs the matching
// translators. ChosenLanguage prefers the setting and otherwise lets LanguageOfLocale judge the
// locale. InstallTranslations keeps the language in this variable for CurrentLanguage and builds
// its file names from the codes in kLanguageNames, the table that the lookups by code and by
// language share.
InterfaceLanguage current = InterfaceLanguage::Traditional;

struct LanguageNames {
    InterfaceLanguage language;
    const char *code;
    const char *name; // in the language itself, not translated
};

// The codes are also the endings of the translation files' names, so a changed code needs renamed
// files as well as a look at stored settings.
constexpr LanguageNames kLanguageNames[] = {
    {InterfaceLanguage::Traditional, "zh_TW", "繁體中文"},
    {InterfaceLanguage::Simplified, "zh_CN", "简体中文"},
    {InterfaceLanguage::English, "en", "English"},
};

} // namespace

QString MessagesLocaleName() {
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        // A variable that is set but empty counts as unset, and the next one is asked.
        if (!value.isEmpty()) return value;
    }
    return QStringLiteral("C");
}

InterfaceLanguage LanguageOfLocale(const QString &localeName) {
    QString name = localeName;
    // Modifier and encoding go first, so that "C.UTF-8" is seen as "C" below and
    // "zh-Hant-HK.UTF-8" becomes "zh_Hant_HK".
    name.truncate(name.indexOf(u'@') < 0 ? name.size() : name.indexOf(u'@'));
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    name.replace(u'-', u'_');
    if (name.isEmpty() || name == u"C" || name == u"POSIX") return InterfaceLanguage::Traditional;
    const QStringList parts = name.split(u'_');
    if (parts.first().compare(u"zh", Qt::CaseInsensitive) != 0) return InterfaceLanguage::English;
    // The first part that is known decides, so a script wins over the region after it:
    // "zh_Hans_HK" is Simplified. A bare "zh" has no such part and gets English.
    for (const QString &part : parts.mid(1)) {
        const QString upper = part.toUpper();
        if (upper == u"TW" || upper == u"HK" || upper == u"MO" || upper == u"HANT")
            return InterfaceLanguage::Traditional;
        if (upper == u"CN" || upper == u"SG" || upper == u"HANS") return InterfaceLanguage::Simplified;
    }
    // Chinese of another region: English, as for any other locale Kestrel has no translation for.
    return InterfaceLanguage::English;
}

QString LanguageCode(InterfaceLanguage language) {
    for (const LanguageNames &name : kLanguageNames)
        if (name.language == language) return QString::fromLatin1(name.code);
    return {};
}

QString LanguageName(InterfaceLanguage language) {
    for (const LanguageNames &name : kLanguageNames)
        if (name.language == language) return QString::fromUtf8(name.name);
    return {};
}

std::optional<InterfaceLanguage> LanguageOfCode(const QString &code) {
    for (const LanguageNames &name : kLanguageNames)
        if (code.trimmed() == QLatin1String(name.code)) return name.language;
    return std::nullopt;
}

InterfaceLanguage ChosenLanguage(const std::optional<InterfaceLanguage> &setting, const QString &localeName) {
    return setting ? *setting : LanguageOfLocale(localeName);
}

bool InstallTranslations(QCoreApplication &application, InterfaceLanguage language) {
    // Set before anything is loaded, so CurrentLanguage() reports this language even when false is
    // returned.
    current = language;
    const QString code = LanguageCode(language);
    // Owned by the application: they must live as long as anything is shown.
    auto *qt = new QTranslator(&application);
    if (qt->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // The source texts are the Traditional Chinese ones: that translation holds nothing.
    if (language == InterfaceLanguage::Traditional) return true;
    auto *own = new QTranslator(&application);
    if (!own->load(QStringLiteral(":/kestrel/translations/kestrel_") + code)) {
        delete own;
        return false;
    }
    // Qt asks the translator installed last first, so Kestrel's own texts come before Qt's.
    return QCoreApplication::installTranslator(own);
}

InterfaceLanguage CurrentLanguage() {
    return current;
}

} // namespace kestrel
