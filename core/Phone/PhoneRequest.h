#pragma once

// A request of the phone API and its answer. The phone server builds the
// request from the bytes of one HTTP request; every endpoint takes one and
// gives one answer.

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace mirovanti {

struct HttpRequest;

struct PhoneRequest {
    QString method;
    // Below the phone prefix, without leading "/" ("harness/send"); not percent-decoded.
    QString path;
    // The JSON body's members; an empty object when the body is no JSON object.
    Json json = Json::object();
    // Keys as sent, values percent-decoded; a later key replaces an earlier one.
    QHash<QString, QString> query;
    // The Authorization header with every "Bearer " taken out; empty without one.
    QString bearer;
    // Names lower-cased, values trimmed.
    QHash<QString, QString> headers;

    static PhoneRequest from(const HttpRequest& request);

    // The body member when it is a text, else the query value.
    std::optional<QString> string(const char* name) const;
    // The body member when it is an integral number, else the query value
    // read as a signed decimal integer.
    std::optional<qint64> int_(const char* name) const;
    std::optional<QString> header(const QString& lowerCaseName) const;
};

struct PhoneResponse {
    int status = 200;
    QByteArray reason;
    Json payload = Json::object(); // sent as the JSON body

    static PhoneResponse ok(Json payload) { return { 200, "OK", std::move(payload) }; }
    // Every refusal of a handler: {"error": message} under "Bad Request", whatever the status.
    static PhoneResponse error(int status, const QString& message);
    static const PhoneResponse& unauthorized();
    static const PhoneResponse& notFound();
};

// A decimal integer with an optional sign and nothing else; none on overflow.
std::optional<qint64> phoneDecimal(const QString& text);

} // namespace mirovanti
