/*
 * Builds the plain-text summaries that open a fresh engine session, held to a limit in UTF-8
 * bytes. Both public builders sort the conversation's rows once, then hand assemble a header, a
 * rule for the first request's share and a callback that makes the middle sections. The budget is
 * spent on the header, the first request and the newest rows before the middle gets what is left,
 * although the middle is printed ahead of the newest rows. The sorted rows only point into the
 * caller's items, and no state but constant patterns and key names outlives a call.
 */
#include "core/Sessions/SessionHandoffSummary.h"

#include "core/Harness/HarnessText.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>
#include <set>

namespace mirovanti::SessionHandoffSummary {

namespace {

const QString closingInstruction =
    QStringLiteral("Do not repeat tool actions already performed. Check the current state of files before making "
                   "changes.");
// Shared by assemble, which shows at most this many of the newest rows, and text, which lists
// earlier requests only from the rows before them. Both must use the same number, or requests
// would be repeated or left out.
constexpr int recentRowLimit = 6;

QString clip(const QString& text, qsizetype bytes)
{
    return text::leadingUtf8Bytes(text, bytes);
}

qsizetype bytesOf(const QString& text)
{
    return text::utf8Size(text);
}

// What "\\s" matches with Unicode properties: separators, the ASCII
// controls from tab to carriage return, U+0085 and U+180E. Tested by hand
// for speed: the summaries walk every row of long transcripts.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || u == 0x85 || u == 0x180E)
        return true;
    // The no-break space U+00A0 is a Separator_Space, so it counts as blank too.
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// Every run of white space made one space, both ends trimmed.
QString flat(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool gap = false;
    for (const QChar c : text) {
        if (isBlank(c)) {
            // A gap is only noted once something has been written and only turned into a space
            // before the next character, so neither end gets one. "  a \n b " becomes "a b".
            gap = !out.isEmpty();
            continue;
        }
        if (gap)
            out += QLatin1Char(' ');
        gap = false;
        out += c;
    }
    return out;
}

// Walks objects and arrays to any depth and takes strings found under one of the path keys.
// {"edits": [{"file_path": "a.cpp"}]} gives a.cpp. A bare string inside an array has no key of its
// own and is passed over, even when the array sits under "path". The set sorts the paths and drops
// repeats.
void collectPaths(const Json& value, std::set<QString>& into)
{
    static const std::set<std::string> pathKeys = {"path", "file_path", "file", "filename", "target_file"};
    if (value.is_object()) {
        for (auto entry = value.begin(); entry != value.end(); ++entry) {
            if (pathKeys.contains(entry.key()) && entry->is_string())
                into.insert(flat(QString::fromStdString(entry->get<std::string>())));
            else
                collectPaths(*entry, into);
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            collectPaths(element, into);
    }
}

QString section(const QString& heading, const QStringList& lines, qsizetype budget)
{
    // The heading counts against the budget, and the cut takes from the end, so the last lines go
    // first.
    return clip(heading + lines.join(QLatin1Char('\n')), budget);
}

// The lines of a text, split at every line break Unicode knows (CR LF among
// them), empty ones dropped.
QList<QStringView> nonEmptyLines(QStringView text)
{
    // The pieces are views into the text, so the string behind it must outlive the list.
    QList<QStringView> lines;
    qsizetype start = 0;
    // Runs one step past the end, where a line feed is assumed, so the last line is closed like
    // the others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t u = i < text.size() ? text[i].unicode() : u'\n';
        if (u != u'\n' && u != 0x0B && u != u'\f' && u != u'\r' && u != 0x85 && u != 0x2028 && u != 0x2029)
            continue;
        // Between CR and LF the piece is empty, which is why the pair makes one break and not an
        // extra line.
        if (i > start)
            lines << text.mid(start, i - start);
        start = i + 1;
    }
    return lines;
}

// The text with the white space after each ".", "!" or "?" made one line
// break, so each sentence ends its own line.
QString sentencePerLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        // The mark must be followed by white space, so "main.cpp" and "3.14" stay whole, while
        // "Stop!  Go" becomes two lines.
        if ((c == u'.' || c == u'!' || c == u'?') && i + 1 < text.size() && isBlank(text[i + 1])) {
            while (i + 1 < text.size() && isBlank(text[i + 1]))
                ++i;
            out += QLatin1Char('\n');
        }
    }
    return out;
}

