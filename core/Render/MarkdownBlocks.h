#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace mirovanti {

// The line-based block reader of agent replies. It knows a fixed set of line
// forms, never fails, and leaves inline markup in the text for rendering.
// Lists are flat (an item carries its depth) and each quote line is a block.
struct MarkdownBlocks {
    enum class Column { leading, center, trailing };

    struct Heading {
        QString text;
        int level = 1; // 4 is also the bold lead of a paragraph
        bool operator==(const Heading&) const = default;
    };
    struct Paragraph {
        QString text;
        bool operator==(const Paragraph&) const = default;
    };
    struct Bullet {
        QString text;
        int depth = 0;
        bool operator==(const Bullet&) const = default;
    };
    struct Task {
        QString text;
        bool done = false;
        int depth = 0;
        bool operator==(const Task&) const = default;
    };
    struct Numbered {
        QString text;
        qint64 index = 0; // as written in the text
        int depth = 0;
        bool operator==(const Numbered&) const = default;
    };
    struct Quote {
        QString text;
        bool operator==(const Quote&) const = default;
    };
    struct Code {
        QString content;
        QString language;
        bool operator==(const Code&) const = default;
    };
    struct Table {
        QStringList header;
        QList<QStringList> rows; // a row may have fewer or more cells than the header
        QList<Column> columns;   // one per cell of the separator line
        bool operator==(const Table&) const = default;
    };
    struct Rule {
        bool operator==(const Rule&) const = default;
    };

    using Block = std::variant<Heading, Paragraph, Bullet, Task, Numbered, Quote, Code, Table, Rule>;

    // The blocks of a whole text, in text order.
    static QList<Block> blocks(const QString& text);
    // The words a text shows, its markup read away and its blocks (a table's
    // cells too) joined by spaces: a one-line preview of a reply.
    static QString plainText(const QString& text);

    struct Lead {
        QString lead;
        QString rest;
        bool operator==(const Lead&) const = default;
    };
    // The bold lead of a paragraph ("**Summary:** rest") split from the rest.
    static std::optional<Lead> lead(const QString& paragraph);

    static bool isTableSeparator(const QString& line);
    static QStringList cells(const QString& line);
    static QList<Column> columnAlignments(const QString& separator);
    // List depth 0 to 3 of a raw line: spaces count 1, tabs 4, two per level.
    static int indent(const QString& rawLine);

    struct NumberedItem {
        qint64 number = 0;
        QString content;
        bool operator==(const NumberedItem&) const = default;
    };
    static std::optional<NumberedItem> numberedItem(const QString& trimmedLine);
};

} // namespace mirovanti
