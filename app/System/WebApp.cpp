/*
 * Shortens a web app's name to two letters and turns the app into JSON and back.
 */
#include "app/System/WebApp.h"

#include <QStringList>

namespace mirovanti {

QString WebApp::monogram() const
{
    // "Big blue sky" gives BB, "mail" gives MA; runs of spaces make no empty words.
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.size() >= 2)
        return (words[0].left(1) + words[1].left(1)).toUpper();
    return name.left(2).toUpper();
}

nlohmann::ordered_json WebApp::toJson() const
{
    return { { "id", uuidText(id).toStdString() }, { "name", name.toStdString() },
        { "address", address.toStdString() }, { "tint", toString(tint).toStdString() } };
}

WebApp WebApp::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // An id made here differs at each read until the app is written back.
    return { keyed.decodeIfPresent<QUuid>("id").value_or(QUuid::createUuid()), keyed.decode<QString>("name"),
        keyed.decode<QString>("address"), keyed.decode<TintColor>("tint", TintColor::gray) };
}

} // namespace mirovanti