// The user's standing rules: sentences that say never, must, only, always...
QStringList constraints(const QStringList& texts)
{
    static const QRegularExpression rule(QStringLiteral("\\b(never|don't|don’t|do not|must|only|always)\\b"),
                                         QRegularExpression::CaseInsensitiveOption
                                             | QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> seen;
    QStringList out;
    for (const QString& text : texts) {
        // Kept in a named string because the views of the loop below point into it.
        const QString lines = sentencePerLine(text);
        for (const QStringView line : nonEmptyLines(lines)) {
            QString sentence = flat(line);
            qsizetype from = 0, to = sentence.size();
            // End marks come off both ends, so "Never push." and "never push!" share a key and
            // only the first is listed.
            const auto isEnd = [](QChar c) { return c == u'.' || c == u'!' || c == u'?'; };
            while (from < to && isEnd(sentence[from]))
                ++from;
            while (to > from && isEnd(sentence[to - 1]))
                --to;
            sentence = sentence.mid(from, to - from);
            if (!rule.match(sentence).hasMatch())
                continue;
            // The key is the whole sentence, taken before the cut to 300 bytes, so two long rules
            // that differ only near their end both stay.
            const QString key = sentence.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out << QStringLiteral("- ") + clip(sentence, 300);
        }
    }
    return out;
}

// The bullet, heading and numbered lines of the replies: what was decided
// and what is still open.
std::pair<QStringList, QStringList> outline(const QStringList& texts)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+[.)] "));
    static const QRegularExpression openWork(
        QStringLiteral("\\b(todo|next|open|remaining|pending|follow[- ]up|blocked|not yet|still|unresolved|need "
                       "to|needs)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QSet<QString> seen;
    QStringList decisions;
    QStringList open;
    for (const QString& text : texts)
        for (const QStringView line : nonEmptyLines(text)) {
            qsizetype from = 0, to = line.size();
            while (from < to && (line[from] == u' ' || line[from] == u'\t'))
                ++from;
            while (to > from && (line[to - 1] == u' ' || line[to - 1] == u'\t'))
                --to;
            const QString trimmed = line.mid(from, to - from).toString();
            // The mark needs its space: "- a" is a bullet and "-a" is not. A heading only needs
            // its "#".
            const bool bullet = trimmed.startsWith(QStringLiteral("- ")) || trimmed.startsWith(QStringLiteral("* "))
                || trimmed.startsWith(QStringLiteral("• "));
            if (!bullet && !trimmed.startsWith(u'#') && !numbered.match(trimmed).hasMatch())
                continue;
            qsizetype lead = 0;
            // Takes off any mix of marks and spaces, so "## - Plan" leaves "Plan". Marks at the
            // end of the line stay.
            while (lead < trimmed.size() && QStringView(u"#-*• ").contains(trimmed[lead]))
                ++lead;
            QString body = flat(trimmed.mid(lead));
            // The number goes after the marks, so "1. Add tests" and "- 1. Add tests" both become
            // "Add tests" and count as one entry.
            body.remove(numbered);
            // Fewer than three characters say too little to list; "- ok" is dropped here.
            if (body.size() < 3)
                continue;
            // One set serves both lists, so a line that several replies repeat is listed once,
            // where it first came up.
            const QString key = body.toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // The wording picks the list: "Still need to test" goes to the open tasks, "Use one
            // queue" to the decisions.
            const QString entry = QStringLiteral("- ") + clip(body, 300);
            (openWork.match(body).hasMatch() ? open : decisions) << entry;
        }
    return {decisions, open};
}

// The pointers lead into the vector given to sortRows, which must stay alive and unchanged as long
// as this is used.
struct Rows {
    std::vector<const HarnessItem*> conversation; // user and assistant rows
    std::vector<const HarnessItem*> tools;
    // Null when the conversation has no user row; assemble then writes a fixed sentence in place
    // of the request.
    const HarnessItem* firstUser = nullptr;
    std::set<QString> paths; // every path a tool names, sorted
};

// Rows of other kinds than user, assistant and tool are left out of the summaries altogether.
Rows sortRows(const std::vector<HarnessItem>& items)
{
    Rows rows;
    for (const HarnessItem& row : items) {
        if (row.kind() == HarnessItem::Kind::user || row.kind() == HarnessItem::Kind::assistant)
            rows.conversation.push_back(&row);
        else if (row.kind() == HarnessItem::Kind::tool)
            rows.tools.push_back(&row);
    }
    const auto found = std::find_if(rows.conversation.begin(), rows.conversation.end(),
                                    [](const HarnessItem* row) { return row->kind() == HarnessItem::Kind::user; });
    rows.firstUser = found != rows.conversation.end() ? *found : nullptr;
    for (const HarnessItem* row : rows.tools)
        collectPaths(row->input(), rows.paths);
    return rows;
}

// The budgets of the middle block: P, Q = P / 4, and S (P before it was
// kept from going below 0).
struct MiddleBudget {
    qsizetype whole = 0;
    qsizetype quarter = 0;
    // Can be negative, unlike the other two: with -10 left over, whole and quarter are 0 and this
    // stays -10.
    qsizetype spare = 0;
};

// The skeleton both texts share: header, first request, the middle block
// the text makes, the newest rows verbatim, the closing instruction.
QString assemble(const Rows& rows, const QString& headerText, qsizetype limit,
                 const std::function<qsizetype(qsizetype budget)>& firstRequestBudget, const QString& recentHeading,
                 const std::function<QStringList(const MiddleBudget&)>& middleSections)
{
    if (limit < 1)
        return {};
    // The closing instruction takes 101 bytes and the blank line before it 2, hence 103. A limit
    // of 24000 leaves a budget of 23897. At 103 or below the budget is 0 and only the closing text
    // remains, cut to the limit.
    const qsizetype reserve = std::min<qsizetype>(limit, 103);
    const qsizetype budget = limit - reserve;

    // Keeps a long title from eating the budget: a quarter of 23897 is 5974, so 1500 applies.
    const QString header = clip(headerText, std::min<qsizetype>(budget / 4, 1500));
    const QString request = rows.firstUser ? rows.firstUser->spokenText() : QStringLiteral("No user request recorded.");
    const QString first = QStringLiteral("First request:\n") + clip(request, firstRequestBudget(budget));

    // The longest run of newest rows that fits, each whole; only a newest row
    // that alone exceeds the budget is cut.
    qsizetype recentBudget =
        std::min(std::max<qsizetype>(budget - bytesOf(header) - bytesOf(first) - 80, 0), budget / 2);
    QStringList entries;
    int walked = 0;
    for (auto row = rows.conversation.rbegin(); row != rows.conversation.rend() && walked < recentRowLimit;
         ++row, ++walked) {
        const QString entry = ((*row)->kind() == HarnessItem::Kind::user ? QStringLiteral("User")
                                                                          : QStringLiteral("Assistant"))
            + QStringLiteral(":\n") + (*row)->text();
        // The two extra bytes pay for the blank line that joins the entries.
        const qsizetype cost = bytesOf(entry) + 2;
        if (recentBudget >= cost) {
            // The walk goes from newest to oldest, so each entry is put in front and the result
            // reads in the order of the conversation.
            entries.prepend(entry);
            recentBudget -= cost;
            continue;
        }
        // The walk ends at the first row that does not fit, even if an older, shorter one would,
        // so the shown turns have no hole between them.
        if (entries.isEmpty())
            entries << clip(entry, recentBudget);
        break;
    }
    const QString recent = recentHeading + entries.join(QStringLiteral("\n\n"));

    // A middle block adds one more blank line, two bytes, which the four held back here cover. If
    // the other parts take 13893 of 23897 bytes, 10000 are spare and a quarter is 2500.
    const qsizetype spare =
        budget - bytesOf(header + QStringLiteral("\n\n") + first + QStringLiteral("\n\n") + recent) - 4;
    const qsizetype middleBudget = std::max<qsizetype>(spare, 0);
    const QString middle =
        clip(middleSections({middleBudget, middleBudget / 4, spare}).join(QStringLiteral("\n\n")), middleBudget);

    QStringList blocks = {header, first};
    if (!middle.isEmpty())
        blocks << middle;
    blocks << recent;
    // When the parts still come out too long, the cut falls on the end, which is the newest rows,
    // and never on the closing instruction.
    const QString body = clip(blocks.join(QStringLiteral("\n\n")), budget);
    return clip(body + QStringLiteral("\n\n") + closingInstruction, limit);
}

} // namespace

