#include "core/Net/HttpRequest.h"

#include "core/Harness/CLIEvents/JsonLineParser.h"
#include "core/Harness/HarnessText.h"

#include <QStringDecoder>
#include <charconv>

namespace mirovanti {

namespace {

const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

// What a Content-Length that is not a length reads as.
constexpr qint64 negativeLength = -1;
constexpr qint64 unreadableLength = -2;

// An optional sign, then digits: the announced body length. A value with
// more digits than any allowed body could have is returned as max + 1.
qint64 announcedLength(QStringView digits, qint64 max)
{
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-'))) {
        negative = digits.front() == QLatin1Char('-');
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return unreadableLength;
    qint64 length = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return unreadableLength;
        if (length <= max)
            length = length * 10 + (c.unicode() - '0');
    }
    if (negative)
        return negativeLength;
    return std::min(length, max + 1);
}

} // namespace

HttpLimits HttpLimits::reachableByAnyProgram()
{
    HttpLimits limits;
    limits.headDeadline = std::chrono::seconds(5);
    limits.maxReading = 64;
    // A local client's head follows its connection at once; the moment is for a busy machine.
    limits.headGrace = std::chrono::milliseconds(200);
    return limits;
}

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
            // Even the next byte could not end a head within the limits; the
            // line feeds after the request line's each end a field.
            m_headLineFeeds += bytes.count('\n');
            if (m_buffer.size() >= m_limits.maxHead || m_headLineFeeds - 1 > m_limits.maxHeaderFields)
                return refuse(431);
            return m_state;
        }
        if (end + headEnd.size() > m_limits.maxHead
            || QByteArrayView(m_buffer).first(end).count('\n') > m_limits.maxHeaderFields)
            return refuse(431);
        m_bodyStart = end + headEnd.size();
        if (readHead() == State::Refused)
            return m_state = State::Refused;
        // Chunks are read from the front of the buffer.
        if (m_chunked)
            m_buffer.remove(0, m_bodyStart);
    }
    if (m_chunked)
        return readChunks();
    if (m_buffer.size() - m_bodyStart < m_bodyLength)
        return m_state;
    m_request.body = m_buffer.mid(m_bodyStart, m_bodyLength);
    m_buffer = QByteArray();
    return m_state = State::Complete;
}

bool HttpRequestReader::awaitsContinue() const
{
    const std::optional<QString> expect = m_request.header(QStringLiteral("expect"));
    const bool nothingYet = m_chunked ? m_request.body.isEmpty() && m_chunk == Chunk::Size && m_buffer.isEmpty()
                                      : m_bodyLength > 0 && m_buffer.size() == m_bodyStart;
    return m_state == State::Reading && hasHead() && nothingYet && expect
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
    // A bare CR or LF ends a line for some readers and not for others: what
    // follows it could frame the body one way here and another there.
    for (const QStringView line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            return refuse(400);
    const QList<QStringView> words = lines.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return State::Refused;
    m_request.method = words[0].toString();
    m_request.target = words[1].toString();
    const QString lengthName = QStringLiteral("content-length");
    const QString codingName = QStringLiteral("transfer-encoding");
    QStringList lengths;
    QStringList codings;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = lines[i].first(colon).toString().toLower();
        QString value = text::trimmedSpacesAndTabs(lines[i].mid(colon + 1));
        // A framing header under a name with blanks would frame nothing and
        // lose its body.
        const QString bare = name.trimmed();
        if (bare != name && (bare == lengthName || bare == codingName))
            return refuse(400);
        if (name == lengthName)
            lengths.append(value);
        else if (name == codingName)
            codings.append(value);
        m_request.headers.insert(name, value);
    }
    if (!codings.isEmpty()) {
        m_request.headers.insert(codingName, codings.join(QStringLiteral(", ")));
        // A length beside a coding would frame the body two ways.
        if (!lengths.isEmpty())
            return refuse(400);
        QStringList list;
        for (const QString& coding : codings.join(QLatin1Char(',')).split(QLatin1Char(',')))
            if (const QString named = text::trimmedSpacesAndTabs(coding).toLower(); !named.isEmpty())
                list.append(named);
        if (list != QStringList { QStringLiteral("chunked") })
            return refuse(501);
        m_chunked = true;
        return State::Reading;
    }
    if (lengths.isEmpty())
        return State::Reading;
    for (const QString& length : lengths)
        if (length.contains(QLatin1Char(',')) || length != lengths.front())
            return refuse(400);
    m_bodyLength = announcedLength(lengths.front(), m_limits.maxBody);
    if (m_bodyLength == unreadableLength)
        return refuse(400);
    if (m_bodyLength == negativeLength) {
        m_bodyLength = 0;
        if (m_limits.refuseNegativeLength)
            return State::Refused;
    }
    return m_bodyLength > m_limits.maxBody ? refuse(413) : State::Reading;
}

HttpRequestReader::State HttpRequestReader::readChunks()
{
    // Where the unread bytes start, and how far an unfinished line at the
    // front was already searched for its end.
    qsizetype at = 0;
    const qsizetype searched = std::exchange(m_lineSearched, 0);
    for (;;) {
        if (m_chunk == Chunk::Data) {
            const qint64 take = std::min<qint64>(m_chunkLeft, m_buffer.size() - at);
            m_request.body.append(m_buffer.constData() + at, qsizetype(take));
            at += qsizetype(take);
            m_chunkLeft -= take;
            if (m_chunkLeft > 0)
                break;
            m_chunk = Chunk::DataEnd;
        }
        if (m_chunk == Chunk::DataEnd) {
            if (m_buffer.size() - at < 2)
                break;
            if (m_buffer[at] != '\r' || m_buffer[at + 1] != '\n')
                return refuse(400);
            at += 2;
            m_chunk = Chunk::Size;
        }
        const qsizetype eol = m_buffer.indexOf("\r\n", at == 0 ? searched : at);
        if (eol < 0)
            m_lineSearched = std::max<qsizetype>(0, m_buffer.size() - at - 1);
        if (m_chunk == Chunk::Size) {
            if ((eol < 0 ? m_buffer.size() : eol) - at > maxChunkLine)
                return refuse(400);
            if (eol < 0)
                break;
            // The size in hex; extensions after a semicolon are not ours to read.
            const QByteArrayView line = QByteArrayView(m_buffer).sliced(at, eol - at);
            const qsizetype semicolon = line.indexOf(';');
            const QByteArrayView digits = (semicolon < 0 ? line : line.first(semicolon)).trimmed();
            quint64 size = 0;
            const char* const last = digits.data() + digits.size();
            const auto [end, error] = std::from_chars(digits.data(), last, size, 16);
            const bool tooLarge = error == std::errc::result_out_of_range;
            if (digits.isEmpty() || end != last || (error != std::errc() && !tooLarge))
                return refuse(400);
            if (tooLarge || size > quint64(m_limits.maxBody - m_request.body.size()))
                return refuse(413);
            at = eol + 2;
            m_chunkLeft = qint64(size);
            m_chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
            continue;
        }
        // Trailer lines are passed over; an empty one ends the request.
        if (m_trailerBytes + (eol < 0 ? m_buffer.size() : eol + 2) - at > m_limits.maxHead)
            return refuse(431);
        if (eol < 0)
            break;
        m_trailerBytes += eol + 2 - at;
        if (eol == at) {
            m_buffer = QByteArray();
            return m_state = State::Complete;
        }
        at = eol + 2;
    }
    m_buffer.remove(0, at);
    return m_state;
}

} // namespace mirovanti
