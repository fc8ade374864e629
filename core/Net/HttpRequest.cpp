#include "core/Net/HttpRequest.h"

#include "core/Harness/CLIEvents/JsonLineParser.h"
#include "core/Harness/HarnessText.h"

#include <QStringDecoder>

namespace mirovanti {

namespace {

const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

// An optional sign, then digits: the announced body length. Anything else
// announces no body, and so does a negative value unless it is refused
// (-1). A value with more digits than any allowed body could have is
// returned as max + 1.
qint64 announcedLength(const std::optional<QString>& value, qint64 max, bool refuseNegative)
{
    if (!value || value->isEmpty())
        return 0;
    QStringView digits(*value);
    bool negative = false;
    if (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-')) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return 0;
    qint64 length = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        if (length <= max)
            length = length * 10 + (c.unicode() - '0');
    }
    if (negative)
        return refuseNegative ? -1 : 0;
    return std::min(length, max + 1);
}

} // namespace

std::optional<QString> HttpRequest::header(const QString& lowerCaseName) const
{
    const auto it = headers.constFind(lowerCaseName);
    return it == headers.constEnd() ? std::nullopt : std::optional(*it);
}

Json HttpRequest::jsonObject() const
{
    if (body.isEmpty())
        return Json::object();
    try {
        Json value = parseJsonLine(body);
        return value.is_object() ? std::move(value) : Json::object();
    } catch (const DecodeError&) {
        return Json::object();
    }
}

HttpRequestReader::State HttpRequestReader::append(QByteArrayView bytes)
{
    if (m_state != State::Reading)
        return m_state;
    const qsizetype searchFrom = std::max<qsizetype>(0, m_buffer.size() - (headEnd.size() - 1));
    m_buffer.append(bytes);
    if (m_bodyStart < 0) {
        const qsizetype end = m_buffer.indexOf(headEnd, searchFrom);
        if (end < 0) {
            // Even the next byte could not end a head within the limit.
            if (m_buffer.size() >= m_limits.maxHead)
                return refuse(431);
            return m_state;
        }
        if (end + headEnd.size() > m_limits.maxHead)
            return refuse(431);
        m_bodyStart = end + headEnd.size();
        if (readHead() == State::Refused)
            return m_state = State::Refused;
    }
    if (m_buffer.size() - m_bodyStart < m_bodyLength)
        return m_state;
    m_request.body = m_buffer.mid(m_bodyStart, m_bodyLength);
    m_buffer = QByteArray();
    return m_state = State::Complete;
}

bool HttpRequestReader::awaitsContinue() const
{
    const std::optional<QString> expect = m_request.header(QStringLiteral("expect"));
    return m_state == State::Reading && hasHead() && m_bodyLength > 0 && m_buffer.size() == m_bodyStart && expect
        && expect->compare(QLatin1String("100-continue"), Qt::CaseInsensitive) == 0;
}

HttpRequestReader::State HttpRequestReader::refuse(int status)
{
    m_refusal = status;
    m_buffer = QByteArray();
    return m_state = State::Refused;
}

HttpRequestReader::State HttpRequestReader::readHead()
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString head = decoder.decode(QByteArrayView(m_buffer).first(m_bodyStart - headEnd.size()));
    // The first blank line ends the head for good, so a head that is not text,
    // or has no target, never becomes a request.
    if (decoder.hasError())
        return State::Refused;
    const QList<QStringView> lines = QStringView(head).split(QStringLiteral("\r\n"));
    const QList<QStringView> words = lines.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return State::Refused;
    m_request.method = words[0].toString();
    m_request.target = words[1].toString();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        m_request.headers.insert(
            lines[i].first(colon).toString().toLower(), text::trimmedSpacesAndTabs(lines[i].mid(colon + 1)));
    }
    m_bodyLength = announcedLength(
        m_request.header(QStringLiteral("content-length")), m_limits.maxBody, m_limits.refuseNegativeLength);
    if (m_bodyLength < 0)
        return State::Refused;
    return m_bodyLength > m_limits.maxBody ? refuse(413) : State::Reading;
}

} // namespace mirovanti
