/*
 * Splits a report into line views once and answers each question by searching them. The main
 * thread's block, from its header to the next header or empty line, is the base for both the idle
 * count and the blame list. Lines are read by their first run of number characters, which is the
 * sample count, and by the text after it, which holds the frame's name.
 */
#include "app/Diagnostics/SampleReport.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mirovanti {

namespace {

bool isMainThreadHeader(QStringView line)
{
    return line.contains(u"Thread_")
        && (line.contains(u"com.apple.main-thread") || line.contains(u"Main Thread"));
}

// The program's entry, on every stack: main, something_main, or a C++
// function named main whatever its arguments.
bool isEntryFrame(const QString& name)
{
    if (name == QLatin1String("main") || name.endsWith(QLatin1String("main()")) || name.endsWith(QLatin1String("_main")))
        return true;
    const qsizetype arguments = name.indexOf(QLatin1Char('('));
    if (arguments < 0)
        return false;
    // Cutting at the first parenthesis makes "app::main(int, char**)" into "app::main", which
    // matches by its ending.
    const QStringView base = QStringView(name).first(arguments);
    return base == u"main" || base.endsWith(u"::main") || base.endsWith(u"_main");
}

// Where the count of a line starts and how long it is; -1 when it has none.
std::pair<qsizetype, qsizetype> countSpan(QStringView line)
{
    // For "    + 12 poll" this gives position 6 and length 2.
    const auto first = std::find_if(line.begin(), line.end(), [](QChar c) { return c.isNumber(); });
    if (first == line.end())
        return {-1, 0};
    const auto last = std::find_if(first, line.end(), [](QChar c) { return !c.isNumber(); });
    return {first - line.begin(), last - first};
}

} // namespace

SampleReport::SampleReport(QString text, QString appName)
    : m_text(std::move(text))
    , m_appName(std::move(appName))
{
    // The views point into the member text, so it must stay unchanged as long as they are used. A
    // text ending in a line break yields a last, empty line.
    const QStringView all(m_text);
    qsizetype start = 0;
    for (qsizetype end; (end = all.indexOf(u'\n', start)) >= 0; start = end + 1)
        m_lines.push_back(all.mid(start, end - start));
    m_lines.push_back(all.mid(start));
}

std::optional<qint64> SampleReport::count(QStringView line)
{
    const auto [at, length] = countSpan(line);
    if (at < 0)
        return std::nullopt;
    // Fails when the number overflows, or holds a character such as "²", which isNumber() accepts
    // but toLongLong() does not.
    bool ok = false;
    const qint64 value = line.mid(at, length).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<qint64> SampleReport::nominalSamples(int seconds) const
{
    // Only the first five lines are searched, fewer in a shorter text, so a frame further down
    // that contains "every " is not taken for the analysis line.
    const auto analysis = std::find_if(m_lines.begin(), m_lines.begin() + std::min<size_t>(5, m_lines.size()),
                                       [](QStringView line) { return line.contains(u"every "); });
    if (analysis == m_lines.begin() + std::min<size_t>(5, m_lines.size()))
        return std::nullopt;
    const QStringView after = analysis->mid(analysis->indexOf(u"every ") + 6);
    const QList<QStringView> pieces = after.split(u' ', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = pieces[0].toDouble(&ok);
    if (!ok || !(value > 0))
        return std::nullopt;
    const bool micro = pieces.size() > 1 && pieces[1].startsWith(u"micro");
    // "every 100 milliseconds" gives 0.1 seconds, so 3 seconds make 30 samples. A unit that does
    // not start with "micro" counts as milliseconds.
    const double interval = value / (micro ? 1'000'000.0 : 1'000.0);
    return std::llround(seconds / interval);
}

std::span<const QStringView> SampleReport::mainThreadStack() const
{
    const auto header = std::find_if(m_lines.begin(), m_lines.end(), isMainThreadHeader);
    if (header == m_lines.end())
        return {};
    const auto end = std::find_if(header + 1, m_lines.end(),
                                  [](QStringView line) { return line.isEmpty() || line.contains(u"Thread_"); });
    // The header stays in the block because its count is the thread's total, which blame() reads
    // from the front.
    return {header, end};
}

std::optional<qint64> SampleReport::idleSamples() const
{
    const std::span<const QStringView> block = mainThreadStack();
    if (block.empty())
        return std::nullopt;
    qint64 idle = 0;
    for (QStringView line : block) {
        const auto [at, length] = countSpan(line);
        if (at < 0)
            continue;
        QStringView name = line.mid(at + length);
        // Cuts "poll  (in libc.so.6)  [0x…]" down to the bare name that idleCalls lists.
        if (const qsizetype image = name.indexOf(u" (in "); image >= 0)
            name = name.first(image);
        if (idleCalls.contains(name.trimmed()))
            idle += count(line).value_or(0);
    }
    return idle;
}

std::vector<SampleReport::Blame> SampleReport::blame(int limit) const
{
    const QString marker = QStringLiteral("(in ") + m_appName + QLatin1Char(')');
    const std::span<const QStringView> block = mainThreadStack();
    QHash<QString, qint64> located;
    QHash<QString, qint64> named;
    for (QStringView line : block) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        const QStringView head = line.left(at);
        const auto [countAt, countLength] = countSpan(head);
        if (countAt < 0)
            continue;
        bool ok = false;
        const qint64 samples = head.mid(countAt, countLength).toLongLong(&ok);
        if (!ok)
            continue;
        const QString name = head.mid(countAt + countLength).trimmed().toString();
        if (name.isEmpty() || isEntryFrame(name) || name.startsWith(QLatin1String("DYLD-STUB"))
            || name == QLatin1String("<deduplicated_symbol>"))
            continue;
        const QList<QStringView> words = line.mid(at + marker.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Searched from the end, so the last matching word of the line is taken.
        const auto location = std::find_if(words.rbegin(), words.rend(),
                                           [](QStringView word) { return word.contains(ownSourceMark); });
        if (location != words.rend())
            located[location->toString() + QStringLiteral("  ") + name] += samples;
        // Both tables are filled, since only after the whole block is it known whether any frame
        // had a location.
        named[name] += samples;
    }
    // An unknown total becomes the largest number, so that the cap below changes nothing.
    const qint64 total = block.empty() ? std::numeric_limits<qint64>::max()
                                       : count(block.front()).value_or(std::numeric_limits<qint64>::max());
    const QHash<QString, qint64>& ranked = located.isEmpty() ? named : located;
    std::vector<Blame> out;
    for (auto it = ranked.begin(); it != ranked.end(); ++it)
        out.push_back({it.key(), it.value()});
    // The hash gives its entries in no fixed order; breaking ties by name keeps the list the same
    // from run to run.
    std::sort(out.begin(), out.end(), [](const Blame& a, const Blame& b) {
        return a.count != b.count ? a.count > b.count : a.frame < b.frame;
    });
    if (out.size() > size_t(std::max(limit, 0)))
        out.resize(size_t(std::max(limit, 0)));
    // A function that calls itself stands on several lines of one stack: 30 samples at two depths
    // add up to 60, which a total of 30 brings back to 30.
    for (Blame& entry : out)
        entry.count = std::min(entry.count, total);
    return out;
}

} // namespace mirovanti
