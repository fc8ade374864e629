/*
 * Builds short display strings from row counts, byte totals and dates, keeping no state between
 * calls. Counts and sizes share one grouping locale, so the composed lines show the same
 * separators throughout. Those lines are joined from count, plural and byteSize, while the paging
 * helper only does arithmetic on its arguments.
 */
#include "core/Transcript/HarnessCompactFormat.h"

#include <QLocale>
#include <algorithm>

namespace mirovanti::HarnessCompactFormat {

namespace {

// Only the omit flag is cleared, so other number options of the default locale still apply.
QLocale groupingLocale()
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

// At most `places` decimals, without trailing zeros.
QString decimal(double value, int places)
{
    const QLocale locale = groupingLocale();
    QString text = locale.toString(value, 'f', places);
    // Without this guard a whole number would lose its own zeros: 500 would become 5. With two
    // places, 1.50 becomes 1.5 and 2.00 becomes 2.
    if (places > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(locale.decimalPoint()))
            text.chop(locale.decimalPoint().size());
    }
    return text;
}

QString plural(int value, const char* word)
{
    return count(value) + QLatin1Char(' ') + QLatin1String(word) + (value == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString count(qint64 value)
{
    return groupingLocale().toString(value);
}

QString byteSize(qint64 bytes)
{
    const double value = double(std::max<qint64>(bytes, 0));
    // The limits sit where rounding would reach 1000 of a unit: 999,499 bytes read 999 KB, 999,500
    // read 1 MB instead of 1000 KB.
    if (value < 999'500)
        return decimal(value / 1e3, 0) + QStringLiteral(" KB");
    if (value < 999'950'000)
        return decimal(value / 1e6, 1) + QStringLiteral(" MB");
    return decimal(value / 1e9, 2) + QStringLiteral(" GB");
}

QString ago(const QDateTime& date, const QDateTime& now)
{
    // Negative for a date ahead of now, which the first test also catches. Later units are cut,
    // not rounded: 7199 seconds read 1 h ago.
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3600)
        return QStringLiteral("%1 min ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1 h ago").arg(seconds / 3600);
    return QStringLiteral("%1 d ago").arg(seconds / 86400);
}

QString dateTip(const QDateTime& date)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
           + locale.toString(local.time(), QLocale::ShortFormat);
}

QString sizeLine(int rootRows, qint64 bytes, int keepRows)
{
    const int kept = std::min(rootRows, keepRows);
    // Assumes rows of equal size: 1,000,000 bytes in 200 rows with 50 kept give 250,000. The test
    // avoids dividing by zero.
    const qint64 after = rootRows < 1 ? 0 : qint64(double(bytes) * kept / rootRows);
    return QStringLiteral("Now: ") + count(rootRows) + QStringLiteral(" rows \u00b7 ") + byteSize(bytes)
           + QStringLiteral("  \u2192  After: ") + count(kept) + QStringLiteral(" rows \u00b7 ~") + byteSize(after);
}

QString engineLine(const std::optional<QString>& engineName, bool native)
{
    const QString name = engineName.value_or(QStringLiteral("The engine"));
    if (native)
        return name + QStringLiteral(" will compact its context natively");
    return name
           + QStringLiteral(" continues in a fresh session seeded with a summary. The full history stays here.");
}

QString archiveStats(int rows, int userTurns, int toolCalls, qint64 bytes)
{
    return QStringList {plural(rows, "row"), plural(userTurns, "turn"), plural(toolCalls, "tool call"),
                        byteSize(bytes)}
        .join(QStringLiteral(" \u00b7 "));
}

EarlierPaging EarlierPaging::of(int archivedRows, int loadedCount, bool hasMore, int step)
{
    EarlierPaging paging;
    paging.remaining = archivedRows - loadedCount;
    paging.hasMoreToShow = hasMore && paging.remaining >= 1;
    // With 120 archived, 100 loaded and a step of 50, the page is the 20 left.
    paging.pageSize = step < 1 ? 1 : std::min(paging.remaining, step);
    return paging;
}

} // namespace mirovanti::HarnessCompactFormat
