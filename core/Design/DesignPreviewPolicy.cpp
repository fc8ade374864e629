/*
 * Writes the policy as one string and inserts it into a page's bytes as a <meta> element.
 * withPolicy() looks for an existing <head> first, then for a doctype, and otherwise puts a new
 * head at the very start.
 */
#include "core/Design/DesignPreviewPolicy.h"

#include "core/Design/DesignPreviewFonts.h"
#include "core/Design/DesignPreviewShell.h"
#include "core/Design/DesignRuntimeResources.h"

#include <QRegularExpression>
#include <QStringList>

namespace mirovanti::DesignPreviewPolicy {

QString contentSecurityPolicy()
{
    // The same three sources serve every directive; only script-src and style-src add to them
    // below.
    const QString own = DesignRuntimeResources::scheme + QStringLiteral(": data: blob:");
    QStringList directives;
    for (const char* name : {"default-src", "connect-src", "img-src", "media-src", "font-src", "frame-src",
                             "child-src", "worker-src", "object-src", "manifest-src", "form-action"})
        directives << QString::fromLatin1(name) + u' ' + own;
    // Babel compiles the artboard into inline and evaluated code; the two
    // remote addresses are redirected to shipped copies by the profile.
    directives << QStringLiteral("script-src ") + own + QStringLiteral(" 'unsafe-inline' 'unsafe-eval' ")
            + DesignPreviewShell::tailwindScript;
    directives << QStringLiteral("style-src ") + own + QStringLiteral(" 'unsafe-inline' https://")
            + DesignPreviewFonts::stylesheetHost;
    return directives.join(QStringLiteral("; "));
}

QByteArray withPolicy(const QByteArray& html)
{
    const QByteArray meta = QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"")
        + contentSecurityPolicy().toHtmlEscaped().toUtf8() + QByteArrayLiteral("\">");
    // After "head" the pattern accepts only white space or ">", so "<header>" is not taken for the
    // head.
    static const QRegularExpression head(QStringLiteral("<head(?:\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!doctype[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(html);
    const QRegularExpressionMatch opened = head.match(text);
    if (opened.hasMatch()) {
        // The match counts UTF-16 units while html is UTF-8 bytes, so the text up to the match is
        // encoded again to get its byte length. One "é" before the head is one unit but two bytes,
        // and using the match position directly would cut one byte too early.
        const qsizetype at = QStringView(text).left(opened.capturedEnd()).toUtf8().size();
        return html.left(at) + meta + html.mid(at);
    }
    // Before anything the parser would put in a body, after a doctype that keeps standards mode.
    const QRegularExpressionMatch declared = doctype.match(text);
    const qsizetype at = declared.hasMatch() ? QStringView(text).left(declared.capturedEnd()).toUtf8().size() : 0;
    return html.left(at) + QByteArrayLiteral("<head>") + meta + QByteArrayLiteral("</head>") + html.mid(at);
}

} // namespace mirovanti::DesignPreviewPolicy
