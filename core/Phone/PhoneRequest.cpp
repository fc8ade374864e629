/*
 * Turns an HTTP request into the form the phone endpoints read, and builds their standard
 * refusals. PhoneRequest::from splits the target into path and query and copies the headers,
 * bearer and JSON body. Handlers then ask for values by name through string and int_, which look
 * in the body first and fall back to the query. Numbers from the query go through phoneDecimal, so
 * malformed or overflowing text counts as no value.
 */
#include "core/Phone/PhoneRequest.h"

#include "core/Net/HttpRequest.h"
#include "core/Phone/PhoneWire.h"

#include <cmath>
#include <limits>

namespace mirovanti {

namespace {

// Gives -1 for a character that is no hex digit, which percentDecoded uses to spot a broken
// escape.
int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// A value with a broken escape is taken as written; a plus stays a plus.
QString percentDecoded(QStringView text)
{
    // Bytes are gathered first and decoded together at the end, because one character can span
    // several escapes: "%C3%A9" is a single letter.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            bytes.append(QStringView(text).mid(i, 1).toUtf8());
            continue;
        }
        // One broken escape gives back the whole value undecoded, good escapes included: "%41%zz"
        // stays "%41%zz".
        if (i + 2 >= text.size() || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0)
            return text.toString();
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        bytes.append(char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
        i += 2;
    }
    return QString::fromUtf8(bytes);
}

QHash<QString, QString> queryOf(QStringView text)
{
    QHash<QString, QString> query;
    for (QStringView piece : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // "=a=1" is read as "a=1", and a piece made of nothing but "=" is dropped.
        while (piece.startsWith(QLatin1Char('=')))
            piece = piece.mid(1);
        if (piece.isEmpty())
            continue;
        // The first "=" divides, so "a=b=c" gives a the value "b=c". A key without "=" is still
        // recorded, with an empty value.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            query.insert(piece.toString(), QString());
        else
            query.insert(piece.first(equals).toString(), percentDecoded(piece.mid(equals + 1)));
    }
    return query;
}

} // namespace

std::optional<qint64> phoneDecimal(const QString& text)
{
    QStringView digits(text);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Counted towards the negative side, which holds one more value.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        // With 8 as the next digit the bound is -922337203685477580, so a value of exactly that
        // may still take it and reaches the minimum; with 9 the bound is one higher and the number
        // is refused.
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart: "-9223372036854775808" is accepted, the same
        // digits without the minus are not.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        return -value;
    }
    return value;
}

PhoneRequest PhoneRequest::from(const HttpRequest& request)
{
    PhoneRequest phone;
    phone.method = request.method;
    QStringView target(request.target);
    // The query is cut off first, so the prefix steps below see the path alone.
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        phone.query = queryOf(target.mid(question + 1));
        target = target.first(question);
    }
    // All leading slashes go before the prefix is tested: "//phone/harness/send" becomes
    // "harness/send".
    while (target.startsWith(QLatin1Char('/')))
        target = target.mid(1);
    if (target.startsWith(QLatin1String("phone/")))
        target = target.mid(6);
    phone.path = target.toString();
    phone.headers = request.headers;
    phone.bearer = request.header(QStringLiteral("authorization")).value_or(QString());
    phone.bearer.remove(QStringLiteral("Bearer "));
    phone.json = request.jsonObject();
    return phone;
}

std::optional<QString> PhoneRequest::string(const char* name) const
{
    // A member of another type does not count, and the query is tried instead. An empty text does
    // count as a value.
    const auto member = json.find(name);
    if (member != json.end() && member->is_string())
        return QString::fromStdString(member->get<std::string>());
    const auto it = query.constFind(QLatin1String(name));
    return it == query.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<qint64> PhoneRequest::int_(const char* name) const
{
    const auto member = json.find(name);
    if (member != json.end()) {
        if (member->is_number_integer())
            return member->get<qint64>();
        if (member->is_number_float()) {
            // 3.0 is taken as 3, while 3.5 falls through to the query. The limit lies just below 2
            // to the power 63, so the cast cannot overflow.
            const double value = member->get<double>();
            if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) < 9.2e18)
                return qint64(value);
        }
    }
    const auto it = query.constFind(QLatin1String(name));
    return it == query.constEnd() ? std::nullopt : phoneDecimal(*it);
}

std::optional<QString> PhoneRequest::header(const QString& lowerCaseName) const
{
    // The name is looked up as given, so a caller passing capitals finds nothing.
    const auto it = headers.constFind(lowerCaseName);
    return it == headers.constEnd() ? std::nullopt : std::optional(*it);
}

PhoneResponse PhoneResponse::error(int status, const QString& message)
{
    return { status, "Bad Request", { { "error", message.toStdString() } } };
}

const PhoneResponse& PhoneResponse::unauthorized()
{
    // Built once, on the first call; the reference stays valid for later callers.
    static const PhoneResponse answer { 401, "Unauthorized", PhoneWire::unauthorizedBody() };
    return answer;
}

const PhoneResponse& PhoneResponse::notFound()
{
    static const PhoneResponse answer { 404, "Not Found", PhoneWire::notFoundBody() };
    return answer;
}

} // namespace mirovanti
