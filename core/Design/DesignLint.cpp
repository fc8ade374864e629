/*
 * Searches source text for patterns and turns what it finds into issues. For one source, check
 * takes the import problems first, then collects the names that hold remote addresses from the
 * whole text, then passes each line with those names to checkLine, and sorts at the end. The form
 * that takes a root reads each file and hands its text to the first form. Both rely on one shared
 * set of compiled patterns, and nothing here parses the code, so a match inside a comment counts
 * too.
 */
#include "core/Design/DesignLint.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignImports.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace mirovanti::DesignLint {

namespace {

// With Unicode properties on, \w and \b treat a letter such as "é" as part of a word, so a pattern
// does not start or stop beside one.
QRegularExpression lintPattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

// Capture group `group` of every match, in order.
QStringList lintMatches(const QRegularExpression& pattern, const QString& line, int group = 0)
{
    QStringList found;
    // A pattern that does not compile finds nothing, so its rule falls silent while the others go
    // on.
    if (!pattern.isValid())
        return found;
    for (auto it = pattern.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The start is -1 when the group took no part in the match. A group that matched empty
        // text is kept, as in href="".
        if (match.capturedStart(group) >= 0)
            found.append(match.captured(group));
    }
    return found;
}

// Puts each distinct item in backticks, in first-seen order: a, b, a lists a and b once.
QString lintList(const QStringList& found)
{
    QStringList unique;
    for (const QString& item : found)
        if (!unique.contains(item))
            unique.append(item);
    for (QString& item : unique)
        item = u'`' + item + u'`';
    return unique.join(QStringLiteral(", "));
}

// Matches a component as a tag, a call or a named import: for Ticker, "<Ticker", "Ticker(" and "{
// Ticker } from". Each capital N in the template is replaced, so the template must hold none but
// the placeholders, and the name goes in unescaped, so it must be free of pattern characters.
QString componentPattern(const QString& name)
{
    return QStringLiteral("(?:<N\\b|\\bN\\s*\\(|\\{[^}]*\\bN\\b[^}]*\\}\\s*from)").replace(u'N', name);
}

// The compiled patterns. The constant and defaultExport patterns run over a whole source and
// remote tests an address already captured; the others see one line at a time, so a construct
// broken over two lines can escape them.
struct LintRules {
    // The guards on both sides keep "my-bg-red-500" and "bg-red-500-x" out, while
    // "hover:bg-red-500" still matches because a colon is not in the guard.
    QRegularExpression rawColor = lintPattern(QStringLiteral(
        "(?<![\\w-])(?:bg|text|border|from|to|via|ring|fill|stroke)-(?:slate|gray|zinc|neutral|stone|red|orange|amber|"
        "yellow|lime|green|emerald|teal|cyan|sky|blue|indigo|violet|purple|fuchsia|pink|rose)-\\d{2,3}(?![\\w-])"));
    // "min-h-[100dvh]" gives "100dvh"; digits that follow a letter or a dot do not start a match.
    QRegularExpression units = lintPattern(QStringLiteral("(?<![\\w.])\\d+(?:\\.\\d+)?[sdl]?vh\\b"));
    // Takes the class whole, prefixes included, so that checkLine can compare full names.
    // "md:h-screen" gives "h-screen", and "max-w-screen-lg" does not match because more follows.
    QRegularExpression screens = lintPattern(QStringLiteral("(?<![\\w-])(?:[a-z]+-)*[a-z]+-screen(?![\\w-])"));
    QRegularExpression href = lintPattern(QStringLiteral("href\\s*=\\s*\\{?\\s*[\"'`]([^\"'`]*)[\"'`]"));
    // Addresses the page would fetch: an element's source, a CSS image and a fetch call.
    QRegularExpression source = lintPattern(QStringLiteral("(?<![\\w-])src\\s*=\\s*\\{?\\s*[\"'`]([^\"'`]*)[\"'`]"));
    // The quotes are optional in CSS, so the address ends at a quote, a closing parenthesis or a
    // blank.
    QRegularExpression cssURL = lintPattern(QStringLiteral("\\burl\\(\\s*[\"']?([^\"')\\s]*)"));
    QRegularExpression fetch = lintPattern(QStringLiteral("\\bfetch\\s*\\(\\s*[\"'`]([^\"'`]*)[\"'`]"));
    // The same places given a name instead of a literal, and the names given an address.
    QRegularExpression namedSource = lintPattern(QStringLiteral("(?<![\\w-])src\\s*=\\s*\\{?\\s*([A-Za-z_$][\\w$]*)"));
    // Captures the first identifier only: fetch(API) gives "API".
    QRegularExpression namedFetch = lintPattern(QStringLiteral("\\bfetch\\s*\\(\\s*([A-Za-z_$][\\w$]*)"));
    QRegularExpression constant = lintPattern(
        QStringLiteral("\\b(?:const|let|var)\\s+([A-Za-z_$][\\w$]*)\\s*=\\s*[\"'`]([^\"'`]*)[\"'`]"));
    // Matches addresses with a scheme and those that start with "//", which take the page's own
    // scheme; "/assets/a.png" has one slash and stays local.
    QRegularExpression remote {QStringLiteral("^(?:https?:)?//"), QRegularExpression::CaseInsensitiveOption};
    // Channels to another host, named wherever they are used: their address may be made as the page runs.
    QRegularExpression channel = lintPattern(
        QStringLiteral("\\b(new\\s+(?:WebSocket|EventSource|WebTransport)|sendBeacon|XMLHttpRequest)\\s*\\("));
    QRegularExpression iceServer {QStringLiteral("[\"'`]((?:stuns?|turns?):[^\"'`\\s]+)"),
                                  QRegularExpression::CaseInsensitiveOption};
    QRegularExpression todo = lintPattern(QStringLiteral("\\bTODO\\b"));
    QRegularExpression defaultExport = lintPattern(QStringLiteral("export\\s+default\\s+function\\b"));
    std::vector<std::pair<QString, QRegularExpression>> license;

