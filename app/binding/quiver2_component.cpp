// SPDX-License-Identifier: MIT
#include "binding/quiver2_component.h"

#include "util/native_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <iterator>
#include <string_view>
#include <type_traits>

#include <dlfcn.h>

const char *const kMPEGErrorMessages[8] = {
    "Can't load dynamic link library",
    "Unknown Error!",
    "Global output failure!",
    "Memory allocation failure!",
    "Global engine failure!",
    "Internal error!",
    "Stream failure!",
    "Engine not initialized!",
};

const char *const kCantLoadLibraryFile = "Can't load dll file!";

int LastReportedPosition = 0;

namespace {

// The engine's thread priorities by the index the windows use.
constexpr std::int32_t kPriorities[] = {
    Q2_PRIORITY_IDLE,         Q2_PRIORITY_LOWEST,  Q2_PRIORITY_BELOW_NORMAL,  Q2_PRIORITY_NORMAL,
    Q2_PRIORITY_ABOVE_NORMAL, Q2_PRIORITY_HIGHEST, Q2_PRIORITY_TIME_CRITICAL,
};

// Adds the folders named by one loader configuration file, following its "include" lines.
void ReadLoaderConfiguration(const QString &fileName, QStringList &folders, int depth = 0) {
    QFile file(fileName);
    if (depth > 8 || !file.open(QIODevice::ReadOnly)) return;
    const QString here = QFileInfo(fileName).absolutePath();
    while (!file.atEnd()) {
        QString line = QString::fromLocal8Bit(file.readLine());
        line = line.left(line.indexOf(u'#')).trimmed();
        if (line.startsWith(QLatin1String("include")) && line.size() > 7 && line[7].isSpace()) {
            const QFileInfo pattern(QDir(here), line.mid(8).trimmed());
            const QDir folder = pattern.absoluteDir();
            for (const QString &name : folder.entryList({pattern.fileName()}, QDir::Files, QDir::Name))
                ReadLoaderConfiguration(folder.filePath(name), folders, depth + 1);
            continue;
        }
        for (const QString &folder :
             line.split(QRegularExpression(QStringLiteral("[\\s:,]+")), Qt::SkipEmptyParts))
            folders << folder;
    }
}

[[noreturn]] void RaiseNotLoaded() {
    throw TMPEGError(QString::fromLatin1(kMPEGErrorMessages[0]), 0);
}

// Which exports a library must have to be used. Older libraries lack MPEG_GetChannels, which
// nothing here calls; three others are not bound at all, as nothing calls them either.
enum class EntryNeed { Required, Optional, Unbound };
EntryNeed NeedOf(std::string_view name) {
    if (name == "MPEG_GetChannels") return EntryNeed::Optional;
    if (name == "MPEG_GetInputMode" || name == "MPEG_SetOutputDevice" || name == "MPEG_GetOutputDevice")
        return EntryNeed::Unbound;
    return EntryNeed::Required;
}

} // namespace

QString CantLoadLibraryMessage(const QString &fileName, const QStringList &folders, const QString &reason) {
    QString searched;
    for (const QString &folder : folders)
        searched += QStringLiteral("\n    ") + folder;
    const QString text =
        QString::fromLatin1(kCantLoadLibraryFile) +
        QCoreApplication::translate("Quiver2Component", "\n\n程式庫檔案: %1\n搜尋過的資料夾:%2")
            .arg(fileName, searched);
    if (reason.isEmpty()) return text;
    return text + QCoreApplication::translate("Quiver2Component", "\n系統訊息: %1").arg(reason);
}

QStringList SystemLibraryFolders() {
    QStringList folders = qEnvironmentVariable("LD_LIBRARY_PATH")
                              .split(QRegularExpression(QStringLiteral("[:;]")), Qt::SkipEmptyParts);
    ReadLoaderConfiguration(QStringLiteral("/etc/ld.so.conf"), folders);
    folders << QStringLiteral("/lib") << QStringLiteral("/usr/lib");
    folders.removeDuplicates();
    return folders;
}

QString MPEGErrorMessage(int code) {
    if (code >= 1 && code <= 6) return QString::fromLatin1(kMPEGErrorMessages[code + 1]);
    return QString::fromLatin1(kMPEGErrorMessages[1]);
}

TQuiver2::TQuiver2(QObject *owner) : QObject(owner), pollTimer_(new QTimer(this)) {
    pollTimer_->setInterval(50);
    pollTimer_->setSingleShot(false);
    connect(pollTimer_, &QTimer::timeout, this, &TQuiver2::PollTimerTick);
}

TQuiver2::~TQuiver2() {
    delete pollTimer_;
    pollTimer_ = nullptr;
}

