#include "core/Host/HostdErrorBody.h"

#include "core/Host/HostError.h"
#include "core/Host/HostdWire.h"
#include "core/Host/SessionRuntimeError.h"

namespace mirovanti {

Json HostdErrorDetail::toJson() const
{
    Json json = {{"code", code}, {"message", message}};
    putIfPresent(json, "path", path);
    putIfPresent(json, "size", size);
    putIfPresent(json, "limit", limit);
    return json;
}

HostdErrorDetail HostdErrorDetail::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("code"), keyed.decode<QString>("message"), keyed.decodeIfPresent<QString>("path"),
            keyed.decodeIfPresent<qint64>("size"), keyed.decodeIfPresent<qint64>("limit")};
}

HostdErrorBody HostdErrorBody::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<HostdErrorDetail>("error")};
}

std::exception_ptr hostdReplyError(int status, QByteArrayView body, HostdRouteFamily family, const QString& asked)
{
    std::optional<HostdErrorDetail> detail;
    try {
        detail = HostdWire::decode<HostdErrorBody>(body).error;
    } catch (const DecodeError&) {
    }
    if (!detail) {
        // A cut-off character at the end reads as U+FFFD.
        const QString text = QString::fromUtf8(body.first(std::min<qsizetype>(body.size(), 200))).trimmed();
        return std::make_exception_ptr(HostError::remote(QStringLiteral("http_") + QString::number(status), text));
    }
    if (detail->code == QLatin1String("not_found") && detail->path.value_or(QString()).isEmpty() && !asked.isEmpty())
        detail->path = asked;
    if (family == HostdRouteFamily::session)
        if (auto runtime = SessionRuntimeError::fromWire(detail->code, detail->message))
            return std::make_exception_ptr(std::move(*runtime));
    return std::make_exception_ptr(HostError::fromWire(*detail));
}

} // namespace mirovanti
