/*
 * Builds the page shown for a search without results: a symbol, a heading and a line of advice,
 * centred in one column.
 */
#include "app/Views/Settings/SettingsPlaceholders.h"

#include "app/Style/Symbols.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The page comes back without a parent, so the caller has to place it somewhere that owns it.
QWidget* centredMessage(const QString& symbolName, const QString& title, const QString& detail)
{
    auto* page = new QWidget;
    page->setAccessibleName(title);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(48, 24, 48, 48);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new SymbolView(symbolName, 40), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    QLabel* heading = settingsLabel(title, 17, QFont::DemiBold, false);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel* body = settingsLabel(detail, 12.5, QFont::Normal, true);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(body);
    // Stretches of 1 above and 2 below put the message higher than the middle: 300 spare pixels
    // become 100 and 200.
    column->addStretch(2);
    return page;
}

} // namespace

QWidget* settingsNoResultsPage(const QString& search)
{
    return centredMessage(QStringLiteral("magnifyingglass"), QStringLiteral("No Results for “%1”").arg(search),
                          QStringLiteral("Check the spelling or try a new search."));
}

} // namespace mirovanti
