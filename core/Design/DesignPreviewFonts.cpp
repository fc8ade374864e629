/*
 * Answers stylesheet and font requests for the Inter families from the installed font folder.
 * localStylesheet() maps a remote stylesheet address to one under the shell's font prefix, keeping
 * the query; response() takes such an address, parses the families out of the query and writes a
 * @font-face rule for each requested face whose file exists. Those rules point back under the same
 * prefix, where response() also serves the .otf files. faceFile() names the file both for the
 * existence check and for the rule, which keeps the two in step.
 */
#include "core/Design/DesignPreviewFonts.h"

#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>
#include <set>
#include <utility>

namespace mirovanti::DesignPreviewFonts {

namespace {

using Face = std::pair<bool, int>; // italic, weight

const QString shippedFontsFolder = QStringLiteral("/usr/share/fonts/opentype/inter");
const QStringList shippedFamilies = {QStringLiteral("Inter"), QStringLiteral("Inter Display")};

QString weightName(int weight)
{
    switch (weight) {
    case 100: return QStringLiteral("Thin");
    case 200: return QStringLiteral("ExtraLight");
    case 300: return QStringLiteral("Light");
    case 500: return QStringLiteral("Medium");
    case 600: return QStringLiteral("SemiBold");
    case 700: return QStringLiteral("Bold");
    case 800: return QStringLiteral("ExtraBold");
    case 900: return QStringLiteral("Black");
    default: return {};
    }
}

// "Inter-Regular.otf", "Inter-Italic.otf", "InterDisplay-BoldItalic.otf".
QString faceFile(const QString& family, const Face& face)
{
    // Weight 400 has no name, so upright 400 leaves the style empty and becomes "Regular", while
    // italic 400 stays "Italic". Any other unnamed weight would read the same as 400, but the
    // parsers below yield only hundreds from 100 to 900.
    QString style = weightName(face.second) + (face.first ? QStringLiteral("Italic") : QString());
    if (style.isEmpty())
        style = QStringLiteral("Regular");
    return QString(family).remove(u' ') + u'-' + style + QStringLiteral(".otf");
}

// The weights a tuple names: one, or every hundred of a "100..900" range.
std::vector<int> fontWeights(const QString& text)
{
    const QStringList range = text.split(QStringLiteral(".."));
    bool ok = false, okEnd = false;
    const int from = range.value(0).toInt(&ok);
    // A lone number is treated as a range of one, so "400" gives 400 for both ends. Text that is
    // not a number, or that has more than one "..", yields no weights.
    const int to = range.size() == 2 ? range[1].toInt(&okEnd) : from;
    if (!ok || (range.size() == 2 && !okEnd) || range.size() > 2)
        return {};
    std::vector<int> weights;
    // Only whole hundreds come out: "350..650" gives 400, 500 and 600, and a lone "450" gives
    // nothing.
    for (int weight = 100; weight <= 900; weight += 100)
        if (weight >= from && weight <= to)
            weights.push_back(weight);
    return weights;
}

// "Inter:ital,wght@0,400;1,700", "Inter:wght@400;600" or "Inter".
std::pair<QString, std::set<Face>> css2Family(const QString& spec)
{
    const qsizetype colon = spec.indexOf(u':');
    // Without a colon, left(-1) returns the whole text, so the name is already right for the early
    // return below.
    const QString name = spec.left(colon).trimmed();
    std::set<Face> faces;
    if (colon < 0) {
        faces.insert({false, 400});
        return {name, faces};
    }
    const QString axesAndTuples = spec.mid(colon + 1);
    const qsizetype at = axesAndTuples.indexOf(u'@');
    const QStringList axes = axesAndTuples.left(at).split(u',');
    const qsizetype italAxis = axes.indexOf(QStringLiteral("ital"));
    const qsizetype weightAxis = axes.indexOf(QStringLiteral("wght"));
    // Values stand in the order of the axes: for "ital,wght@0,400;1,700" the tuples give upright
    // 400 and italic 700. A tuple whose count differs from the axes is skipped, and without an "@"
    // every tuple is, which leaves the family with no faces.
    for (const QString& tuple : axesAndTuples.mid(at + 1).split(u';', Qt::SkipEmptyParts)) {
        const QStringList values = tuple.split(u',');
        if (at < 0 || values.size() != axes.size())
            continue;
        const bool italic = italAxis >= 0 && values[italAxis] == u"1";
        // Without a wght axis the face counts as 400; a range adds one face for each hundred in
        // it.
        for (const int weight : weightAxis >= 0 ? fontWeights(values[weightAxis]) : std::vector<int> {400})
            faces.insert({italic, weight});
    }
    return {name, faces};
}

// The first stylesheet kind: "Inter:400,700italic|Roboto".
std::vector<std::pair<QString, std::set<Face>>> css1Families(const QString& spec)
{
    std::vector<std::pair<QString, std::set<Face>>> out;
    for (const QString& one : spec.split(u'|', Qt::SkipEmptyParts)) {
        const qsizetype colon = one.indexOf(u':');
        std::set<Face> faces;
        const QStringList variants = colon < 0 ? QStringList {QStringLiteral("400")} : one.mid(colon + 1).split(u',');
        for (QString variant : variants) {
            // The italic mark is noted and then cut off so that a bare weight remains: "700italic"
            // and "700i" both leave "700", while "italic" leaves nothing, which then counts as
            // 400.
            const bool italic = variant.endsWith(u'i') || variant.contains(QStringLiteral("italic"));
            variant.remove(QStringLiteral("italic")).remove(u'i');
            if (variant == u"regular" || variant.isEmpty())
                variant = QStringLiteral("400");
            else if (variant == u"bold")
                variant = QStringLiteral("700");
            for (const int weight : fontWeights(variant))
                faces.insert({italic, weight});
        }
        out.emplace_back(one.left(colon).trimmed(), faces);
    }
    return out;
}

QString faceRule(const QString& family, const Face& face)
{
    return QStringLiteral("@font-face{font-family:\"%1\";font-style:%2;font-weight:%3;font-display:swap;"
                          "src:url(\"%4\") format(\"opentype\")}")
        .arg(family, face.first ? QStringLiteral("italic") : QStringLiteral("normal"), QString::number(face.second),
             DesignRuntimeResources::shellBaseURL + prefix.mid(1) + faceFile(family, face));
}

QByteArray stylesheet(const QUrl& url, const QString& kind, const QString& folder)
{
    std::vector<std::pair<QString, std::set<Face>>> requested;
    for (QString spec : QUrlQuery(url).allQueryItemValues(QStringLiteral("family"), QUrl::FullyDecoded)) {
        // QUrlQuery does not turn a plus sign into a space, so "Inter+Display" has to be changed
        // here to match the name in shippedFamilies.
        spec.replace(u'+', u' ');
        if (kind == u"css2")
            requested.push_back(css2Family(spec));
        else
            for (auto& family : css1Families(spec))
                requested.push_back(std::move(family));
    }
    QStringList rules;
    for (const auto& [family, faces] : requested) {
        if (!shippedFamilies.contains(family))
            continue;
        // The set has already dropped repeated faces and sorted them, upright before italic and
        // then by weight. A face without a file gets no rule, so the page is not sent to an
        // address that has nothing behind it.
        for (const Face& face : faces)
            if (QFileInfo::exists(folder + u'/' + faceFile(family, face)))
                rules << faceRule(family, face);
    }
    return rules.join(u'\n').toUtf8();
}

} // namespace

std::optional<QString> directory()
{
    if (!QFileInfo(shippedFontsFolder).isDir())
        return std::nullopt;
    return shippedFontsFolder;
}

QStringList families()
{
    return shippedFamilies;
}

std::optional<QUrl> localStylesheet(const QUrl& url)
{
    const QString path = url.path();
    if ((url.scheme() != u"https" && url.scheme() != u"http") || url.host() != stylesheetHost
        || (path != u"/css2" && path != u"/css"))
        return std::nullopt;
    // prefix and path each lose their leading slash before they are joined, so "/css2" becomes
    // "fonts/css2" after the shell's base address.
    QUrl local(DesignRuntimeResources::shellBaseURL + prefix.mid(1) + path.mid(1));
    // The query is carried over still encoded, because stylesheet() does the decoding when the
    // address comes back through response().
    local.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return local;
}

bool isFontFile(const QUrl& url)
{
    return (url.scheme() == u"https" || url.scheme() == u"http") && url.host() == fontFileHost;
}

std::optional<DesignRuntimeResources::Response> response(const QUrl& url, const std::optional<QString>& directory)
{
    const QString path = url.path();
    // None says that the address is not a font address; past this point a Response is returned,
    // even if it holds nothing.
    if (url.scheme() != DesignRuntimeResources::scheme || url.host() != u"shell" || !path.startsWith(prefix))
        return std::nullopt;
    const QString name = path.mid(prefix.size());
    DesignRuntimeResources::Response found;
    found.status = 200;
    if (name == u"css2" || name == u"css") {
        found.mimeType = QStringLiteral("text/css");
        // With no font folder the stylesheet is still answered, with status 200 and an empty body,
        // so it simply defines no faces.
        found.data = directory ? stylesheet(url, name, *directory) : QByteArray();
        return found;
    }
    const bool plain = !name.contains(u'/') && !name.contains(QStringLiteral("..")) && name.endsWith(QStringLiteral(".otf"));
    const std::optional<QByteArray> bytes = directory && plain ? readRegularFile(*directory + u'/' + name) : std::nullopt;
    // A file that cannot be read gives a default Response, not none, since the address does lie
    // under the font prefix.
    if (!bytes)
        return DesignRuntimeResources::Response {};
    found.mimeType = QStringLiteral("font/otf");
    found.data = *bytes;
    return found;
}

} // namespace mirovanti::DesignPreviewFonts