void TQuiver2::RequireLoaded() const {
    if (!library_) RaiseNotLoaded();
}

void TQuiver2::CheckError() {
    const int code = entry_.MPEG_LastError ? entry_.MPEG_LastError() : 0;
    lastErrorCode_ = code;
    if (code > 0) throw TMPEGError(MPEGErrorMessage(code), static_cast<std::uint8_t>(code));
}

void TQuiver2::HandName(void (*setter)(const char *), const QString &name, QByteArray &handed) {
    // The engine keeps the pointer: the bytes stay in `handed` until the engine takes another
    // name. A refused name is not held by the engine, so the earlier bytes must stay alive.
    const QByteArray bytes = NativePath(name);
    setter(bytes.constData());
    const int code = entry_.MPEG_LastError ? entry_.MPEG_LastError() : 0;
    lastErrorCode_ = code;
    if (code == 0) handed = bytes;
    if (code > 0) throw TMPEGError(MPEGErrorMessage(code), static_cast<std::uint8_t>(code));
}

void TQuiver2::SetInputFilename(const QString &name) {
    inputFilename_ = name;
    if (library_)
        HandName(entry_.MPEG_SetInputFilename, inputFilename_, handedInputName_);
    else
        CheckError();
}

void TQuiver2::SetOutputFilename(const QString &name) {
    outputFilename_ = name;
    if (library_)
        HandName(entry_.MPEG_SetWAVFilename, outputFilename_, handedOutputName_);
    else
        CheckError();
}

void TQuiver2::SetInputMode(TInputMode mode) {
    inputMode_ = mode;
    if (library_) entry_.MPEG_SetInputMode(static_cast<std::int32_t>(mode));
    CheckError();
}

void TQuiver2::SetOutputMode(TOutmode mode) {
    outputMode_ = mode;
    if (library_) entry_.MPEG_SetOutputMode(static_cast<std::int32_t>(mode));
    CheckError();
}

void TQuiver2::SetMMWaveDevice(int device) {
    waveDevice_ = device;
    if (library_) {
        entry_.MPEG_SetAudioDevice(device);
        CheckError();
    }
}

void TQuiver2::ReleaseLibrary() {
    if (library_) dlclose(library_);
    library_ = nullptr;
    entry_ = Quiver2EntryPoints();
}

void TQuiver2::LoadEngine() {
    if (library_) return;
    QString path = dllPath_;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += QLatin1String(kEngineLibraryName);

    // Without a folder the system's loader searches, as for any library named without a path.
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // The user has to find the file: say which one, where it was looked for and why it failed
        // (absent, or present but unusable: another architecture, a missing dependency).
        const char *reason = dlerror();
        const QStringList folders = dllPath_.isEmpty() ? earlierFolders_ + SystemLibraryFolders()
                                                       : QStringList{QFileInfo(path).absolutePath() + u'/'};
        throw TMPEGError(CantLoadLibraryMessage(QLatin1String(kEngineLibraryName), folders,
                                                reason ? QString::fromLocal8Bit(reason) : QString()),
                         0);
    }

    Quiver2EntryPoints bound;
    bool complete = true;
    auto bind = [&](auto &entry, const char *name) {
        const EntryNeed need = NeedOf(name);
        if (need == EntryNeed::Unbound) return;
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
        if (!entry && need == EntryNeed::Required) complete = false;
    };
#define QUIVER2_EXPORT(result, name, parameters) bind(bound.name, #name);
#include "quiver2_exports.def"

    if (!complete) {
        dlclose(library);
        RaiseNotLoaded();
    }
    library_ = library;
    entry_ = bound;

    if (!entry_.MPEG_Init()) {
        const int code = entry_.MPEG_LastError();
        lastErrorCode_ = code;
        ReleaseLibrary();
        throw TMPEGError(MPEGErrorMessage(code), static_cast<std::uint8_t>(code));
    }
    // An engine that has run keeps process-wide state (its sound layer, its session) that must
    // not be unmapped while the process lives, so releasing it later only drops our reference.
    if (void *pinned = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
        dlclose(pinned);
}

void TQuiver2::UnloadEngine() {
    if (!library_) return;
    switch (GetPlayState()) {
    case Q2_STATE_STOPPED:
        Close();
        break;
    case Q2_STATE_PLAYING:
        Stop();
        Close();
        break;
    case Q2_STATE_PAUSED:
        Resume();
        Stop();
        Close();
        break;
    default:
        break;
    }
    pollTimer_->stop();
    entry_.MPEG_Deinit();
    ReleaseLibrary();
}

