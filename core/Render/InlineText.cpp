#include "Render/InlineText.h"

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
        case '*': case '_': case '`': case '~': case '[': case '<': case '&': case '\\': case '\n':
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

} // namespace

InlineText InlineText::plain(const QString& text)
{
    InlineText out;
    appendInlineRun(out, text, 0, {});
    return out;
}

std::optional<InlineText> InlineText::fromMarkdown(const QString& markdown)
{
    if (!mayHoldInlineMarkup(markdown))
        return plain(markdown);

    // The text is read as the content of an ATX heading, whose content is
    // inline only: "- x", "1. x", "> x" or "    x" stay text. Leading blanks,
    // which the heading would drop, are kept aside, and a closing "#" is
    // escaped so that it is not taken for the heading's closing sequence.
    qsizetype lead = 0;
    while (lead < markdown.size() && markdown.at(lead).isSpace())
        ++lead;
    QString body = markdown.mid(lead);
    if (body.endsWith(QLatin1Char('#')))
        body.insert(body.size() - 1, QLatin1Char('\\'));
    const QByteArray source = "# " + body.toUtf8();

    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, CmarkParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_DEFAULT | CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE));
    if (cmark_syntax_extension* strike = cmark_find_syntax_extension("strikethrough"))
        cmark_parser_attach_syntax_extension(parser.get(), strike);
    cmark_parser_feed(parser.get(), source.constData(), size_t(source.size()));
    std::unique_ptr<cmark_node, CmarkNodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return std::nullopt;

    InlineText out;
    appendInlineRun(out, markdown.left(lead), 0, {});
    int intents = 0;
    QList<int> intentStack;
    QStringList linkStack;
    int headings = 0;
    std::unique_ptr<cmark_iter, CmarkIterDeleter> iter(cmark_iter_new(document.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        const QString link = linkStack.isEmpty() ? QString() : linkStack.back();
        const auto literal = [node] { return QString::fromUtf8(cmark_node_get_literal(node)); };
        if (type == CMARK_NODE_DOCUMENT)
            continue;
        if (type == CMARK_NODE_HEADING) {
            if (event == CMARK_EVENT_ENTER && ++headings > 1)
                return std::nullopt;
            continue;
        }
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            appendInlineRun(out, literal(), intents, link);
            break;
        case CMARK_NODE_CODE:
            appendInlineRun(out, literal(), intents | code, link);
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
                    intents |= emphasized;
                else if (type == CMARK_NODE_STRONG)
                    intents |= stronglyEmphasized;
                if (type == CMARK_NODE_LINK)
                    linkStack.append(QString::fromUtf8(cmark_node_get_url(node)));
            } else {
                intents = intentStack.takeLast();
                if (type == CMARK_NODE_LINK)
                    linkStack.removeLast();
            }
            break;
        default:
            // Only the heading's own inline content is expected; strikethrough
            // is the one extension node.
            if (qstrcmp(cmark_node_get_type_string(node), "strikethrough") != 0)
                return std::nullopt;
            if (event == CMARK_EVENT_ENTER) {
                intentStack.append(intents);
                intents |= strikethrough;
            } else {
                intents = intentStack.takeLast();
            }
            break;
        }
    }
    return out;
}

} // namespace mirovanti