    LintRules()
    {
        for (const auto& [name, pattern] :
             std::vector<std::pair<QString, QString>> {{"gsap.", "\\bgsap\\."},
                                                       {"ScrollTrigger", "\\bScrollTrigger\\b"},
                                                       {"splitText", "\\bsplitText\\b"},
                                                       {"scrambleText", "\\bscrambleText\\b"},
                                                       {"animateLayout", "\\banimateLayout\\b"},
                                                       {"useCurtains", "\\buseCurtains\\b"}})
            license.emplace_back(name, lintPattern(pattern));
        // Words like "Cursor" or "Carousel" can stand in ordinary copy, so these need the tag,
        // call or import form and not just the word.
        for (const char* name : {"Typewriter", "AnimateNumber", "Ticker", "Carousel", "Cursor"})
            license.emplace_back(QString::fromLatin1(name), lintPattern(componentPattern(QString::fromLatin1(name))));
    }
};

// Built at the first call and kept, so the patterns are compiled once and not for each line.
const LintRules& rules()
{
    static const LintRules instance;
    return instance;
}

// The names the file gives an address off the machine, with their addresses.
QHash<QString, QString> remoteConstants(const QString& source)
{
    // Works on the whole source because a constant is mostly declared on another line than the one
    // using it. Scope is ignored: a name declared twice keeps its last remote address, even when
    // another declaration gives it a local one.
    const LintRules& r = rules();
    QHash<QString, QString> names;
    QRegularExpressionMatchIterator it = r.constant.globalMatch(source);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (r.remote.match(match.captured(2)).hasMatch())
            names.insert(match.captured(1), match.captured(2));
    }
    return names;
}

