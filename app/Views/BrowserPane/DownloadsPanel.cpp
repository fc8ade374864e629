/*
 * Shows the store's downloads as a list that is thrown away and made again whenever the store
 * reports a change. The panel keeps only its header and column; each rebuild() replaces the body
 * below them with new rows built from the store's items. Rows never update themselves: a click
 * goes to the store or to a file action, and the store's changed signal brings the new look. A new
 * palette also causes a rebuild, because colours are fixed when a row is made.
 */
#include "app/Views/BrowserPane/DownloadsPanel.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPane/PaneParts.h"
#include "app/Widgets/BareScrollArea.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The colour goes into the label's own palette and stays as given, so the label has to be made
// again to follow a switch between light and dark.
QLabel* tintedLabel(const QString& text, qreal size, const QColor& colour, QWidget* parent)
{
    auto* label = new PlainLabel(text, systemFont(size), parent);
    QPalette tinted = label->palette();
    tinted.setColor(QPalette::WindowText, colour);
    label->setPalette(tinted);
    return label;
}

// The colour is written into the style sheet as text, so it doesn't follow the palette. Without a
// focus policy, a click on the button leaves the keyboard focus where it was.
QPushButton* plainButton(const QString& text, qreal size, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(systemFont(size));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: %1; }").arg(colour.name()));
    return button;
}

// The text under a completed download: its size, else where it came from.
QString completedSubtitle(const DownloadItem& item)
{
    if (const QString size = item.sizeText(); !size.isEmpty())
        return size;
    const QUrl source(item.url);
    if (source.isValid() && !source.host().isEmpty())
        return source.host();
    return QFileInfo(item.destination).fileName();
}

// One download as it stood when the row was made: symbol, title, a second line that depends on the
// state, and at most one button. The row holds a copy of the item but only a reference to the
// store, which must outlive it.
class DownloadRow : public QWidget {
public:
    DownloadRow(const DownloadItem& item, DownloadsStore& store, const DownloadFileActions& actions, QWidget* parent)
        : QWidget(parent)
        , m_item(item)
        , m_store(store)
        , m_actions(actions)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 7, 12, 7);
        row->setSpacing(8);
        const QPalette& colours = palette();
        const QColor secondary = labelColor(LabelLevel::secondary, colours);
        const QColor orange = systemColor(TintColor::orange, colours);
        QString icon;
        // Running and cancelled downloads keep this secondary colour; completed and failed ones
        // replace it below.
        QColor iconColour = secondary;
        switch (item.state) {
        case DownloadItem::State::inProgress: icon = QStringLiteral("arrow.down.circle"); break;
        case DownloadItem::State::completed:
            icon = QStringLiteral("checkmark.circle.fill");
            iconColour = systemColor(TintColor::green, colours);
            break;
        case DownloadItem::State::failed:
            icon = QStringLiteral("exclamationmark.circle.fill");
            iconColour = orange;
            break;
        case DownloadItem::State::cancelled: icon = QStringLiteral("xmark.circle.fill"); break;
        }
        auto* symbol = new SymbolView(icon, 14, this);
        symbol->setTint(iconColour);
        row->addWidget(symbol, 0, Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* title = new PlainLabel(item.title, systemFont(12), this);
        // Cutting the middle keeps the end of the title in view, where a file name has its
        // extension.
        title->setElideMode(Qt::ElideMiddle);
        lines->addWidget(title);
        switch (item.state) {
        case DownloadItem::State::inProgress: {
            auto* bar = new QProgressBar(this);
            // The bar counts in whole numbers, so the fraction is spread over 1000 steps: a
            // progress of 0.257 becomes 257.
            bar->setRange(0, 1000);
            bar->setValue(static_cast<int>(item.progress * 1000));
            bar->setTextVisible(false);
            bar->setFixedHeight(5);
            lines->addWidget(bar);
            break;
        }
        case DownloadItem::State::completed: lines->addWidget(tintedLabel(completedSubtitle(item), 10, secondary, this)); break;
        case DownloadItem::State::failed: lines->addWidget(tintedLabel(QStringLiteral("Couldn't download"), 10, orange, this)); break;
        case DownloadItem::State::cancelled: lines->addWidget(tintedLabel(QStringLiteral("Canceled"), 10, secondary, this)); break;
        }
        // The stretch gives the lines the width left over by the symbol and the button, and the
        // title is cut to fit it.
        row->addLayout(lines, 1);
        // Only running and completed downloads get a button. Failed and cancelled ones can be
        // removed through the context menu.
        if (item.state == DownloadItem::State::inProgress) {
            auto* stop = new NavButton(QStringLiteral("xmark.circle.fill"), this);
            stop->setToolTip(QStringLiteral("Stop downloading"));
            stop->setAccessibleName(QStringLiteral("Stop downloading"));
            connect(stop, &QAbstractButton::clicked, this, [this] { m_store.cancel(m_item.id); });
            row->addWidget(stop);
        } else if (item.state == DownloadItem::State::completed) {
            auto* open = plainButton(QStringLiteral("Open"), 11, systemColor(TintColor::blue, colours), this);
            connect(open, &QPushButton::clicked, this, [this] { m_actions.open(m_item.destination); });
            row->addWidget(open);
        }
    }

    // The row's actions, in the order its context menu lists them.
    void fillMenu(QMenu& menu)
    {
        const DownloadItem item = m_item;
        DownloadsStore* store = &m_store;
        const DownloadFileActions actions = m_actions;
        // Opening and revealing need a finished file, so they are listed for completed downloads
        // only. "Stop" depends on the item still running, and "Remove" is there in every state.
        if (item.state == DownloadItem::State::completed) {
            menu.addAction(QStringLiteral("Open"), &menu, [actions, item] { actions.open(item.destination); });
            menu.addAction(QStringLiteral("Show in File Manager"), &menu, [actions, item] { actions.reveal(item.destination); });
        }
        if (item.isRunning())
            menu.addAction(QStringLiteral("Stop"), &menu, [store, item] { store->cancel(item.id); });
        menu.addAction(QStringLiteral("Remove"), &menu, [store, item] { store->remove(item.id); });
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        fillMenu(menu);
        menu.exec(event->globalPos());
    }