void TQuiver2::Open() {
    RequireLoaded();
    if (GetPlayState() == Q2_STATE_STOPPED) Close();
    SetInputFilename(inputFilename_);
    SetOutputFilename(outputFilename_);
    SetInputMode(inputMode_);
    SetOutputMode(outputMode_);
    if (waveDevice_ != 0) SetMMWaveDevice(waveDevice_);

    entry_.MPEG_Open();
    CheckError();

    const unsigned char *tag = entry_.MPEG_GetID3Tag();
    CheckError();
    tagTitle_.clear();
    tagArtist_.clear();
    tagAlbum_.clear();
    tagYear_.clear();
    tagComment_.clear();
    tagPresent_ = tag && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G';
    if (tagPresent_) {
        const char *bytes = reinterpret_cast<const char *>(tag);
        tagTitle_ = QByteArray(bytes + 3, 30);
        tagArtist_ = QByteArray(bytes + 33, 30);
        tagAlbum_ = QByteArray(bytes + 63, 30);
        tagYear_ = QByteArray(bytes + 93, 4);
        tagComment_ = QByteArray(bytes + 97, 30);
    }

    if (autoPlay_) Play();
}

void TQuiver2::Close() {
    RequireLoaded();
    switch (GetPlayState()) {
    case Q2_STATE_INITIALISED:
        return;
    case Q2_STATE_PLAYING:
        Stop();
        break;
    case Q2_STATE_PAUSED:
        Resume();
        Stop();
        break;
    default:
        break;
    }
    entry_.MPEG_Close();
    CheckError();
}

void TQuiver2::Play() {
    RequireLoaded();
    if (GetPlayState() >= Q2_STATE_PLAYING) return;
    SetMMWaveDevice(waveDevice_);
    const std::int32_t result = entry_.MPEG_Play();
    pollTimer_->start();
    const int code = entry_.MPEG_LastError();
    lastErrorCode_ = code;
    // The engine refuses some calls without recording a code; a refused Play still is a failure.
    if (code > 0 || result != 0) {
        // Nothing plays, so there is nothing to poll: left running, the timer would raise an
        // error at every tick on a stream that is not open.
        pollTimer_->stop();
        throw TMPEGError(MPEGErrorMessage(code), static_cast<std::uint8_t>(code));
    }
}

void TQuiver2::Stop() {
    if (GetPlayState() < Q2_STATE_PLAYING) return;
    pollTimer_->stop();
    entry_.MPEG_Stop();
    CheckError();
}

void TQuiver2::Pause() {
    if (GetPlayState() != Q2_STATE_PLAYING) return;
    entry_.MPEG_Pause();
    CheckError();
}

void TQuiver2::Resume() {
    if (GetPlayState() != Q2_STATE_PAUSED) return;
    entry_.MPEG_Resume();
    CheckError();
}

bool TQuiver2::Seek(int positionMs) {
    if (GetPlayState() != Q2_STATE_PLAYING) return false;
    const bool moved = entry_.MPEG_Seek(positionMs);
    CheckError();
    return moved;
}

int TQuiver2::GetPlayState() {
    RequireLoaded();
    const int state = entry_.MPEG_GetPlayState();
    CheckError();
    return state;
}

int TQuiver2::GetLength() {
    RequireLoaded();
    if (GetPlayState() < Q2_STATE_STOPPED) return 0;
    const int length = entry_.MPEG_GetLength();
    CheckError();
    return length;
}

int TQuiver2::GetPosition() {
    RequireLoaded();
    const int position = entry_.MPEG_GetPosition();
    CheckError();
    return position;
}

bool TQuiver2::GetEndOfStream() {
    RequireLoaded();
    const bool ended = entry_.MPEG_GetEndOfStream() != 0;
    CheckError();
    return ended;
}

void TQuiver2::SetPlayPriority(int index) {
    RequireLoaded();
    if (index >= 0 && index < int(std::size(kPriorities))) entry_.MPEG_SetPlayPriority(kPriorities[index]);
    CheckError();
}

void TQuiver2::PollTimerTick() {
    try {
        Poll();
    } catch (const TMPEGError &error) {
        // The playback thread's failure shows up at the next call. Left to the event loop it
        // would be reported at this tick and again at the next, while nobody learns that the
        // stream is over.
        if (onStreamError_ && onStreamError_(error)) return;
        throw;
    }
}

void TQuiver2::Poll() {
    bool ended = false;
    if (endPos_ > 0 && GetPosition() >= endPos_) {
        Stop();
        ended = true;
        if (onEndStream_) onEndStream_();
    }
    const int position = GetPosition();
    // One end per stream: a stream stopped at EndPos may also have reached its end in this tick.
    if (!ended && GetEndOfStream()) {
        Stop();
        if (onEndStream_) onEndStream_();
    }
    if (position != LastReportedPosition) {
        if (onPosUpdate_) onPosUpdate_(position);
        LastReportedPosition = position;
    }
}
