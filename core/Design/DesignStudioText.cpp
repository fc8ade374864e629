/*
 * Answers the text tools of a design studio server: project search, lint, token export, and
 * listing and applying page templates. Each handler takes the call's JSON arguments, works on the
 * design folder at the context's root, and returns a JSON array holding one text block. Nothing is
 * kept here between calls. Arguments of the wrong JSON type are mostly treated as absent, so a
 * handler falls back to its default or reports the missing one by throwing MCPError. Only applying
 * a template writes a page.
 */
#include "core/Design/DesignStudioMCP.h"

#include "core/Design/DesignLint.h"
#include "core/Design/DesignProjectIndex.h"
#include "core/Design/DesignTemplates.h"
#include "core/Design/DesignTheme.h"
#include "core/Design/DesignTokens.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti::DesignStudioMCP {

namespace {

// Spaces, tabs and other white space at both ends, but no line breaks.
QString trimmedBlanks(const QString& text)
{
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        const bool lineBreak = (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
        return c.isSpace() && !lineBreak;
    };
    // The second loop stops at `from`, so a text of blanks alone gives an empty result instead of
    // a negative length. For "  css\t" the bounds end at 2 and 5, which leaves "css"; a line break
    // stops either loop and stays.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

// The first 600 user-perceived characters and "…" when there are more.
QString shownBody(const QString& body)
{
    // Steps by grapheme, so the cut cannot split a surrogate pair or part a letter from its
    // accent. With exactly 600 characters the last step lands on the end and the body comes back
    // whole; with 601 the loop runs out and the first 600 are kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, body);
    for (int i = 0; i < 600; ++i)
        if (finder.toNextBoundary() < 0 || finder.position() >= body.size())
            return body;
    return body.left(finder.position()) + u'\u2026';
}

} // namespace

Json search(const Json& arguments, const Context& context)
{
    const auto member = arguments.find("query");
    const QString query = member != arguments.end() && member->is_string()
        ? QString::fromStdString(member->get<std::string>()).trimmed()
        : QString();
    if (query.isEmpty())
        throw MCPError(QStringLiteral("query is required"));
    // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int: 0
    // becomes 1, 500 becomes 20, and no limit means 8.
    const int limit = int(std::clamp<qint64>(MCPArgument::wholeNumber(arguments, "limit").value_or(8), 1, 20));
    DesignProjectIndex index(context.root + u'/' + DesignProjectIndex::databasePath);
    // The index has to be rebuilt before the search, or the hits could describe files as they were
    // at an earlier call.
    index.rebuild(context.root);
    const std::vector<DesignProjectHit> hits = index.search(query, limit);
    if (hits.empty())
        return Json::array({block(QStringLiteral("Nothing in the project matches ") + MCPArgument::echoed(query) + u'.')});
    QStringList blocks;
    for (const DesignProjectHit& hit : hits)
        blocks.append(hit.path + u':' + QString::number(hit.line) + QStringLiteral(" \u2014 ") + hit.title + u'\n'
                      + shownBody(hit.body.trimmed()));
    return Json::array({block(blocks.join(QStringLiteral("\n\n---\n\n")))});
}

Json lint(const Json& arguments, const Context& context)
{
    const auto artboard = arguments.find("artboard");
    // An artboard that is blank or no string means the whole project is checked. Otherwise
    // resolveArtboard gets the untouched arguments and gives the one file.
    const bool one = artboard != arguments.end() && artboard->is_string()
        && !QString::fromStdString(artboard->get<std::string>()).trimmed().isEmpty();
    const QStringList files = one ? QStringList {resolveArtboard(arguments, context.root)} : DesignLint::files(context.root);
    QStringList lines;
    for (const DesignLint::Issue& issue : DesignLint::check(context.root, files))
        lines.append(issue.rendered());
    return Json::array({block(lines.isEmpty() ? QStringLiteral("No issues") : lines.join(u'\n'))});
}

Json tokens(const Json& arguments, const Context& context)
{
    const DesignTheme theme = DesignTheme::read(context.root);
    const auto member = arguments.find("format");
    const QString format = member != arguments.end() && member->is_string()
        ? trimmedBlanks(QString::fromStdString(member->get<std::string>()))
        : QStringLiteral("json");
    // A blank format means json, the same as none at all. The comparisons are exact, so "CSS" is
    // refused, and so is "css" followed by a line break, which trimmedBlanks leaves in place.
    if (format == u"json" || format.isEmpty())
        return Json::array({block(DesignTokens::tokensJSON(theme))});
    if (format == u"css")
        return Json::array({block(theme.cssVariables())});
    if (format == u"tailwind")
        return Json::array({block(DesignTokens::tailwindConfig(theme))});
    throw MCPError(QStringLiteral("format must be json, css or tailwind, not ") + format);
}

Json templateList(const Json& arguments, const Context&)
{
    std::vector<DesignTemplate> listed = DesignTemplates::all();
    const auto member = arguments.find("type");
    if (const QString type = member != arguments.end() && member->is_string()
            ? trimmedBlanks(QString::fromStdString(member->get<std::string>()))
            : QString();
        !type.isEmpty()) {
        // all() hands out its own copy of the catalogue, so erasing here does not shrink what
        // later calls see. The match is by exact type.
        std::erase_if(listed, [&](const DesignTemplate& entry) { return entry.type != type; });
        // Only a type that was asked for can fail this way. An empty catalogue listed without a
        // type gives "Templates (0):" and no error.
        if (listed.empty())
            throw MCPError(QStringLiteral("No templates of type ") + type + QStringLiteral(" \u2014 types: ")
                           + DesignTemplates::types().join(QStringLiteral(", ")));
    }
    QStringList lines {QStringLiteral("Templates (") + QString::number(listed.size()) + QStringLiteral("):")};
    for (const DesignTemplate& entry : listed) {
        lines.append(QStringLiteral("- ") + entry.id + QStringLiteral(" \u2014 ") + entry.title + QStringLiteral(" \u00B7 ")
                     + entry.type + QStringLiteral(" \u00B7 ") + entry.device.id() + u' ' + QString::number(entry.device.width()));
        lines.append(QStringLiteral("  sections: ") + entry.sections.join(QStringLiteral(", ")));
        lines.append(QStringLiteral("  motion: ")
                     + (entry.motion.isEmpty() ? QStringLiteral("none") : entry.motion.join(QStringLiteral("; "))));
        lines.append(QStringLiteral("  pattern: ") + entry.pattern + QStringLiteral(" (") + entry.patternTitle + u')');
    }
    lines.append(QString());
    lines.append(QStringLiteral("Get the pattern with design-knowledge `get <pattern>` before applying."));
    return Json::array({block(lines.join(u'\n'))});
}

Json templateApply(const Json& arguments, const Context& context)
{
    const auto id = arguments.find("id");
    const QString trimmed = id != arguments.end() && id->is_string()
        ? trimmedBlanks(QString::fromStdString(id->get<std::string>()))
        : QString();
    if (trimmed.isEmpty())
        throw MCPError(QStringLiteral("id is required"));
    const auto name = arguments.find("name");
    // Only a JSON true allows replacing a page; the string "true" or the number 1 counts as false.
    const auto overwrite = arguments.find("overwrite");
    QString path;
    // Failures of the catalogue, such as an unknown id or a taken name, become MCPError with their
    // wording kept. Other exceptions pass through unchanged.
    try {
        path = DesignTemplates::apply(trimmed, context.root,
                                      name != arguments.end() && name->is_string()
                                          ? std::optional(QString::fromStdString(name->get<std::string>()))
                                          : std::nullopt,
                                      overwrite != arguments.end() && overwrite->is_boolean() && overwrite->get<bool>());
    } catch (const DesignTemplates::Failure& failure) {
        throw MCPError(failure.message());
    }
    // The shot tool is named with the bare stem: "artboards/landing-2.tsx" gives "landing-2.tsx",
    // then "landing-2". Chopping four characters relies on apply returning a path that ends in
    // ".tsx".
    QString artboard = path.section(u'/', -1);
    artboard.chop(4);
    return Json::array({block(QStringLiteral("Wrote ") + path
                              + QStringLiteral(".\nNext: adapt copy, tokens and sections to brief.md; run design_lint; then "
                                               "design_shot ")
                              + artboard + u'.')});
}

} // namespace mirovanti::DesignStudioMCP
