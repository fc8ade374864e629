/*
 * Supports updating the host daemon from choosing a build to reading the outcome. The manifest
 * gives a version for newer() to compare and builds for artifact() to choose from;
 * hostdHostProblem judges the server, hostdUpdateCommand passes the chosen build to the script,
 * and hostdUpdateSucceeded looks for the result in a log. Release versions must be three plain
 * numbers, while glibc versions are compared as free text with numbers in it.
 */
#include "core/Host/HostdRelease.h"

#include "core/Foundation/ShellQuote.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace mirovanti {

namespace {

// Three decimal numbers separated by dots, nothing else.
std::optional<std::array<qint64, 3>> releaseVersionParts(const QString& text)
{
    // Empty pieces are kept, so "1..2" has three pieces and fails on the empty one below.
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 3)
        return std::nullopt;
    std::array<qint64, 3> parts {};
    for (int i = 0; i < 3; ++i) {
        const QString& piece = pieces[i];
        // The digit test comes first because toLongLong would also accept a sign or surrounding
        // white space.
        if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        bool ok = false;
        parts[i] = piece.toLongLong(&ok);
        // Reached for digits too large for qint64.
        if (!ok)
            return std::nullopt;
    }
    return parts;
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Text order in which runs of digits compare by their value: 2.4 < 2.39 < 2.40.
int compareNumerically(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Leading zeros carry no value; then the longer run is the larger number.
            QStringView runA = QStringView(a).mid(i, endA - i), runB = QStringView(b).mid(j, endB - j);
            // Keeps the last digit, so that "0" and "00" both end as "0" and compare equal.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order < 0 ? -1 : 1;
            // Equal runs may differ in length, as "02" and "2" do, so each side moves to its own
            // end.
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is the start of the other here, up to leading zeros, and the longer one comes
    // later: 2.39 < 2.39.1.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

const QString HostdRelease::updateServerHost = QStringLiteral("updates.mirovanti.app");

QUrl HostdRelease::manifestURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(updateServerHost);
    url.setPath(QStringLiteral("/hostd.json"));
    return url;
}

HostdRelease::Artifact HostdRelease::Artifact::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keys = decoder.keyed();
    Artifact artifact;
    artifact.arch = keys.decode<QString>("arch");
    const QString url = keys.decode<QString>("url");
    artifact.url = QUrl(url, QUrl::StrictMode);
    if (!artifact.url.isValid() || artifact.url.isRelative())
        keys.at("url").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid URL string."));
    artifact.sha256 = keys.decode<QString>("sha256");
    artifact.size = keys.decode<qint64>("size");
    artifact.glibc = keys.decode<QString>("glibc");
    return artifact;
}

HostdRelease HostdRelease::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keys = decoder.keyed();
    return {keys.decode<QString>("version"), keys.decode<std::vector<Artifact>>("files")};
}

bool HostdRelease::newer(const QString& candidate, const QString& current)
{
    const auto next = releaseVersionParts(candidate);
    const auto now = releaseVersionParts(current);
    // Arrays compare from the first number on, so 1.10.0 is newer than 1.9.9. A version that does
    // not parse on either side gives false.
    return next && now && *now < *next;
}

std::optional<HostdRelease::Artifact> HostdRelease::artifact() const
{
    // Accepts both letter cases; hostdUpdateCommand lowers the digest before passing it on.
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{64}$"));
    for (const Artifact& file : files)
        if (file.arch == u"x86_64" && file.glibc == u"2.39" && file.url.scheme() == u"https"
            && file.url.host() == updateServerHost && digest.match(file.sha256).hasMatch() && file.size > 0)
            return file;
    return std::nullopt;
}

std::optional<QString> hostdHostProblem(const QByteArray& probeOutput)
{
    const QString text = QString::fromUtf8(probeOutput);
    if (!text.contains(u"Linux x86_64"))
        return QStringLiteral("Updates require Linux x86_64.");
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The version is the last word of the last non-empty line: "glibc 2.39" gives "2.39".
    const QStringList words = lines.isEmpty() ? QStringList() : lines.last().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString glibc = words.isEmpty() ? QString() : words.last();
    // The digit test catches a last word such as "undefined", which would sort after "2.39" and
    // pass as new enough.
    if (compareNumerically(glibc, QStringLiteral("2.39")) < 0 || glibc.isEmpty() || !isDigit(glibc.front()))
        return QStringLiteral("Updates require glibc 2.39 or newer (host: %1).").arg(glibc);
    return std::nullopt;
}

bool hostdUpdateSucceeded(const QString& log, const QString& version)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    // Compared with a whole line, not searched for within it, so a result for 1.2.30 does not
    // count for 1.2.3.
    const QString expected = QStringLiteral("MIROVANTI_HOSTD_RESULT ok ") + version;
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    for (const QString& line : log.split(lineBreaks, Qt::SkipEmptyParts)) {
        qsizetype start = 0, end = line.size();
        while (start < end && isBlank(line[start]))
            ++start;
        while (end > start && isBlank(line[end - 1]))
            --end;
        if (QStringView(line).mid(start, end - start) == expected)
            return true;
    }
    return false;
}

QString hostdUpdateCommand(const QString& script, const HostdRelease::Artifact& artifact, const QString& version)
{
    // Bash takes "--" as $0, so the script sees the address as $1, then digest, version and glibc
    // as $2 to $4. All five texts go into a single arg call, which does not scan inserted text
    // again; with chained calls a "%20" in the address could be taken for a place to fill.
    return QStringLiteral("bash -c %1 -- %2 %3 %4 %5")
        .arg(shellQuoted(script), shellQuoted(artifact.url.toString(QUrl::FullyEncoded)),
             shellQuoted(artifact.sha256.toLower()), shellQuoted(version), shellQuoted(artifact.glibc));
}

} // namespace mirovanti