// Applies the rules independently, so one line can give several issues. Each rule joins its finds
// into a single issue, except "viewport", which can give two: "h-[100vh] w-screen" is reported
// once for the unit and once for the class.
void checkLine(const QString& line, int number, const QString& file, const QHash<QString, QString>& remoteNames,
               std::vector<Issue>& issues)
{
    const LintRules& r = rules();
    const auto report = [&](const char* rule, const QString& message) {
        issues.push_back({file, number, QString::fromLatin1(rule), message});
    };
    if (const QStringList found = lintMatches(r.rawColor, line); !found.isEmpty())
        report("raw-color", lintList(found) + QStringLiteral(" \u2014 use theme.json tokens (bg-brand-500, text-ink-700) instead"));
    if (const QStringList found = lintMatches(r.units, line); !found.isEmpty())
        report("viewport", lintList(found) + QStringLiteral(" \u2014 let height follow content; `min-h-screen` is the only screen height"));
    QStringList screens = lintMatches(r.screens, line);
    // Compares the full class name, so "max-h-screen" stays in the list although it ends in an
    // allowed one.
    screens.removeIf([](const QString& name) { return name == u"h-screen" || name == u"min-h-screen"; });
    if (!screens.isEmpty())
        report("viewport", lintList(screens) + QStringLiteral(" \u2014 only `h-screen` and `min-h-screen` are allowed"));
    QStringList apis;
    for (const auto& [name, pattern] : r.license)
        if (pattern.isValid() && pattern.match(line).hasMatch())
            apis.append(name);
    if (!apis.isEmpty())
        report("license", lintList(apis) + QStringLiteral(" \u2014 GSAP and Motion+ never run in the builder; use Motion, CSS or WAAPI"));
    QStringList targets = lintMatches(r.href, line, 1);
    targets.removeIf([](const QString& target) { return target.startsWith(u'#'); });
    if (!targets.isEmpty())
        report("navigation", QStringLiteral("href ") + lintList(targets)
                                 + QStringLiteral(" \u2014 the preview is one screen; use `#anchor` or a button"));
    // The three patterns capture local addresses too; the filter below keeps only those that lead
    // off the machine.
    QStringList remote = lintMatches(r.source, line, 1) + lintMatches(r.cssURL, line, 1) + lintMatches(r.fetch, line, 1);
    remote.removeIf([&](const QString& address) { return !r.remote.match(address).hasMatch(); });
    // Reports the address and not the name: after const HERO = "//cdn/a.png", the line with
    // src={HERO} lists "//cdn/a.png". A name missing from the table is passed over.
    for (const QString& name : lintMatches(r.namedSource, line, 1) + lintMatches(r.namedFetch, line, 1))
        if (const auto address = remoteNames.constFind(name); address != remoteNames.cend())
            remote.append(*address);
    // Uneven blanks shrink to one, so two spellings of "new WebSocket" count as the same item in
    // lintList.
    for (const QString& call : lintMatches(r.channel, line, 1))
        remote.append(call.simplified());
    remote += lintMatches(r.iceServer, line, 1);
    if (!remote.isEmpty())
        report("remote", lintList(remote)
                             + QStringLiteral(" \u2014 the preview has no network; use `/assets/<name>.png`, inline SVG or"
                                              " data written into the file"));
    QStringList copy;
    // Looks for the text anywhere, in either case, so "Lorem ipsum" lists both words.
    for (const char* text : {"lorem", "ipsum"})
        if (line.contains(QLatin1String(text), Qt::CaseInsensitive))
            copy.append(QString::fromLatin1(text));
    if (r.todo.match(line).hasMatch())
        copy.append(QStringLiteral("TODO"));
    if (line.contains(QLatin1String("placeholder text"), Qt::CaseInsensitive))
        copy.append(QStringLiteral("placeholder text"));
    if (!copy.isEmpty())
        report("placeholder", lintList(copy) + QStringLiteral(" \u2014 write real copy for this project"));
}

} // namespace

QString Issue::rendered() const
{
    return file + u':' + QString::number(line) + QStringLiteral(": ") + rule + QStringLiteral(": ") + message;
}

std::vector<Issue> check(const QString& source, const QString& file)
{
    std::vector<Issue> issues;
    // Only the problems are used here; the rest of the rewrite's result is dropped.
    for (const DesignImports::Problem& problem : DesignImports::rewrite(source, file).problems)
        issues.push_back({file, problem.line, QStringLiteral("import"), problem.message});
    const QHash<QString, QString> remoteNames = remoteConstants(source);
    // Empty parts are kept, so the index plus one is the true line number.
    const QStringList lines = source.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        checkLine(lines[i], int(i) + 1, file, remoteNames, issues);
    if (file.section(u'/', -1) != designSystemFile && !rules().defaultExport.match(source).hasMatch())
        issues.push_back({file, 1, QStringLiteral("default-export"),
                          QStringLiteral("missing `export default function <Name>()` \u2014 the preview renders it")});
    // Being stable, the sort leaves issues of the same line and rule in the order they were found.
    std::stable_sort(issues.begin(), issues.end(), [](const Issue& a, const Issue& b) {
        return a.line != b.line ? a.line < b.line : a.rule < b.rule;
    });
    return issues;
}

QStringList files(const QString& root)
{
    QStringList list = DesignArtboards::list(root);
    if (DesignFiles(root).exists(designSystemFile))
        list.append(designSystemFile);
    return list;
}

std::vector<Issue> check(const QString& root, const QStringList& files)
{
    const DesignFiles design(root);
    std::vector<Issue> issues;
    for (const QString& file : files) {
        QString source;
        try {
            source = design.readText(file);
        } catch (const Error&) {
            // One unreadable file becomes an issue and the loop goes on. The result follows the
            // order of the given files and is sorted only within each.
            issues.push_back({file, 1, QStringLiteral("missing"), QStringLiteral("cannot read the file")});
            continue;
        }
        const std::vector<Issue> found = check(source, file);
        issues.insert(issues.end(), found.begin(), found.end());
    }
    return issues;
}

} // namespace mirovanti::DesignLint
