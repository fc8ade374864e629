#include "core/Render/InlineText.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <memory>
#include <mutex>

namespace mirovanti {

namespace {

// Characters that can start inline markup; a text without any is plain.
bool mayHoldInlineMarkup(const QString& text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '*': case '_': case '`': case '~': case '[': case '<': case '&': case '\\':
            return true;
        default:
            break;
        }
    }
    return false;
}

void appendInlineRun(InlineText& out, const QString& text, int intents, const QString& link)
{
    if (text.isEmpty())
        return;
    if (!out.runs.isEmpty() && out.runs.back().intents == intents && out.runs.back().link == link)
        out.runs.back().length += text.size();
    else
        out.runs.append({out.text.size(), text.size(), intents, link});
    out.text += text;
}

struct CmarkNodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct CmarkParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct CmarkIterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// The runs of one heading's inline content; false when it holds anything else.
bool readHeadingRuns(cmark_node* heading, InlineText& out)
{
    int intents = 0;
    QList<int> intentStack;
    QStringList linkStack;
    std::unique_ptr<cmark_iter, CmarkIterDeleter> iter(cmark_iter_new(heading));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        const QString link = linkStack.isEmpty() ? QString() : linkStack.back();
        const auto literal = [node] { return QString::fromUtf8(cmark_node_get_literal(node)); };
        if (node == heading)
            continue;
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            appendInlineRun(out, literal(), intents, link);
            break;
        case CMARK_NODE_CODE:
            appendInlineRun(out, literal(), intents | InlineText::code, link);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            appendInlineRun(out, QStringLiteral("\n"), intents, link);
            break;
        case CMARK_NODE_EMPH:
        case CMARK_NODE_STRONG:
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            if (event == CMARK_EVENT_ENTER) {
                intentStack.append(intents);
                if (type == CMARK_NODE_EMPH)
                    intents |= InlineText::emphasized;
                else if (type == CMARK_NODE_STRONG)
                    intents |= InlineText::stronglyEmphasized;
                if (type == CMARK_NODE_LINK)
                    linkStack.append(QString::fromUtf8(cmark_node_get_url(node)));
            } else {
                intents = intentStack.takeLast();
                if (type == CMARK_NODE_LINK)
                    linkStack.removeLast();
            }
            break;
        default:
            // Strikethrough is the one extension node.
            if (qstrcmp(cmark_node_get_type_string(node), "strikethrough") != 0)
                return false;
            if (event == CMARK_EVENT_ENTER) {
                intentStack.append(intents);
                intents |= InlineText::strikethrough;
            } else {
                intents = intentStack.takeLast();
            }
            break;
        }
    }
    return true;
}

} // namespace

InlineText InlineText::plain(const QString& text)
{
    InlineText out;
    appendInlineRun(out, text, 0, {});
    return out;
}

std::optional<InlineText> InlineText::fromMarkdown(const QString& markdown)
{
    return fromMarkdown(QStringList {markdown}).front();
}

QList<std::optional<InlineText>> InlineText::fromMarkdown(const QStringList& texts)
{
    QList<std::optional<InlineText>> out(texts.size());
    // Each text is read as the content of an ATX heading, one line each, in
    // one document: heading content is inline only, so "- x", "1. x", "> x"
    // or "    x" stay text. Leading blanks, which the heading would drop, are
    // kept aside, and a closing "#" is escaped so that it is not taken for the
    // heading's closing sequence. Texts without markup skip the parser.
    QByteArray source;
    QList<qsizetype> parsed; // indices of the texts in the document, in order
    QList<qsizetype> leads;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            continue; // one line per heading: such a text is shown as it stands
        if (!mayHoldInlineMarkup(text)) {
            out[i] = plain(text);
            continue;
        }
        qsizetype lead = 0;
        while (lead < text.size() && text.at(lead).isSpace())
            ++lead;
        QString body = text.mid(lead);
        if (body.endsWith(QLatin1Char('#')))
            body.insert(body.size() - 1, QLatin1Char('\\'));
        source += "# " + body.toUtf8() + '\n';
        parsed.append(i);
        leads.append(lead);
    }
    if (parsed.isEmpty())
        return out;

    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, CmarkParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE));
    if (cmark_syntax_extension* strike = cmark_find_syntax_extension("strikethrough"))
        cmark_parser_attach_syntax_extension(parser.get(), strike);
    cmark_parser_feed(parser.get(), source.constData(), size_t(source.size()));
    std::unique_ptr<cmark_node, CmarkNodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return out;

    qsizetype heading = 0;
    for (cmark_node* node = cmark_node_first_child(document.get()); node; node = cmark_node_next(node), ++heading) {
        if (heading >= parsed.size() || cmark_node_get_type(node) != CMARK_NODE_HEADING)
            return QList<std::optional<InlineText>>(texts.size()); // not what was fed: read nothing
        const qsizetype index = parsed[heading];
        InlineText text;
        appendInlineRun(text, texts[index].left(leads[heading]), 0, {});
        if (readHeadingRuns(node, text))
            out[index] = std::move(text);
    }
    return out;
}

} // namespace mirovanti
