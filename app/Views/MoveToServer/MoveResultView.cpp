/*
 * Lays out the result of a move once, in the constructor: a heading, a grid of facts, the warnings
 * and a row for each install command. Afterwards only the client changes, and setClient hands it
 * on to the rows, as the view keeps none itself. The stored label and row pointers do not own
 * their widgets, which belong to the Qt parent tree.
 */
#include "app/Views/MoveToServer/MoveResultView.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/MoveToServer/InstallCommandRow.h"
#include "app/Views/MoveToServer/MoveToServerSheet.h"
#include "app/Views/MoveToServer/MoveWarningLine.h"
#include "app/Widgets/SettingsBlocks.h"
#include "core/Foundation/ByteCountText.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The green check before "Moved", following light and dark.
class MovedMark : public SymbolView {
public:
    explicit MovedMark(QWidget* parent)
        : SymbolView(QStringLiteral("checkmark.circle.fill"), 14, parent)
    {
        setTint(systemColor(TintColor::green, palette()));
    }

protected:
    // The tint is a fixed colour taken from the palette at one moment, so it has to be taken again
    // when the palette changes.
    void changeEvent(QEvent* event) override
    {
        SymbolView::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            setTint(systemColor(TintColor::green, palette()));
    }
};

} // namespace

MoveResultView::MoveResultView(MoveResult result, std::shared_ptr<HostdClient> client, QWidget* parent)
    : QWidget(parent)
    , m_result(std::move(result))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* moved = new QHBoxLayout;
    moved->setSpacing(6);
    moved->addWidget(new MovedMark(this), 0, Qt::AlignVCenter);
    moved->addWidget(settingsLabel(QStringLiteral("Moved"), 12, QFont::DemiBold, false, this), 0, Qt::AlignVCenter);
    moved->addStretch(1);
    column->addLayout(moved);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // An empty list reads "Nothing", so the grid never shows a blank value here.
    const QString excluded = m_result.excludedPresent.isEmpty() ? QStringLiteral("Nothing")
                                                                : m_result.excludedPresent.join(QStringLiteral(", "));
    // The order here is the order of the grid's lines. The labels are also the keys that value()
    // searches for, so rewording one changes what callers must ask for.
    const std::pair<QString, QString> facts[] = {
        {QStringLiteral("Copied"), QStringLiteral("%1 files, %2").arg(m_result.fileCount).arg(byteCountText(m_result.bytes))},
        {QStringLiteral("Excluded"), excluded},
        {QStringLiteral("Destination"), m_result.destination},
        {QStringLiteral("Took"), MoveToServerSheet::duration(m_result.duration)},
    };
    int line = 0;
    for (const auto& [label, text] : facts) {
        grid->addWidget(settingsLabel(label, 12, QFont::Normal, true, this), line, 0, Qt::AlignLeft | Qt::AlignBaseline);
        QLabel* value = settingsLabel(text, 12, QFont::Normal, false, this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        // Together with the stretch on column 1, this gives the values the width that the labels
        // leave, so long paths wrap later.
        value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        grid->addWidget(value, line, 1, Qt::AlignBaseline);
        m_values.emplace_back(label, value);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    for (const QString& warning : m_result.warnings) {
        auto* warningLine = new MoveWarningLine(warning, this);
        m_warnings.push_back(warningLine->label());
        column->addWidget(warningLine);
    }

    // Without install commands the heading stays null and the rows stay empty, so callers of
    // installHeading() must allow for null.
    if (!m_result.installCommands.empty()) {
        column->addSpacing(4);
        m_installHeading
            = settingsLabel(QStringLiteral("Install dependencies on the server"), 12, QFont::DemiBold, false, this);
        column->addWidget(m_installHeading);
        for (const InstallCommand& install : m_result.installCommands) {
            // The destination of the move is the folder in which the row runs its command. Each
            // row holds its own share of the client.
            auto* row = new InstallCommandRow(install, m_result.destination, client, this);
            m_rows.push_back(row);
            column->addWidget(row);
        }
    }
    // Takes up spare height, so the parts above stay together at the top.
    column->addStretch(1);
}

// Does nothing when the move suggested no commands. A null client is passed on too and turns the
// run buttons off.
void MoveResultView::setClient(const std::shared_ptr<HostdClient>& client)
{
    for (InstallCommandRow* row : m_rows)
        row->setClient(client);
}

// Compares the label exactly, including case, and gives null for one that is not in the grid.
QLabel* MoveResultView::value(const QString& label) const
{
    for (const auto& [name, value] : m_values)
        if (name == label)
            return value;
    return nullptr;
}

} // namespace mirovanti