QString compactionNote(HarnessProvider engine)
{
    return QStringLiteral("Continued in a fresh ") + productName(engine)
        + QStringLiteral(" session with a summary of the earlier conversation. The full history stays here.");
}

QString compaction(const std::vector<HarnessItem>& items, const std::optional<QString>& title, HarnessProvider engine,
                   qsizetype limitBytes)
{
    const Rows rows = sortRows(items);
    // One arg call fills in both values in a single pass, so a title that itself contains "%1" is
    // left as it is.
    const QString header = QStringLiteral("This %1 conversation continues in a fresh session with a summary of the "
                                          "earlier conversation.\nTitle: %2")
                               .arg(productName(engine), title.value_or(QStringLiteral("Untitled session")));
    // The first request gets an eighth of the budget, 2987 bytes of 23897.
    return assemble(
        rows, header, limitBytes, [](qsizetype budget) { return budget / 8; },
        QStringLiteral("Recent turns (verbatim unless truncated):\n"), [&](const MiddleBudget& middle) {
            QStringList replies;
            QStringList requests;
            for (const HarnessItem* row : rows.conversation)
                if (row->kind() == HarnessItem::Kind::assistant)
                    replies << row->text();
                else
                    requests << row->spokenText();
            // Only the last eight replies are searched; with 11 replies the first three are
            // skipped, and with fewer than eight all are read. The user's rules below come from
            // every request.
            const auto [decisions, open] = outline(replies.mid(std::max<qsizetype>(replies.size() - 8, 0)));
            const QStringList rules = constraints(requests);
            QStringList sections;
            if (!decisions.isEmpty())
                sections << section(QStringLiteral("Decisions:\n"), decisions, middle.quarter);
            if (!open.isEmpty())
                sections << section(QStringLiteral("Open tasks:\n"), open, middle.quarter);
            if (!rows.paths.empty())
                sections << section(QStringLiteral("Files touched:\n"),
                                    QStringList(rows.paths.begin(), rows.paths.end()), middle.quarter);
            // The last section gives up 8 bytes so that the blank lines between four sections, 6
            // bytes, fit too. With 10000 bytes that is 3 times 2500, plus 2492, plus 6, or 9998.
            if (!rules.isEmpty())
                sections << section(QStringLiteral("Constraints:\n"), rules, middle.quarter - 8);
            return sections;
        });
}