private:
    DownloadItem m_item;
    DownloadsStore& m_store;
    DownloadFileActions m_actions;
};

} // namespace

// The header is built once and stays. m_clear and m_column must both be set before rebuild() is
// called at the end, as it uses them without a check. The store is held by reference and must
// outlive the panel.
DownloadsPanel::DownloadsPanel(DownloadsStore& store, DownloadFileActions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions))
{
    // With the width fixed, the adjustSize() in rebuild() changes only the height.
    setFixedWidth(340);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    header->addWidget(new PlainLabel(QStringLiteral("Downloads"), systemFont(13, QFont::DemiBold), this));
    header->addStretch(1);
    auto* clear = plainButton(QStringLiteral("Clear"), 11, labelColor(LabelLevel::secondary, palette()), this);
    connect(clear, &QPushButton::clicked, this, [this] { m_store.clear(); });
    header->addWidget(clear);
    m_clear = clear;
    m_column->addLayout(header);
    connect(&m_store, &DownloadsStore::changed, this, &DownloadsPanel::rebuild);
    rebuild();
}

// m_body is null until the first rebuild(). Testing it keeps a palette change that arrives during
// construction from reaching rebuild() while m_clear and m_column are still unset.
void DownloadsPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows' colours are the scheme's at their making.
    if (event->type() == QEvent::PaletteChange && m_body)
        rebuild();
}

void DownloadsPanel::rebuild()
{
    m_clear->setVisible(m_store.hasFinishedItems());
    // The header isn't made again, so its button needs the current palette's colour written into
    // its style sheet here.
    m_clear->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 2px; color: %1; }")
                               .arg(labelColor(LabelLevel::secondary, palette()).name()));
    // The list is made again on every change, progress included: it stays scrolled where it was.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // The old scroll area goes with the old body. Clearing the pointer also matters when the list
    // is now empty, since no new area is made then and the last lines test for it.
    m_scroll = nullptr;
    // A row's own button may be what changed the list: it goes once its click is over.
    if (m_body) {
        // Hidden at once because deletion comes later: the layout skips hidden widgets, so the old
        // list takes no room beside the new one.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    if (m_store.items().isEmpty()) {
        auto* empty = tintedLabel(QStringLiteral("No downloads"), 12, labelColor(LabelLevel::secondary, palette()), m_body);
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 24, 0, 24);
        body->addWidget(empty);
    } else {
        body->addWidget(new PaneDivider(m_body));
        auto* rows = new QWidget;
        auto* list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        for (const DownloadItem& item : m_store.items()) {
            // The row copies the item, so it doesn't depend on the store's list after this loop.
            list->addWidget(new DownloadRow(item, m_store, m_actions, rows));
            list->addWidget(new PaneDivider(rows));
        }
        m_scroll = bareScrollArea(rows, m_body);
        // The list is as tall as its rows up to 300 pixels and scrolls beyond that: rows needing
        // 180 get 180, rows needing 520 get 300.
        m_scroll->setFixedHeight(std::min(300, rows->sizeHint().height()));
        body->addWidget(m_scroll);
    }
    m_column->addWidget(m_body);
    // Shown now rather than on the next turn, so the list has its size before it is scrolled.
    m_body->show();
    // Fits the panel to the new body. This comes before the scroll position is restored, because a
    // scroll bar limits its value to its current range; if the list has become shorter, it ends up
    // at the new bottom.
    adjustSize();
    if (m_scroll)
        m_scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace mirovanti
