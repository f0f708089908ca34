// SPDX-License-Identifier: MIT
#include "songlist/convert_worker_protocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace kestrel {

const char kNoAudioMessage[] = "找不到 MPEG 音訊資料";

namespace {

constexpr std::array<std::pair<WorkerEvent::Kind, const char *>, 5> kKindNames{{
    {WorkerEvent::Kind::Started, "started"},
    {WorkerEvent::Kind::Position, "position"},
    {WorkerEvent::Kind::Converted, "converted"},
    {WorkerEvent::Kind::Failed, "failed"},
    {WorkerEvent::Kind::WavFailed, "wavFailed"},
}};

QByteArray Line(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> ObjectOf(const QByteArray &line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value(QLatin1String("song")).isDouble() || object.value(QLatin1String("song")).toInt(-1) < 0)
        return std::nullopt;
    return object;
}

} // namespace

QByteArray EncodeJob(const ConversionJob &job) {
    return Line({{QLatin1String("song"), job.song},
                 {QLatin1String("input"), job.input},
                 {QLatin1String("wav"), job.wav}});
}

std::optional<ConversionJob> DecodeJob(const QByteArray &line) {
    const std::optional<QJsonObject> object = ObjectOf(line);
    if (!object) return std::nullopt;
    ConversionJob job;
    job.song = object->value(QLatin1String("song")).toInt();
    job.input = object->value(QLatin1String("input")).toString();
    job.wav = object->value(QLatin1String("wav")).toString();
    if (job.input.isEmpty() || job.wav.isEmpty()) return std::nullopt;
    return job;
}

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
        break;
    case WorkerEvent::Kind::Failed:
        object.insert(QLatin1String("message"), event.message);
        break;
    case WorkerEvent::Kind::WavFailed:
        object.insert(QLatin1String("engineCode"), event.engineCode);
        break;
    }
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
    if (!known) return std::nullopt;
    auto number = [&](const char *key) { return object->value(QLatin1String(key)).toInt(); };
    event.song = number("song");
    event.lengthMs = number("lengthMs");
    event.positionMs = number("positionMs");
    event.rate = number("rate");
    event.channels = number("channels");
    event.engineCode = number("engineCode");
    event.message = object->value(QLatin1String("message")).toString();
    return event;
}

} // namespace kestrel
