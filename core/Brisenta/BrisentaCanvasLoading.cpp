/*
 * Turns source files into artboards in two passes: place builds the boards with a width and a
 * default height, then position gives them coordinates from the parsed layout or the free row.
 * Later steps work on the finished list: applyWidths recalculates widths, sized puts in measured
 * heights, and filtered picks the boards to show. Both position and filtered ask onScreens about
 * page membership, so the row and the shown set follow one rule. Layout entries and page
 * assignments are keyed by file name, measured heights by artboard id.
 */
#include "core/Brisenta/BrisentaCanvasLoading.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace mirovanti::BrisentaCanvasLoading {

bool isMobile(const QString& code)
{
    static const QRegularExpression marker(QStringLiteral("@device:\\s*mobile"),
                                           QRegularExpression::CaseInsensitiveOption);
    // The view cuts the text without copying it; a marker that ends after character 600 does not
    // count.
    return marker.match(QStringView(code).left(600)).hasMatch();
}

double width(const QString& file, const QString& code, BrisentaDevice device)
{
    // Checked first, so a mobile marker inside the design system file does not narrow it to 390.
    if (file == designSystemFile)
        return designSystemWidth;
    if (isMobile(code))
        return mobileWidth;
    return BrisentaDevices::width(device);
}

BrisentaLayout parseLayout(const std::optional<QString>& text)
{
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    BrisentaLayout layout;
    const QJsonObject top = document.object();
    for (auto entry = top.begin(); entry != top.end(); ++entry) {
        if (!entry.value().isObject())
            return {};
        // The entry is created even when its object is empty; position then treats the file as
        // laid out, at the default coordinates.
        QHash<QString, double>& numbers = layout[entry.key()];
        const QJsonObject values = entry.value().toObject();
        for (auto value = values.begin(); value != values.end(); ++value) {
            // One bad value also discards the entries already read, so the caller gets a whole
            // layout or none.
            if (!value.value().isDouble())
                return {};
            numbers.insert(value.key(), value.value().toDouble());
        }
    }
    return layout;
}

bool onScreens(const QString& file, const std::optional<QString>& activePage, const BrisentaPagesDoc& pages)
{
    if (file == designSystemFile)
        return false;
    // A file without an assignment shows only while there is no active page.
    const auto page = pages.assign.constFind(file);
    return !activePage || (page != pages.assign.cend() && *page == *activePage);
}

void position(std::vector<BrisentaArtboard>& artboards, const BrisentaLayout& layout,
              const std::optional<QString>& activePage, const BrisentaPagesDoc& pages)
{
    double nextX = 40;
    // An entry with x 1800 and w 390 moves the row start to 2270; one without numbers counts as 0
    // + 1200 + 80 = 1280. With no entries the start stays at 40.
    for (const QHash<QString, double>& entry : layout)
        nextX = std::max(nextX, entry.value(QStringLiteral("x"), 0) + entry.value(QStringLiteral("w"), 1200) + 80);
    for (BrisentaArtboard& board : artboards) {
        // The entry is looked up before page membership, so a laid-out board keeps its place on
        // pages that do not show it.
        if (const auto entry = layout.constFind(board.file); entry != layout.cend()) {
            board.x = entry->value(QStringLiteral("x"), 40);
            board.y = entry->value(QStringLiteral("y"), 40);
        } else if (!onScreens(board.file, activePage, pages)) {
            // Not drawn on this page: a slot for it would open the page on an empty stretch.
            board.x = 40;
            board.y = 40;
        } else {
            board.x = nextX;
            board.y = 40;
            // From x 40, a board 390 wide puts the next one at 510.
            nextX = board.x + board.width + 80;
        }
    }
}

std::vector<BrisentaArtboard> place(const std::vector<Source>& files, const BrisentaLayout& layout, BrisentaDevice device,
                                    const std::optional<QString>& activePage, const BrisentaPagesDoc& pages)
{
    std::vector<BrisentaArtboard> artboards;
    artboards.reserve(files.size());
    for (const Source& source : files) {
        BrisentaArtboard board;
        // Takes off the four characters of ".tsx"; chopped needs a name at least that long.
        board.id = source.file.chopped(4);
        board.file = source.file;
        board.code = source.code;
        board.width = width(source.file, source.code, device);
        board.height = defaultHeight;
        artboards.push_back(std::move(board));
    }
    // Has to follow the loop, since the row advances by the widths set there.
    position(artboards, layout, activePage, pages);
    return artboards;
}

void applyWidths(std::vector<BrisentaArtboard>& artboards, BrisentaDevice device)
{
    for (BrisentaArtboard& board : artboards)
        board.width = width(board.file, board.code, device);
}

std::vector<BrisentaArtboard> filtered(const std::vector<BrisentaArtboard>& artboards, bool designSystemView,
                                       const std::optional<QString>& activePage, const BrisentaPagesDoc& pages)
{
    std::vector<BrisentaArtboard> shown;
    for (const BrisentaArtboard& board : artboards)
        if (designSystemView ? board.file == designSystemFile : onScreens(board.file, activePage, pages))
            shown.push_back(board);
    return shown;
}

std::vector<BrisentaArtboard> sized(std::vector<BrisentaArtboard> artboards, const QHash<QString, double>& heights)
{
    // Heights are looked up by id, "home" rather than "home.tsx"; a board without a measurement
    // keeps the height it came with.
    for (BrisentaArtboard& board : artboards)
        if (const auto height = heights.constFind(board.id); height != heights.cend())
            board.height = *height;
    return artboards;
}

bool hasDesignSystem(const std::vector<BrisentaArtboard>& artboards)
{
    return std::any_of(artboards.begin(), artboards.end(),
                       [](const BrisentaArtboard& board) { return board.file == designSystemFile; });
}

} // namespace mirovanti::BrisentaCanvasLoading
