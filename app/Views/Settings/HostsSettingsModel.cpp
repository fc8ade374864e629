/*
 * Turns what is typed about a host into trimmed text, port numbers, a reason for refusal, an id
 * and a one-line description. The functions keep no state and change none of their arguments. They
 * lean on each other through values: text that is no port becomes 0, and validate then refuses 0
 * as out of range.
 */
#include "app/Views/Settings/HostsSettingsModel.h"

#include "app/Host/SSHConnection.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace mirovanti::HostsSettingsModel {

namespace {

bool inPortRange(int port)
{
    return port >= 1 && port <= 65535;
}

// Takes a whole grapheme cluster, so a plain letter followed by a combining accent is two units
// long and does not count.
bool isSlugCharacter(const QString& cluster)
{
    if (cluster.size() != 1)
        return false;
    const QChar c = cluster.front();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString trimBlanks(const QString& text)
{
    // Line breaks and other white space are not blanks here and stay in the text.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text.at(first)))
        ++first;
    while (last > first && blank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

int parsePort(const QString& text)
{
    bool ok = false;
    const QString trimmed = trimBlanks(text);
    // toLongLong takes blanks and "0x" forms too; only a sign and digits count.
    const QStringView digits = trimmed.startsWith(u'+') || trimmed.startsWith(u'-') ? QStringView(trimmed).mid(1)
                                                                                     : QStringView(trimmed);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    // A minus sign is kept, so "-22" gives -22, which validate refuses as a port.
    const qlonglong value = (trimmed.startsWith(u'+') ? trimmed.mid(1) : trimmed).toLongLong(&ok);
    // The range is checked before narrowing: 4294967318 cast to a 32-bit int would otherwise turn
    // into 22, a valid port.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

// Returns the first problem found, in the order of the checks. Blanks are trimmed only for the
// test; the record itself keeps them.
std::optional<QString> validate(const HostRecord& record)
{
    if (trimBlanks(record.displayName).isEmpty())
        return QStringLiteral("Enter a name.");
    if (trimBlanks(record.address).isEmpty())
        return QStringLiteral("Enter an address.");
    if (trimBlanks(record.user).isEmpty())
        return QStringLiteral("Enter a user.");
    // ssh would read a leading "-" as one of its options.
    if (const std::optional<QString> problem = SSHConnection::destinationProblem(record))
        return problem;
    if (!inPortRange(record.sshPort))
        return QStringLiteral("SSH port must be between 1 and 65535.");
    if (!inPortRange(record.hostdPort))
        return QStringLiteral("hostd port must be between 1 and 65535.");
    return std::nullopt;
}

// For example "Büro  PC 2" is lowered, "ü" and the run of two spaces each become one "-", and the
// result is "b-ro-pc-2".
QString makeID(const QString& displayName, const QStringList& existing)
{
    const QString lower = displayName.toLower();
    QString slug;
    // Walking by grapheme keeps a letter and its marks, or a surrogate pair, together, so each
    // costs one "-" at most.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        const QString cluster = lower.mid(start, end - start);
        start = end;
        if (isSlugCharacter(cluster))
            slug += cluster;
        else if (!slug.endsWith(u'-'))
            slug += u'-';
    }
    // A name that starts or ends with other characters leaves a "-" there, and a name made only of
    // them leaves nothing.
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    if (slug.isEmpty())
        slug = QStringLiteral("host");
    if (!existing.contains(slug))
        return slug;
    // With "web" and "web-2" taken this gives "web-3". The list is finite, so a free number turns
    // up.
    for (int n = 2;; ++n) {
        const QString numbered = slug + u'-' + QString::number(n);
        if (!existing.contains(numbered))
            return numbered;
    }
}

QString summary(const HostRecord& record)
{
    return record.user + u'@' + record.address + u':' + QString::number(record.sshPort) + QStringLiteral(" → hostd :")
        + QString::number(record.hostdPort);
}

} // namespace mirovanti::HostsSettingsModel
