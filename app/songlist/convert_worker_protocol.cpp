// SPDX-License-Identifier: MIT
#include "songlist/convert_worker_protocol.h"

#include "util/native_path.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace kestrel {

// The macro marks the text for the translation tools but leaves it untranslated: the constant
// holds the source text, and a translation has to be looked up under the context ConvertWorker.
const char kNoAudioMessage[] = QT_TRANSLATE_NOOP("ConvertWorker", "找不到 MPEG 音訊資料");

namespace {

// Read in both directions: EncodeEvent looks up the name of a kind, DecodeEvent the kind of a
// name. A kind without an entry would be written without its "event" key, and DecodeEvent would
// refuse that line. The array's size is part of its type, so a new entry needs a new count too.
constexpr std::array<std::pair<WorkerEvent::Kind, const char *>, 7> kKindNames{{
    {WorkerEvent::Kind::Started, "started"},
    {WorkerEvent::Kind::Position, "position"},
    {WorkerEvent::Kind::Converted, "converted"},
    {WorkerEvent::Kind::Failed, "failed"},
    {WorkerEvent::Kind::WavFailed, "wavFailed"},
    {WorkerEvent::Kind::LoudnessMeasured, "loudnessMeasured"},
    {WorkerEvent::Kind::Counted, "counted"},
}};

// Step None has no name because EncodeJob leaves out the whole loudness object for it. DecodeJob
// relies on this: a loudness object whose step is not listed here makes the job invalid.
constexpr std::array<std::pair<LoudnessJob::Step, const char *>, 2> kLoudnessSteps{{
    {LoudnessJob::Step::Measure, "measure"},
    {LoudnessJob::Step::Convert, "convert"},
}};

// Unlike an unknown step, a mode name that is not listed here does not refuse the job; the
// settings keep their default mode.
constexpr std::array<std::pair<loudness::Mode, const char *>, 3> kLoudnessModes{{
    {loudness::Mode::Off, "off"},
    {loudness::Mode::Track, "track"},
    {loudness::Mode::Album, "album"},
}};

// JSON has no infinity: the loudness of silence goes as null.
QJsonValue Level(double value) {
    // The test is for finite values, so NaN goes as null too, and LevelOf turns every null into
    // negative infinity.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}
double LevelOf(const QJsonValue &value) {
    // A key that is missing or holds something other than a number reads as silence, the same as
    // null.
    return value.isDouble() ? value.toDouble() : -std::numeric_limits<double>::infinity();
}

// The keys must match those GainOf reads. The two levels pass through Level because silence makes
// them infinite; truePeak is a flag here, not a level.
QJsonObject GainObject(const loudness::TrackGain &gain) {
    return {{QLatin1String("gainDb"), gain.gainDb},
            {QLatin1String("lufs"), Level(gain.loudnessLufs)},
            {QLatin1String("peakDbfs"), Level(gain.peakDbfs)},
            {QLatin1String("truePeak"), gain.truePeak},
            {QLatin1String("capped"), gain.capped},
            {QLatin1String("silent"), gain.silent}};
}

// A missing key does not fail: the gain becomes 0 dB, a flag false and a level negative infinity.
loudness::TrackGain GainOf(const QJsonObject &object) {
    loudness::TrackGain gain;
    gain.gainDb = object.value(QLatin1String("gainDb")).toDouble();
    gain.loudnessLufs = LevelOf(object.value(QLatin1String("lufs")));
    gain.peakDbfs = LevelOf(object.value(QLatin1String("peakDbfs")));
    gain.truePeak = object.value(QLatin1String("truePeak")).toBool();
    gain.capped = object.value(QLatin1String("capped")).toBool();
    gain.silent = object.value(QLatin1String("silent")).toBool();
    return gain;
}

// Compact JSON contains no raw line feed, and one inside a string is written as an escape, so the
// line feed added here is the sole one and marks the end of the message.
QByteArray Line(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The check shared by DecodeJob and DecodeEvent: the line must be one JSON object with a usable
// song index. What else a job or an event needs is checked by the caller.
std::optional<QJsonObject> ObjectOf(const QByteArray &line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // toInt gives the -1 for a number that is not whole or does not fit an int, so a song of 2.5
    // is refused just as -3 is, while 0, the first song, passes.
    if (!object.value(QLatin1String("song")).isDouble() || object.value(QLatin1String("song")).toInt(-1) < 0)
        return std::nullopt;
    return object;
}

} // namespace

namespace {

// A path as JSON text, and beside it (key + "Bytes", in base64) its bytes when they are no UTF-8
// text: JSON would carry a Big5 or Latin-1 name as replacement characters.
void PutPath(QJsonObject &object, const QString &key, const QString &path) {
    // The text under the plain key is for paths that are valid UTF-8; for others GetPath ignores
    // it and takes the bytes.
    object.insert(key, ShownPath(path));
    // Example: a Latin-1 name with the single byte E9 is no valid UTF-8, so its native bytes
    // differ from toUtf8() and the extra key is written. An ordinary name compares equal and goes
    // as text alone.
    const QByteArray bytes = NativePath(path);
    if (bytes != path.toUtf8())
        object.insert(key + QLatin1String("Bytes"), QString::fromLatin1(bytes.toBase64()));
}

QString GetPath(const QJsonObject &object, const QString &key) {
    // The bytes are looked for first, since the text beside them may have lost characters. When
    // neither key is there the result is an empty path, which DecodeJob and PlacementOf refuse.
    const QJsonValue bytes = object.value(key + QLatin1String("Bytes"));
    if (bytes.isString()) return PathFromNative(QByteArray::fromBase64(bytes.toString().toLatin1()));
    return object.value(key).toString();
}

// A disc track's placement: its frames, its files (paths as PutPath writes them, the device and
// inode numbers in decimal, as they may pass JSON's signed integers) and its runs, each
// [file, offset, first, frames].
QJsonObject PlacementObject(const cdstage::SourcePlacement &placement) {
    QJsonArray files, runs;
    for (const cdstage::PlacedFile &file : placement.files) {
        QJsonObject object{{QLatin1String("device"), QString::number(file.device)},
                           {QLatin1String("inode"), QString::number(file.inode)}};
        // The placement holds its path as native bytes, so it becomes a QString before PutPath;
        // PlacementOf goes the opposite way with NativePath.
        PutPath(object, QStringLiteral("path"), PathFromNative(QByteArray::fromStdString(file.path)));
        files.append(object);
    }
    // The four numbers have no keys, so their order here must stay the one in which PlacementOf
    // reads them.
    for (const cdstage::PlacedRun &run : placement.runs)
        runs.append(QJsonArray{qint64(run.file), qint64(run.offset), qint64(run.first), qint64(run.frames)});
    return {{QLatin1String("frames"), qint64(placement.frames)},
            {QLatin1String("files"), files},
            {QLatin1String("runs"), runs}};
}

// Rebuilds what PlacementObject wrote, all or nothing: one bad file or run drops the whole
// placement. A missing files or runs array reads as an empty one and is accepted.
std::optional<cdstage::SourcePlacement> PlacementOf(const QJsonObject &object) {
    cdstage::SourcePlacement placement;
    // Anything that is no whole number becomes -1, so one test below zero catches missing,
    // mistyped and negative values. It has to come before the casts to unsigned, where -1 would
    // turn into 18446744073709551615.
    const auto count = [](const QJsonValue &value) { return value.toInteger(-1); };
    if (count(object.value(QLatin1String("frames"))) < 0) return std::nullopt;
    placement.frames = uint64_t(count(object.value(QLatin1String("frames"))));
    for (const QJsonValue &value : object.value(QLatin1String("files")).toArray()) {
        const QJsonObject file = value.toObject();
        const QString path = GetPath(file, QStringLiteral("path"));
        bool device = false, inode = false;
        placement.files.push_back({NativePath(path).toStdString(),
                                   file.value(QLatin1String("device")).toString().toULongLong(&device),
                                   file.value(QLatin1String("inode")).toString().toULongLong(&inode)});
        // Device and inode come as decimal text, so their success is told by the flags of
        // toULongLong; a 0 alone could be a valid number or a failed conversion. The entry was
        // already added, but returning here discards it with the placement.
        if (path.isEmpty() || !device || !inode) return std::nullopt;
    }
    for (const QJsonValue &value : object.value(QLatin1String("runs")).toArray()) {
        const QJsonArray run = value.toArray();
        // The length is checked first because the fields are then taken by position, run[0] to
        // run[3].
        if (run.size() != 4) return std::nullopt;
        for (const QJsonValue &field : run)
            if (count(field) < 0) return std::nullopt;
        placement.runs.push_back({size_t(count(run[0])), uint64_t(count(run[1])), uint64_t(count(run[2])),
                                  uint64_t(count(run[3]))});
    }
    return placement;
}

} // namespace

// The optional parts are left out when they do not apply: no "loudness" key means step None, and
// no "disc" key means the song is not a disc's track. DecodeJob reads the absence in the same way.
QByteArray EncodeJob(const ConversionJob &job) {
    QJsonObject object{{QLatin1String("song"), job.song}, {QLatin1String("cdFormat"), job.cdFormat}};
    PutPath(object, QStringLiteral("input"), job.input);
    PutPath(object, QStringLiteral("wav"), job.wav);
    const LoudnessJob &matching = job.loudness;
    if (matching.step != LoudnessJob::Step::None) {
        QJsonObject loudnessObject{{QLatin1String("target"), matching.settings.targetLufs},
                                   {QLatin1String("ceiling"), matching.settings.ceilingDbfs}};
        for (const auto &[step, name] : kLoudnessSteps)
            if (step == matching.step) loudnessObject.insert(QLatin1String("step"), QLatin1String(name));
        for (const auto &[mode, name] : kLoudnessModes)
            if (mode == matching.settings.mode)
                loudnessObject.insert(QLatin1String("mode"), QLatin1String(name));
        // The album's gain is optional within the object: an album's Measure step is sent before
        // that gain can be known.
        if (matching.albumGain)
            loudnessObject.insert(QLatin1String("albumGain"), GainObject(*matching.albumGain));
        object.insert(QLatin1String("loudness"), loudnessObject);
    }
    if (job.disc.count) object.insert(QLatin1String("disc"), QJsonObject{{QLatin1String("count"), true}});
    if (job.disc.placement)
        object.insert(QLatin1String("disc"),
                      QJsonObject{{QLatin1String("placement"), PlacementObject(*job.disc.placement)}});
    return Line(object);
}

// Refuses a line rather than guess at a job: input and wav must not be empty, and a loudness or
// placement object that is there must be understood.
std::optional<ConversionJob> DecodeJob(const QByteArray &line) {
    const std::optional<QJsonObject> object = ObjectOf(line);
    if (!object) return std::nullopt;
    ConversionJob job;
    job.song = object->value(QLatin1String("song")).toInt();
    job.input = GetPath(*object, QStringLiteral("input"));
    job.wav = GetPath(*object, QStringLiteral("wav"));
    job.cdFormat = object->value(QLatin1String("cdFormat")).toBool();
    if (job.input.isEmpty() || job.wav.isEmpty()) return std::nullopt;
    const QJsonValue loudnessValue = object->value(QLatin1String("loudness"));
    if (loudnessValue.isObject()) {
        const QJsonObject matching = loudnessValue.toObject();
        const QString step = matching.value(QLatin1String("step")).toString();
        const QString mode = matching.value(QLatin1String("mode")).toString();
        for (const auto &[value, name] : kLoudnessSteps)
            if (step == QLatin1String(name)) job.loudness.step = value;
        for (const auto &[value, name] : kLoudnessModes)
            if (mode == QLatin1String(name)) job.loudness.settings.mode = value;
        // The target and the ceiling fall back to -18 and -0.1 when their keys are missing or hold
        // no number.
        job.loudness.settings.targetLufs = matching.value(QLatin1String("target")).toDouble(-18.0);
        job.loudness.settings.ceilingDbfs = matching.value(QLatin1String("ceiling")).toDouble(-0.1);
        if (matching.value(QLatin1String("albumGain")).isObject())
            job.loudness.albumGain = GainOf(matching.value(QLatin1String("albumGain")).toObject());
        // The step is still None when no name matched. Without this return a job that asked for
        // matching would pass as one without it.
        if (job.loudness.step == LoudnessJob::Step::None) return std::nullopt;
    }
    // A missing "disc" key gives an empty object, so count becomes false and the placement stays
    // unset.
    const QJsonObject disc = object->value(QLatin1String("disc")).toObject();
    job.disc.count = disc.value(QLatin1String("count")).toBool();
    if (disc.value(QLatin1String("placement")).isObject()) {
        job.disc.placement = PlacementOf(disc.value(QLatin1String("placement")).toObject());
        // An unreadable placement must not leave the optional empty and go on, as the job would
        // then look like one that has no placement.
        if (!job.disc.placement) return std::nullopt;
    }
    return job;
}

// Writes the fields that belong to the event's kind, while DecodeEvent reads the keys of most
// kinds regardless and lets the missing ones take their defaults. A new field therefore needs a
// key in both.
QByteArray EncodeEvent(const WorkerEvent &event) {
    QJsonObject object{{QLatin1String("song"), event.song}};
    for (const auto &[kind, name] : kKindNames)
        if (kind == event.kind) object.insert(QLatin1String("event"), QLatin1String(name));
    switch (event.kind) {
    case WorkerEvent::Kind::Started:
        object.insert(QLatin1String("lengthMs"), event.lengthMs);
        object.insert(QLatin1String("rate"), event.rate);
        object.insert(QLatin1String("channels"), event.channels);
        break;
    case WorkerEvent::Kind::Position:
        object.insert(QLatin1String("positionMs"), event.positionMs);
        break;
    case WorkerEvent::Kind::Converted:
        if (event.loudnessGain) object.insert(QLatin1String("loudnessGain"), GainObject(*event.loudnessGain));
        // The -1 for "not counted" is not sent; DecodeEvent restores it from the missing key. A 0
        // is sent, because it says that no sample was clipped.
        if (event.loudnessClipped >= 0)
            object.insert(QLatin1String("loudnessClipped"), event.loudnessClipped);
        break;
    case WorkerEvent::Kind::LoudnessMeasured: {
        const loudness::TrackMeasurement &track = event.loudnessMeasurement.track;
        QJsonArray blocks;
        // The block energies go one by one and in order, so that the batch can gate them together
        // with the other songs of the album.
        for (const double energy : event.loudnessMeasurement.blocks)
            blocks.append(energy);
        object.insert(QLatin1String("lufs"), Level(track.loudnessLufs));
        object.insert(QLatin1String("samplePeak"), track.samplePeak);
        // The key differs from GainObject's "truePeak", which is a flag; this one is the measured
        // value and is left out when there is none.
        if (track.truePeak) object.insert(QLatin1String("truePeakLinear"), *track.truePeak);
        object.insert(QLatin1String("frames"), qint64(track.frames));
        object.insert(QLatin1String("blocks"), blocks);
        break;
    }
    case WorkerEvent::Kind::Counted:
        if (event.loudnessGain) object.insert(QLatin1String("loudnessGain"), GainObject(*event.loudnessGain));
        break;
    case WorkerEvent::Kind::Failed:
        object.insert(QLatin1String("message"), event.message);
        break;
    case WorkerEvent::Kind::WavFailed:
        object.insert(QLatin1String("engineCode"), event.engineCode);
        break;
    }
    // Outside the switch because more than one kind can carry the count, such as Counted and a
    // disc's LoudnessMeasured.
    if (event.cdFrames >= 0) object.insert(QLatin1String("cdFrames"), event.cdFrames);
    return Line(object);
}

std::optional<WorkerEvent> DecodeEvent(const QByteArray &line) {
    const std::optional<QJsonObject> object = ObjectOf(line);
    if (!object) return std::nullopt;
    const QString name = object->value(QLatin1String("event")).toString();
    WorkerEvent event;
    bool known = false;
    for (const auto &[kind, kindName] : kKindNames)
        if (name == QLatin1String(kindName)) {
            event.kind = kind;
            known = true;
        }
    // The default kind is Failed, so without this check an unknown event name would be taken for
    // the failure of the song.
    if (!known) return std::nullopt;
    // A missing key gives 0, which is also the default of these fields in WorkerEvent, so the
    // numbers can be read without looking at the kind.
    auto number = [&](const char *key) { return object->value(QLatin1String(key)).toInt(); };
    event.song = number("song");
    event.lengthMs = number("lengthMs");
    event.positionMs = number("positionMs");
    event.rate = number("rate");
    event.channels = number("channels");
    event.engineCode = number("engineCode");
    event.message = object->value(QLatin1String("message")).toString();
    if (object->value(QLatin1String("loudnessGain")).isObject())
        event.loudnessGain = GainOf(object->value(QLatin1String("loudnessGain")).toObject());
    // Here and for cdFrames the fallback is -1, not 0: zero is a real count, and a missing key
    // means that nothing was counted.
    event.loudnessClipped = object->value(QLatin1String("loudnessClipped")).toInteger(-1);
    event.cdFrames = object->value(QLatin1String("cdFrames")).toInteger(-1);
    // Read for this kind alone, because LevelOf would set the loudness of other events to negative
    // infinity from the missing key.
    if (event.kind == WorkerEvent::Kind::LoudnessMeasured) {
        loudness::TrackMeasurement &track = event.loudnessMeasurement.track;
        track.loudnessLufs = LevelOf(object->value(QLatin1String("lufs")));
        track.samplePeak = object->value(QLatin1String("samplePeak")).toDouble();
        if (object->value(QLatin1String("truePeakLinear")).isDouble())
            track.truePeak = object->value(QLatin1String("truePeakLinear")).toDouble();
        track.frames = object->value(QLatin1String("frames")).toInteger();
        for (const QJsonValue &energy : object->value(QLatin1String("blocks")).toArray())
            event.loudnessMeasurement.blocks.push_back(energy.toDouble());
    }
    return event;
}

} // namespace kestrel
