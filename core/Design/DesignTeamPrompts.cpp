/*
 * Builds the instructions given to an image generator for one design job, and makes file-name
 * stems from free text. Both prompts are put together from the same brief, rules and closing text,
 * and take their file names from the job's destinations. They differ in the tool they name, the
 * wording of the aspect ratio and the place where images are saved. Each ends with the exact JSON
 * report line expected back, so the paths listed in a prompt and in its report must stay in step.
 */
#include "core/Design/DesignTeamPrompts.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace mirovanti::DesignTeamPrompts {

namespace {

const QString promptRules = QStringLiteral(
    "\n\nNo real people's faces, brand logos, copyrighted characters, text, or watermarks.\n");
const QString promptClosing = QStringLiteral(
    "\nDo not overwrite existing files. Do not touch any other project files, including manifests.\n"
    "Do not substitute SVG, code, or downloaded images for image generation.\n"
    "Your last line must be this JSON report after every requested file has been saved:\n");

QString absoluteDestination(const QString& root, const QString& relative)
{
    return root + u'/' + relative;
}

QStringList imageNames(const DesignJob& job)
{
    QStringList names;
    // Only the last suffix is dropped, so "assets/hero.v2.png" gives "hero.v2" and a dot within
    // the name survives.
    for (const QString& destination : job.destinations())
        names.append(QFileInfo(destination).completeBaseName());
    return names;
}

QStringList agyStagingPaths(const DesignJob& job, const QString& root)
{
    QStringList paths;
    // Staged files end in ".jpg" whatever format the tool produces, so each path is known before
    // anything is generated. For "hero-1" it is the root plus "/assets/.agy/hero-1.jpg".
    for (const QString& stem : imageNames(job))
        paths.append(absoluteDestination(root, QStringLiteral("assets/.agy/") + stem + QStringLiteral(".jpg")));
    return paths;
}

QString reportLine(const QStringList& files)
{
    // An encoding failure costs only the example report, which becomes "{}"; the rest of the
    // prompt is still built.
    try {
        const QByteArray bytes
            = DesignTeamJSON::encode(Json {{"files", std::vector<QString>(files.begin(), files.end())}});
        return QString::fromUtf8(bytes);
    } catch (const std::exception&) {
        return QStringLiteral("{}");
    }
}

QString briefAndDirection(const DesignJob& job, const QString& artDirection, const QString& palette)
{
    // Starts with the full stop that ends the aspect ratio line, so both callers leave that line
    // open.
    return QStringLiteral(".\nBrief:\n") + job.brief + QStringLiteral("\n\nArt direction (art-direction.md):\n")
        + artDirection + QStringLiteral("\n\nPalette (theme.json):\n") + palette;
}

} // namespace

QString prompt(const DesignJob& job, const QString& root, const QString& artDirection, const QString& palette)
{
    QStringList destinations;
    for (const QString& destination : job.destinations())
        destinations.append(absoluteDestination(root, destination));
    // Only "landscape" is spelled out with its ratio; other sizes go into the prompt as stored.
    const QString aspect = job.size == u"landscape" ? QStringLiteral("landscape 3:2") : job.size;
    // Images are saved to absolute paths, but the report lists them relative to the root, in the
    // form that destinations() gives.
    return QStringLiteral("Generate ") + QString::number(job.count)
        + QStringLiteral(" original image(s) using the built-in image_gen tool, one call per image.\nAspect ratio: ")
        + aspect + briefAndDirection(job, artDirection, palette) + promptRules
        + QStringLiteral("Use cp -n (never overwrite) to save each generated PNG to exactly these absolute destinations:\n")
        + destinations.join(u'\n') + promptClosing + reportLine(job.destinations());
}

QString agyPrompt(const DesignJob& job, const QString& root, const QString& artDirection, const QString& palette)
{
    // This tool is given a ratio and not a word, so a size other than landscape or portrait falls
    // back to a square.
    const QString ratio = job.size == u"landscape" ? QStringLiteral("3:2")
        : job.size == u"portrait"                  ? QStringLiteral("2:3")
                                                   : QStringLiteral("1:1");
    // The same staging list serves as copy target and as report, so here the reported paths are
    // absolute.
    const QStringList staging = agyStagingPaths(job, root);
    return QStringLiteral("Generate ") + QString::number(job.count)
        + QStringLiteral(" original image(s) with the built-in generate_image tool, one call per image.\nImageName: ")
        + imageNames(job).join(QStringLiteral(", ")) + QStringLiteral(".\nAspectRatio: ") + ratio
        + briefAndDirection(job, artDirection, palette) + promptRules
        + QStringLiteral("Create assets/.agy if needed. After each call, copy the produced file (JPEG or PNG)\n"
                         "with cp -n (never overwrite) to its corresponding absolute destination:\n")
        + staging.join(u'\n') + promptClosing + reportLine(staging);
}

QString slug(const QString& text)
{
    QString folded;
    // Decomposition splits "é" into "e" and a combining accent, and dropping the accent leaves
    // "e". Composing again afterwards rejoins what was split but not dropped, such as Korean
    // syllables.
    for (const QChar c : text.toCaseFolded().normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    folded = folded.normalized(QString::NormalizationForm_C);
    QStringList pieces;
    QString piece;
    const auto alphanumeric = [](char32_t c) {
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase: case QChar::Letter_Lowercase: case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier: case QChar::Letter_Other: case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing: case QChar::Number_DecimalDigit:
        case QChar::Number_Letter: case QChar::Number_Other:
            return true;
        default:
            return false;
        }
    };
    // Goes by whole code points, so letters outside the 16-bit range are classified correctly.
    // "Café  Menu!" folds to "café  menu!" without its accent, gives the pieces "cafe" and "menu",
    // and becomes "cafe-menu".
    for (const char32_t c : folded.toUcs4()) {
        if (alphanumeric(c)) {
            piece += QString::fromUcs4(&c, 1);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    QString joined = pieces.join(u'-');
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
    int kept = 0;
    while (kept < 64 && graphemes.toNextBoundary() >= 0)
        ++kept;
    // A name that ends before 64 characters leaves the count lower and is not cut. At exactly 64
    // the position is the end of the text, so truncating changes nothing.
    if (kept == 64 && graphemes.position() >= 0)
        joined.truncate(graphemes.position());
    while (joined.startsWith(u'-'))
        joined.remove(0, 1);
    // The cut can fall just after a joining hyphen, for example when 63 letters and a "-" fill the
    // limit, so trailing hyphens are removed after it.
    while (joined.endsWith(u'-'))
        joined.chop(1);
    return joined.isEmpty() ? QStringLiteral("asset") : joined;
}

} // namespace mirovanti::DesignTeamPrompts
