/*
 * Builds the one-line note about a picked element. Each value passes through pickValue, which
 * flattens and shortens it, before it is joined to the others. The file and tag are always named;
 * the other parts appear only when something is left of them.
 */
#include "core/Brisenta/BrisentaPickNote.h"

#include <QStringList>

namespace mirovanti {

namespace {

// One line of at most `limit` characters: control characters (C0, DEL and
// C1, escape among them) become spaces and runs of white space one space.
QString pickValue(const QVariant& value, qsizetype limit)
{
    // A missing entry or a value that is no string counts as empty.
    QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    // Collapsing comes before the cut, so runs of blanks do not use up the limit.
    text = text.simplified();
    return text.size() > limit ? text.left(limit) : text;
}

} // namespace

QString BrisentaPickNote::text(const QString& artboardFile, const QVariantMap& info)
{
    QStringList parts;
    const QString tag = pickValue(info.value(QStringLiteral("tag")), 40);
    // An empty tag is written as <element>.
    parts << QStringLiteral("Picked on the canvas in ") + pickValue(artboardFile, 200) + QStringLiteral(": <")
                 + (tag.isEmpty() ? QStringLiteral("element") : tag) + QLatin1Char('>');
    if (const QString text = pickValue(info.value(QStringLiteral("text")), 140); !text.isEmpty())
        parts << QStringLiteral("text \"") + text + QLatin1Char('"');
    if (const QString classes = pickValue(info.value(QStringLiteral("cls")), 180); !classes.isEmpty())
        parts << QStringLiteral("classes \"") + classes + QLatin1Char('"');
    if (const QString selector = pickValue(info.value(QStringLiteral("selector")), 300); !selector.isEmpty())
        parts << QStringLiteral("selector ") + selector;
    if (const QString html = pickValue(info.value(QStringLiteral("html")), 520); !html.isEmpty())
        parts << QStringLiteral("markup ") + html;
    // The closing space separates the note from the words typed after it.
    return parts.join(QStringLiteral(" — ")) + QLatin1Char(' ');
}

} // namespace mirovanti
