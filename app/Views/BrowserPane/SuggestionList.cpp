/*
 * Builds the panel that drops under the address bar and paints its card. The constructor lays
 * everything out once, from top to bottom: an optional agent warning, the web search row, a
 * divider, then the history rows in the order given. There is no way to update it: colours and
 * texts are fixed when it is made, so its owner replaces the whole list when the draft or the
 * colour scheme changes. A click runs the callback with the text stored for that row.
 */
#include "app/Views/BrowserPane/SuggestionList.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPane/BrowserPaneText.h"
#include "app/Views/BrowserPane/PaneParts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// One row: a symbol, a title cut at its end and an address cut in its middle.
class SuggestionRow : public QAbstractButton {
public:
    SuggestionRow(const QString& icon, const QString& title, const std::optional<QString>& subtitle, QWidget* parent)
        : QAbstractButton(parent)
    {
        // A click must not take the keyboard from the address field: WebPaneView answers the
        // field's loss of focus by hiding this list, which would end the click before it counted.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(8);
        auto* symbol = new SymbolView(icon, 11, this);
        symbol->setFixedWidth(14);
        row->addWidget(symbol, 0, Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        auto* titleLabel = new PlainLabel(title, systemFont(12), this);
        titleLabel->setElideMode(Qt::ElideRight);
        lines->addWidget(titleLabel);
        // Without a subtitle the row is a single line, as the search row is.
        if (subtitle) {
            auto* sub = new PlainLabel(*subtitle, systemFont(10), this);
            sub->setElideMode(Qt::ElideMiddle);
            QPalette dim = sub->palette();
            dim.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
            sub->setPalette(dim);
            lines->addWidget(sub);
        }
        row->addLayout(lines, 1);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse() && !isDown())
            return;
        QPainter painter(this);
        // A pressed row is darker than one merely under the mouse, 8 % against 5 %.
        painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.08 : 0.05));
    }
    // The fill depends on underMouse(), so both crossings ask for a repaint; otherwise a row could
    // keep an old highlight.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// The orange warning that an agent works in the tab.
class AgentWarning : public QWidget {
public:
    AgentWarning(const QString& name, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(6);
        const QColor orange = systemColor(TintColor::orange, palette());
        auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), 11, this);
        symbol->setTint(orange);
        row->addWidget(symbol);
        auto* text = new PlainLabel(BrowserPaneText::agentWarning(name), systemFont(11), this);
        text->setWordWrap(true);
        QPalette tinted = text->palette();
        tinted.setColor(QPalette::WindowText, orange);
        text->setPalette(tinted);
        row->addWidget(text, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(systemColor(TintColor::orange, palette()), 0.08));
    }
};

} // namespace

SuggestionList::SuggestionList(const QList<HistoryEntry>& entries, const QString& query, SearchEngine engine,
                               const std::optional<QString>& agentDriver, std::function<void(const QString&)> onPick,
                               QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    // The side margins of 1 keep a row's full-width fill off the card's edge.
    column->setContentsMargins(1, 5, 1, 5);
    column->setSpacing(0);
    if (agentDriver) {
        column->addWidget(new AgentWarning(*agentDriver, this));
        column->addWidget(new PaneDivider(this));
    }
    auto add = [&](const QString& icon, const QString& title, const std::optional<QString>& subtitle, const QString& picked) {
        auto* row = new SuggestionRow(icon, title, subtitle, this);
        // The click comes long after the constructor has returned, so the callback and the text
        // are captured by copy, while the outer lambda, run only here, may capture by reference.
        connect(row, &QAbstractButton::clicked, this, [onPick, picked] { onPick(picked); });
        column->addWidget(row);
    };
    add(QStringLiteral("magnifyingglass"), BrowserPaneText::searchRowTitle(engine, query), std::nullopt, query);
    column->addWidget(new PaneDivider(this));
    for (const HistoryEntry& entry : entries)
        add(QStringLiteral("clock"), entry.title, entry.url, entry.url);
}

void SuggestionList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSurfaceCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, palette(), 0.1);
}

} // namespace mirovanti
