#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

// One block's text with its inline markup read: the shown characters and runs
// that carry the inline intents (emphasis, strong, code, strikethrough) and links.
struct InlineText {
    enum Intent : int { emphasized = 1, stronglyEmphasized = 2, code = 4, strikethrough = 8 };

    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        int intents = 0;
        QString link; // the destination of a link, empty for none
        bool operator==(const Run&) const = default;
    };

    QString text;
    QList<Run> runs; // contiguous, in order, covering the whole text

    bool operator==(const InlineText&) const = default;

    // The text as it stands, one run without intents.
    static InlineText plain(const QString& text);
    // Reads CommonMark inline markup (emphasis, strong, "~~" strikethrough,
    // code spans, links) of one line of text, keeping its whitespace. Block
    // syntax is not read. None when the markup cannot be read.
    static std::optional<InlineText> fromMarkdown(const QString& markdown);
    // The same for many texts at once (one parser for all), in order. A text
    // holding a line break is not read.
    static QList<std::optional<InlineText>> fromMarkdown(const QStringList& texts);
};

} // namespace mirovanti
