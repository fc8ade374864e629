/*
 * Builds and reads query strings. Both directions work on UTF-8 bytes: escape writes each reserved
 * byte as a percent sign and two hex digits, and unescape gathers the bytes before turning them
 * into text, since one character may span several escapes.
 */
#include "core/Host/HostdQuery.h"

#include <QStringList>
#include <optional>

namespace mirovanti::HostdQuery {

namespace {

// Bytes of a non-ASCII character match none of these ranges, so they get escaped.
bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// None when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> unescape(const QString& text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            qsizetype end = i;
            while (end < text.size() && text[end] != QLatin1Char('%'))
                ++end;
            // Converts the whole run up to the next percent sign at once, which keeps surrogate
            // pairs together.
            bytes += QStringView(text).mid(i, end - i).toUtf8();
            // The loop's own increment then lands on the percent sign or the end.
            i = end - 1;
            continue;
        }
        // Both digits must exist: "%41" gives "A", "%4" gives none.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1].unicode());
        const int low = hexValue(text[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QString decoded = QString::fromUtf8(bytes);
    // Invalid UTF-8 does not survive the way back.
    if (decoded.toUtf8() != bytes)
        return std::nullopt;
    return decoded;
}

} // namespace

QString escape(const QString& text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (unreserved(c)) {
            out.append(QLatin1Char(c));
            continue;
        }
        // Unsigned, because a negative char would shift to a negative index into hex. The bytes C3
        // A9 of "é" become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        out.append(QLatin1Char('%'));
        out.append(QLatin1Char(hex[byte >> 4]));
        out.append(QLatin1Char(hex[byte & 15]));
    }
    return out;
}

QString encode(const Items& items)
{
    QStringList pairs;
    pairs.reserve(qsizetype(items.size()));
    for (const auto& [key, value] : items)
        pairs << escape(key) + QLatin1Char('=') + escape(value);
    return pairs.join(QLatin1Char('&'));
}

QHash<QString, QString> decode(const QString& query)
{
    QHash<QString, QString> out;
    // Splitting comes before unescaping, so escaped separators stay inside their text: "a=b%26c"
    // gives "b&c" for "a".
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // The first "=" separates, so "a=b=c" has the value "b=c"; a piece without one is a key
        // with an empty value.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? piece : piece.left(equals);
        const QString value = equals < 0 ? QString() : piece.mid(equals + 1);
        // Key and value fall back separately: a bad escape in one leaves the other decoded.
        out.insert(unescape(key).value_or(key), unescape(value).value_or(value));
    }
    return out;
}

} // namespace mirovanti::HostdQuery