QString text(const std::vector<HarnessItem>& items, const std::optional<QString>& title, HarnessProvider engine,
             const std::optional<QString>& fromProfile, const std::optional<QString>& toProfile, qsizetype limitBytes)
{
    const Rows rows = sortRows(items);
    const QString header = QStringLiteral("This %1 conversation continues on another account (%2 → %3) using a "
                                          "summary.\nTitle: %4")
                               .arg(toString(engine), fromProfile.value_or(QStringLiteral("Default")),
                                    toProfile.value_or(QStringLiteral("Default")),
                                    title.value_or(QStringLiteral("Untitled session")));
    // A quarter less 16 bytes goes to the first request, 5958 of 23897. Below a budget of 64 that
    // would turn negative, so 0 is used.
    return assemble(
        rows, header, limitBytes, [](qsizetype budget) { return budget >= 64 ? budget / 4 - 16 : 0; },
        QStringLiteral("Recent exchanges (verbatim unless truncated):\n"), [&](const MiddleBudget& middle) {
            QStringList toolLines;
            for (const HarnessItem* row : rows.tools) {
                // A tool row without a result is described by its arguments instead.
                const QString detail = row->result().isEmpty() ? row->argumentSummary() : row->result();
                // Name and detail are flattened so that each tool keeps to one line, whatever
                // breaks its output holds.
                toolLines << flat(row->name()) + QStringLiteral(" [") + toString(row->status())
                        + QStringLiteral("]: ") + clip(flat(detail), 350);
            }
            QStringList earlier;
            // With 20 conversation rows the first 14 are looked at; the last 6 belong to the
            // recent exchanges.
            const std::size_t reachable =
                rows.conversation.size() > recentRowLimit ? rows.conversation.size() - recentRowLimit : 0;
            for (std::size_t i = 0; i < reachable; ++i) {
                const HarnessItem* row = rows.conversation[i];
                // Compared by address, not by wording: the first request already has its own
                // block, but a later one with the same text is still listed.
                if (row->kind() == HarnessItem::Kind::user && row != rows.firstUser)
                    earlier << clip(flat(row->spokenText()), 250);
            }
            QStringList sections;
            if (!rows.paths.empty())
                sections << section(QStringLiteral("Files mentioned by tools:\n"),
                                    QStringList(rows.paths.begin(), rows.paths.end()), middle.quarter);
            if (!toolLines.isEmpty())
                sections << section(QStringLiteral("Tool results:\n"), toolLines, middle.whole / 2);
            // The 4 bytes pay for the two blank lines between three sections: 2500, 5000 and 2496
            // plus 4 make exactly 10000. From 16 spare bytes on a quarter is at least 4, so the
            // subtraction does not go below 0.
            if (!earlier.isEmpty())
                sections << section(QStringLiteral("Earlier user requests:\n"), earlier,
                                    middle.spare < 16 ? 0 : middle.quarter - 4);
            return sections;
        });
}

} // namespace mirovanti::SessionHandoffSummary
