/*
 * Builds the storage agent's chat column from top to bottom: a header, a scrolling transcript and
 * a message box with an engine and model pill. Signals from the transcript lead to refresh, which
 * matches rows to items by id, reuses the ones it knows and then updates the composer. Prompts
 * from the field, the send button and the suggestions meet in submit, which hands them to the
 * session. Scrolling is shared work: refresh decides how to follow the end and leaves that in
 * m_follow, which the scroll bar's range handler reads again once layout has caught up. Labels
 * carry their ink and symbol as dynamic properties, so recolour can repaint them after a palette
 * change without knowing where they sit.
 */
#include "app/Views/Storage/StorageAgentView.h"

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Storage/StorageAgentSession.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/MarkdownText.h"
#include "app/Widgets/SendStopButton.h"
#include "app/Widgets/WorkingRing.h"
#include "app/Widgets/WrappedLines.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

QColor storageOrange(const QPalette& palette)
{
    return systemColor(TintColor::orange, palette);
}

// What a label or symbol is drawn in, kept on it so a change of scheme can colour it again.
enum class StorageInk { primary, secondary, tertiary, orange };

QColor storageInk(StorageInk ink, const QPalette& palette)
{
    switch (ink) {
    case StorageInk::primary: return labelColor(LabelLevel::primary, palette);
    case StorageInk::secondary: return labelColor(LabelLevel::secondary, palette);
    case StorageInk::tertiary: return labelColor(LabelLevel::tertiary, palette);
    case StorageInk::orange: return storageOrange(palette);
    }
    // Reached only by a value outside the enum; the result is then an invalid colour.
    return {};
}

// Serves both kinds of label. Without a symbol name the label is text, and its ink goes into its
// own palette; with one, the pixmap is drawn afresh, since a finished picture cannot follow the
// palette. An unset storageInk reads as 0, which is primary, so callers looping over mixed labels
// must check for the property first.
void paintStorageLabel(QLabel* label, const QPalette& palette)
{
    const StorageInk ink = StorageInk(label->property("storageInk").toInt());
    const QString symbol = label->property("storageSymbol").toString();
    if (symbol.isEmpty()) {
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText, storageInk(ink, palette));
        label->setPalette(own);
        return;
    }
    const qreal size = label->property("storageSize").toReal();
    QPixmap picture = symbolPixmap(symbol, storageInk(ink, palette), size, label->devicePixelRatioF());
    // The turn is stored on the label rather than applied once, so a later recolour keeps an open
    // chevron open. While the property is unset it reads as false and the picture stays as drawn.
    if (label->property("storageTurned").toBool())
        picture = picture.transformed(QTransform().rotate(90));
    label->setPixmap(picture);
}

QLabel* storageLabel(const QString& text, const QFont& font, StorageInk ink, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Commands, results and messages can contain angle brackets; plain text shows them literally
    // instead of letting QLabel detect rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setProperty("storageInk", int(ink));
    paintStorageLabel(label, parent->palette());
    return label;
}

QLabel* storageSymbol(const QString& name, StorageInk ink, qreal size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty("storageInk", int(ink));
    label->setProperty("storageSymbol", name);
    label->setProperty("storageSize", size);
    paintStorageLabel(label, parent->palette());
    // Leaves one unit of room on each side of the symbol: a size of 8 gives a 10 by 10 box.
    // Fractions of the size are cut off.
    label->setFixedSize(int(size) + 2, int(size) + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Reads the symbol's name back from the button, so the same call serves the first painting and
// each change of scheme.
void paintStorageIconButton(QToolButton* button, const QPalette& palette)
{
    button->setIcon(QIcon(symbolPixmap(button->property("storageSymbol").toString(),
                                       labelColor(LabelLevel::secondary, palette), 10, button->devicePixelRatioF())));
}

QToolButton* storageIconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setProperty("storageSymbol", symbol);
    paintStorageIconButton(button, parent->palette());
    button->setIconSize(QSize(10, 10));
    button->setFixedSize(20, 18);
    button->setToolTip(help);
    // The button has an icon and no text, so the tooltip's words also have to name it for
    // assistive tools.
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A suggestion: the whole row submits its text.
class StorageSuggestion : public QAbstractButton {
public:
    StorageSuggestion(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        // paintEvent does not draw this text, the child label does; it is kept on the button to
        // name it and to key the diagnostics note.
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(7, 5, 7, 5);
        row->setSpacing(5);
        QLabel* mark = storageSymbol(QStringLiteral("arrow.turn.down.right"), StorageInk::tertiary, 8, this);
        QLabel* label = storageLabel(text, systemFont(10.5), StorageInk::secondary, this);
        label->setWordWrap(true);
        // Mouse events pass through both parts to the button beneath, which makes the row a single
        // click target.
        for (QWidget* part : { static_cast<QWidget*>(mark), static_cast<QWidget*>(label) })
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addWidget(label, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // Where it was drawn, for a driver from outside.
        const QPoint centre = mapTo(window(), rect().center());
        // The position is relative to the window, not the screen, and is renewed whenever the row
        // is painted.
        Diagnostics::note(QStringLiteral("storageSuggestion ") + text(), QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y()));
    }
};

// One model of the popover: its name, and a check mark when it is the chosen one.
class StorageModelEntry : public QAbstractButton {
public:
    // The check mark is settled here and has no setter; showModels builds new entries each time it
    // opens the popover.
    StorageModelEntry(const QString& text, bool chosen, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        QLabel* label = storageLabel(text, systemFont(12), StorageInk::primary, this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(label, 1);
        if (chosen) {
            auto* mark = new QLabel(this);
            mark->setPixmap(symbolPixmap(QStringLiteral("checkmark"), Brand::accent, 9, devicePixelRatioF()));
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(mark);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A row that is not hovered paints no background, so the popover shows through.
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    // paintEvent depends on underMouse(), so entering and leaving must each ask for a repaint or
    // the highlight would lag behind the pointer.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// The person's message on its orange bubble.
class StorageBubble : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(storageOrange(palette()), 0.18));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The message box's rounded frame, outlined in the accent while the field has focus.
class StorageComposerBox : public QWidget {
public:
    using QWidget::QWidget;
    // Called by the view's event filter, because focus goes to the text field inside the box and
    // not to the box itself.
    void setFocused(bool focused)
    {
        if (focused == m_focused)
            return;
        m_focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        painter.setPen(QPen(m_focused ? withOpacity(Brand::accent, 0.45) : withOpacity(primary, 0.09), 1));
        painter.setBrush(withOpacity(primary, 0.035));
        // A pen one unit wide is centred on its path. Inset by half a unit, the left edge covers 0
        // to 1 and stays inside the widget instead of being cut in half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_focused = false;
};

} // namespace

// ---- Rows ---------------------------------------------------------------------------

StorageAgentRow::StorageAgentRow(const BrisentaItem& item, QWidget* parent)
    : QWidget(parent)
    , m_kind(int(item.kind))
{
    // build creates the widgets once for the item's kind and leaves them empty; setItem fills
    // them, here and on later updates. Since setItem does not rebuild, an item has to keep its
    // kind for as long as the row lives.
    build(item);
    setItem(item);
}

// Picks the one input value worth showing beside a tool's name. The order of the keys here is the
// priority, whatever the order in the input: with both "pattern" and "path" present, the path is
// shown. A value that is not a string is passed over and the next key is tried; with no match the
// detail is empty.
QString StorageAgentRow::toolDetail(const BrisentaItem& item)
{
    for (const char* key : { "command", "file_path", "path", "pattern", "query" }) {
        const auto found = item.input.find(key);
        if (found == item.input.end() || !found->is_string())
            continue;
        const QString value = QString::fromStdString(found->get<std::string>());
        // The string_view makes this a comparison of characters; two bare pointers would compare
        // addresses. A file_path of "/var/log/system.log" is cut to "system.log", while the other
        // keys keep their whole value.
        return std::string_view(key) == "file_path" ? QFileInfo(value).fileName() : value;
    }
    return {};
}

// Each kind sets its own members: m_markdown for the assistant, m_disclosure and its companions
// for a tool, m_text for the person's message and for notes. setItem, shownText and shownDetail
// tell the kinds apart by which pointers are set, so a new kind has to fit that scheme.
void StorageAgentRow::build(const BrisentaItem& item)
{
    const QPalette& palette = this->palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (item.kind) {
    case BrisentaItem::Kind::userMessage: {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // The fixed gap keeps at least 24 units free on the left even for a long message; the
        // stretch pushes a short one to the right edge.
        row->addSpacing(24);
        row->addStretch(1);
        auto* bubble = new StorageBubble(this);
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(10, 7, 10, 7);
        m_text = storageLabel(QString(), systemFont(11.5), StorageInk::primary, bubble);
        m_text->setWordWrap(true);
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        inside->addWidget(m_text);
        row->addWidget(bubble);
        layout->addLayout(row);
        break;
    }
    case BrisentaItem::Kind::assistant:
        m_markdown = new MarkdownText(QString(), 11.5, QFont::Normal, storageOrange(palette), this);
        layout->addWidget(m_markdown);
        break;
    case BrisentaItem::Kind::tool: {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(5);
        m_chevron = storageSymbol(QStringLiteral("chevron.right"), StorageInk::tertiary, 7, button);
        m_dot = new QLabel(button);
        m_dot->setFixedSize(5, 5);
        m_name = storageLabel(QString(), systemFont(10.5, QFont::Medium), StorageInk::secondary, button);
        m_detail = storageLabel(QString(), systemFont(10.5), StorageInk::tertiary, button);
        // A long command must not widen the column. With its width hint ignored, the detail takes
        // only what the chevron, dot and name leave over.
        m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        for (QWidget* part : std::initializer_list<QWidget*> { m_chevron, m_dot, m_name, m_detail }) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(part, part == m_detail ? 1 : 0, Qt::AlignVCenter);
        }
        button->setMinimumHeight(18);
        m_disclosure = button;
        layout->addWidget(button);
        m_result = storageLabel(QString(), monospacedFont(9.5), StorageInk::tertiary, this);
        m_result->setWordWrap(true);
        m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_result->setContentsMargins(14, 5, 0, 0);
        // Closed until the row is clicked; from then on showResult decides.
        m_result->hide();
        layout->addWidget(m_result);
        m_unfold = new QVariantAnimation(this);
        m_unfold->setDuration(160);
        m_unfold->setEasingCurve(QEasingCurve::OutCubic);
        // The unfolding animates the maximum height, and the layout moves the rows below along
        // with it.
        connect(m_unfold, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& height) { m_result->setMaximumHeight(height.toInt()); });
        // Settles the end state: the height cap is lifted after opening, so the text can wrap anew
        // when the column is resized, and the label is hidden after closing.
        connect(m_unfold, &QVariantAnimation::finished, this, [this] { showResult(false); });
        connect(button, &QToolButton::clicked, this, [this] {
            m_expanded = !m_expanded;
            // The property has to change before the repaint, which reads it to turn the chevron.
            m_chevron->setProperty("storageTurned", m_expanded);
            paintStorageLabel(m_chevron, this->palette());
            showResult(true);
        });
        break;
    }
    case BrisentaItem::Kind::note: {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        // The tone is read here and not in setItem, so a note keeps the symbol it was created
        // with.
        const bool problem = item.tone == BrisentaItem::Tone::stderr_;
        QLabel* mark = storageSymbol(problem ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("info.circle"),
                                     problem ? StorageInk::orange : StorageInk::secondary, 9, this);
        mark->setContentsMargins(0, 1, 0, 0);
        row->addWidget(mark, 0, Qt::AlignTop);
        m_text = storageLabel(QString(), monospacedFont(10.5), StorageInk::secondary, this);
        m_text->setWordWrap(true);
        row->addWidget(m_text, 1);
        layout->addLayout(row);
        break;
    }
    }
}

// Runs again for a row refresh has kept, so it replaces contents only and leaves m_expanded alone:
// an open result stays open while its tool is updated.
void StorageAgentRow::setItem(const BrisentaItem& item)
{
    if (m_markdown) {
        m_markdown->setText(item.text);
    } else if (m_disclosure) {
        // Green and red stand for a finished call; whatever other status there is gets the neutral
        // secondary colour.
        const QColor dot = item.status == BrisentaItem::ToolStatus::ok      ? systemColor(TintColor::green, palette())
                           : item.status == BrisentaItem::ToolStatus::error ? systemColor(TintColor::red, palette())
                                                                            : labelColor(LabelLevel::secondary, palette());
        // Drawn at twice the size and marked with a ratio of 2, the 10 pixel circle fills the 5 by
        // 5 label. The ratio is set after painting, so the ellipse is given in raw pixels.
        QPixmap circle(10, 10);
        circle.fill(Qt::transparent);
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(0, 0, 10, 10));
        painter.end();
        circle.setDevicePixelRatio(2);
        m_dot->setPixmap(circle);
        m_name->setText(item.name);
        m_detail->setText(toolDetail(item));
        m_disclosure->setAccessibleName(item.name);
        // At most 24 lines of the result.
        m_result->setText(item.result.split(QLatin1Char('\n')).mid(0, 24).join(QLatin1Char('\n')));
        // The result may arrive, or become empty, while the row is expanded, so visibility is
        // worked out again, this time without motion.
        showResult(false);
    } else if (m_text) {
        m_text->setText(item.text);
    }
}

// Brings the result label in line with m_expanded, either at once or by the animation. An empty
// result stays hidden even when the row is expanded, so clicking a tool that has returned nothing
// only turns the chevron.
void StorageAgentRow::showResult(bool unfold)
{
    const bool shown = m_expanded && !m_result->text().isEmpty();
    // The height on screen now, which lets a click in mid-motion reverse smoothly: closing at 80
    // of 200 runs from 80 to 0 instead of jumping to 200 first.
    const int from = m_result->isVisible() ? m_result->height() : 0;
    m_unfold->stop();
    // Also the way the finished handler comes in, with unfold false; it starts no new animation,
    // so the two cannot chase each other.
    if (!unfold || reduceMotion() || !isVisible()) {
        m_result->setMaximumHeight(QWIDGETSIZE_MAX);
        m_result->setVisible(shown);
        return;
    }
    m_unfold->setStartValue(from);
    // The label may still be hidden and have no useful height of its own, so the target is
    // computed from the width of the button above it.
    m_unfold->setEndValue(shown ? m_result->heightForWidth(m_disclosure->width()) : 0);
    // Capped before it is shown, otherwise the full text could flash up for a moment before the
    // first step of the animation.
    m_result->setMaximumHeight(from);
    m_result->show();
    m_unfold->start();
}

// The main text of whatever kind this is; a tool row has neither markdown nor m_text and answers
// with the tool's name.
QString StorageAgentRow::shownText() const
{
    return m_markdown ? m_markdown->text() : m_text ? m_text->text() : m_name ? m_name->text() : QString();
}

QString StorageAgentRow::shownDetail() const
{
    return m_detail ? m_detail->text() : QString();
}

// ---- The column ---------------------------------------------------------------------

StorageAgentView::StorageAgentView(StorageAgentSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(38);
    auto* bar = new QHBoxLayout(header);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->setSpacing(7);
    m_mark = new QLabel(header);
    m_mark->setFixedSize(18, 18);
    bar->addWidget(m_mark);
    bar->addWidget(storageLabel(QStringLiteral("Storage agent"), systemFont(12, QFont::DemiBold),
                                StorageInk::primary, header));
    // The wording is fixed; refresh only shows or hides the badge.
    m_badge = storageLabel(QStringLiteral("working"), systemFont(9, QFont::Medium), StorageInk::orange, header);
    m_badge->setContentsMargins(5, 1, 5, 1);
    // A capsule as tall as its text, not a block as tall as the header.
    bar->addWidget(m_badge, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    bar->addSpacing(4);
    m_end = storageIconButton(QStringLiteral("stop.circle"), QStringLiteral("End this conversation's agent process"), header);
    m_new = storageIconButton(QStringLiteral("square.and.pencil"), QStringLiteral("Start a new conversation"), header);
    bar->addWidget(m_end);
    bar->addWidget(m_new);
    column->addWidget(header);
    // The engine id changes without a signal of the transcript's own.
    connect(m_end, &QToolButton::clicked, this, [this] {
        // refresh is called by hand after stopping, so the header's buttons follow without waiting
        // for a signal.
        m_session.transcript().stop();
        refresh();
    });
    connect(m_new, &QToolButton::clicked, this, [this] {
        m_session.transcript().reset();
        refresh();
    });

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    column->addWidget(m_divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the position and range that scrollToEnd works with.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(12, 12, 12, 12);
    m_list->setSpacing(11);
    m_empty = new QWidget(content);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(10);
    QLabel* invitation = storageLabel(
        QStringLiteral("Ask where your disk space went. The agent reads the last scan, explains what is safe to "
                       "remove, and proposes cleanups you confirm."),
        systemFont(11.5), StorageInk::secondary, m_empty);
    invitation->setWordWrap(true);
    empty->addWidget(invitation);
    auto* list = new QVBoxLayout;
    list->setSpacing(5);
    for (const QString& suggestion : suggestions) {
        auto* button = new StorageSuggestion(suggestion, m_empty);
        // A suggestion is sent directly instead of being placed in the field first. The text is
        // captured by value because the click comes long after the loop.
        connect(button, &QAbstractButton::clicked, this, [this, suggestion] { submit(suggestion); });
        list->addWidget(button);
    }
    empty->addLayout(list);
    // The empty state stays at index 0 and the stretch comes last. refresh counts on this when it
    // inserts rows from index 1: they land above the stretch and are packed towards the top.
    m_list->addWidget(m_empty);
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    m_scrollMotion = new QVariantAnimation(this);
    m_scrollMotion->setDuration(200);
    m_scrollMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollMotion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    // The range grows once the new rows are laid out.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // m_follow outlasts the refresh that set it, so rows that reach their height later still
        // pull the view down. It holds until the next refresh decides anew.
        if (m_follow != Follow::none)
            scrollToEnd();
    });
    column->addWidget(m_scroll, 1);

    auto* composer = new QWidget(this);
    auto* composerLayout = new QVBoxLayout(composer);
    composerLayout->setContentsMargins(10, 8, 10, 9);
    auto* box = new StorageComposerBox(composer);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(6);
    m_field = new QPlainTextEdit(box);
    m_field->setPlaceholderText(QStringLiteral("Ask what is eating your disk…"));
    m_field->setFont(systemFont(12));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 10px 10px 0 10px; }"));
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setTabChangesFocus(true);
    // Two filters for two jobs: the field delivers keys and focus, its viewport the resizes that
    // change where lines wrap.
    m_field->installEventFilter(this);
    m_field->viewport()->installEventFilter(this);
    fitField();
    connect(m_field, &QPlainTextEdit::textChanged, this, &StorageAgentView::fitField);
    boxLayout->addWidget(m_field);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(8, 0, 8, 8);
    controls->setSpacing(4);
    m_pill = new QToolButton(box);
    m_pill->setAutoRaise(true);
    m_pill->setCursor(Qt::PointingHandCursor);
    m_pill->setFocusPolicy(Qt::NoFocus);
    m_pill->setFont(systemFont(11));
    m_pill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Mirrors the button so that the chevron comes after the model's name; the usual direction
    // would put the icon first.
    m_pill->setLayoutDirection(Qt::RightToLeft);
    m_pill->setIconSize(QSize(7, 7));
    connect(m_pill, &QToolButton::clicked, this, &StorageAgentView::showModels);
    controls->addWidget(m_pill);
    controls->addStretch(1);
    controls->addSpacing(6);
    SendStopButton::Look sendLook;
    sendLook.diameter = 28;
    sendLook.stopSize = 10;
    sendLook.stopHelp = QStringLiteral("Stop this turn");
    sendLook.tint = Brand::accent;
    sendLook.idleLevel = LabelLevel::primary;
    sendLook.idleOpacity = 0.05;
    sendLook.idleArrowOpacity = 0.65;
    m_send = new SendStopButton(sendLook, box);
    connect(m_send, &QAbstractButton::clicked, this, &StorageAgentView::pressSend);
    controls->addWidget(m_send);
    boxLayout->addLayout(controls);
    composerLayout->addWidget(box);
    column->addWidget(composer);

    // Field and draft mirror each other: typing is written to the draft here, and refresh writes
    // the draft back to the field. Both sides compare first, which keeps a change from bouncing
    // between them.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_field->toPlainText() != m_session.transcript().draft())
            m_session.transcript().setDraft(m_field->toPlainText());
    });
    // A change in the transcript may touch rows, header and draft and needs the full refresh; a
    // change in the session itself affects the composer alone.
    connect(&m_session.transcript(), &BrisentaChat::changed, this, &StorageAgentView::refresh);
    connect(&m_session, &StorageAgentSession::changed, this, &StorageAgentView::refreshComposer);
    // These come last because they use the widgets created above: recolour paints the mark, badge,
    // divider and pill, and refresh fills the column with whatever the transcript already holds.
    recolour();
    refresh();
}

void StorageAgentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolour alters palettes and style sheets of child widgets, not of this view, so it does not
    // set off the same event here again.
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void StorageAgentView::recolour()
{
    const QPalette& palette = this->palette();
    // The search goes through the whole tree and so reaches labels inside transcript rows too.
    // Labels without the property, such as the status dot, would otherwise be painted as primary
    // text.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->property("storageInk").isValid())
            paintStorageLabel(label, palette);
    for (QToolButton* button : { m_end, m_new })
        paintStorageIconButton(button, palette);

    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels but painted in logical units: at a ratio of 2 the pixmap is 36 by
    // 36, while the drawing below still counts to 18. The sparkle of 9 at offset 4.5 is therefore
    // centred.
    QPixmap mark(QSize(18, 18) * ratio);
    mark.setDevicePixelRatio(ratio);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(storageOrange(palette), 0.18));
    painter.drawEllipse(QRectF(0, 0, 18, 18));
    painter.drawPixmap(QPointF(4.5, 4.5), symbolPixmap(QStringLiteral("sparkle"), storageOrange(palette), 9, ratio));
    painter.end();
    m_mark->setPixmap(mark);

    // Half the badge's height as radius gives round ends: a height of 14 gives 7. HexArgb writes
    // the alpha into the colour, so the tint stays translucent in the style sheet.
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                               .arg(withOpacity(storageOrange(palette), 0.15).name(QColor::HexArgb))
                               .arg(m_badge->sizeHint().height() / 2));
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, withOpacity(labelColor(LabelLevel::primary, palette), 0.05));
    m_divider->setPalette(line);
    m_pill->setIcon(QIcon(symbolPixmap(QStringLiteral("chevron.down"),
                                       withOpacity(labelColor(LabelLevel::secondary, palette), 0.65), 7, ratio)));
    m_pill->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 4px 8px; border: 1px solid %2; "
                                         "border-radius: 10px; }")
                              .arg(labelColor(LabelLevel::secondary, palette).name(QColor::HexArgb),
                                   withOpacity(labelColor(LabelLevel::primary, palette), 0.09).name(QColor::HexArgb)));
}

QList<QAbstractButton*> StorageAgentView::suggestionButtons() const
{
    // Works because the suggestions are the only buttons placed under the empty state; another
    // button added there would be returned as well.
    return m_empty->findChildren<QAbstractButton*>();
}

// Follows the transcript's order, not the map's, which is sorted by id. An item that has no row
// yet is left out.
std::vector<StorageAgentRow*> StorageAgentView::rows() const
{
    std::vector<StorageAgentRow*> shown;
    for (const BrisentaItem& item : m_session.transcript().items())
        if (const auto found = m_rows.find(item.id); found != m_rows.end())
            shown.push_back(found->second);
    return shown;
}

QAbstractButton* StorageAgentView::sendButton() const
{
    return m_send;
}

// Return or keypad Enter submits, and returning true keeps the line break out of the field. With
// Shift held the key goes on to the editor, which starts a new line. The key is swallowed even
// when submit declines an empty prompt or the agent is busy.
bool StorageAgentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && !(key->modifiers() & Qt::ShiftModifier)) {
                submit(m_field->toPlainText());
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The cast relies on the field having been created as a direct child of the composer
            // box; a widget put between them would break it.
            static_cast<StorageComposerBox*>(m_field->parentWidget())->setFocused(event->type() == QEvent::FocusIn);
        }
    } else if (watched == m_field->viewport() && event->type() == QEvent::Resize) {
        fitField();
    }
    return QWidget::eventFilter(watched, event);
}

// From two lines up to eight as the draft grows, wrapped lines counted.
void StorageAgentView::fitField()
{
    // With a line spacing of 15, an empty draft counts as two lines and gives 2 × 15 + 22 = 52,
    // and twenty lines are held at 8 × 15 + 22 = 142, beyond which the field scrolls.
    const int height = std::clamp(wrappedLineCount(*m_field), 2, 8) * QFontMetrics(m_field->font()).lineSpacing() + 22;
    // A new height resizes the viewport, and the event filter then calls this method again;
    // leaving an equal height alone ends that loop.
    if (m_field->height() != height)
        m_field->setFixedHeight(height);
}

// Brings the column in line with the transcript as it stands, so it can be called when little or
// nothing has changed. It compares with the count and last text remembered from the previous run
// and stores the new ones at the end.
void StorageAgentView::refresh()
{
    const BrisentaAgentSession& transcript = m_session.transcript();
    const std::vector<BrisentaItem>& items = transcript.items();
    // Going from three items to four glides; three items whose last text grows from "Hel" to
    // "Hello" jump, as a glide restarted for each piece of text would trail behind; the same count
    // and text leave the reader's position alone.
    const QString lastText = items.empty() ? QString() : items.back().text;
    // A new row, or the last one streaming in, keeps the end in view; never on the first showing.
    const Follow follow = !m_listed                                 ? Follow::none
                          : qsizetype(items.size()) != m_shownCount ? Follow::glide
                          : lastText != m_lastText                  ? Follow::jump
                                                                    : Follow::none;

    // Rows still wanted move from m_rows into this map, so what is left in m_rows afterwards
    // belongs to items that are gone. One row is kept per id, which requires ids to be unique
    // within the transcript.
    std::map<QString, StorageAgentRow*> kept;
    int position = 1; // after the empty state
    for (const BrisentaItem& item : items) {
        StorageAgentRow* row;
        if (const auto found = m_rows.find(item.id); found != m_rows.end()) {
            row = found->second;
            m_rows.erase(found);
            row->setItem(item);
        } else {
            row = new StorageAgentRow(item, m_list->parentWidget());
        }
        // A row already in place is not touched, which spares the layout work while text streams
        // in. A new row has index -1 and is inserted by the same branch. Rows to be dropped are
        // thereby pushed behind the kept ones.
        if (m_list->indexOf(row) != position) {
            m_list->removeWidget(row);
            m_list->insertWidget(position, row);
        }
        ++position;
        kept.emplace(item.id, row);
    }
    for (const auto& [id, row] : m_rows) {
        // Deletion waits for the event loop, so hiding takes the row out of view and out of the
        // layout's reckoning at once.
        row->hide();
        row->deleteLater();
    }
    m_rows = std::move(kept);
    m_empty->setVisible(items.empty());
    Diagnostics::note(QStringLiteral("storageAgentLast"), lastText);

    m_badge->setVisible(transcript.isBusy());
    m_end->setVisible(transcript.isRunning());
    // A new conversation is offered only when there is one to leave and no turn is under way.
    m_new->setVisible(!transcript.isBusy() && !items.empty());
    // Setting the text resets the cursor and the undo history, so it must not happen while the
    // person types and the two already agree. This is also what empties the field after submit has
    // cleared the draft.
    if (m_field->toPlainText() != transcript.draft())
        m_field->setPlainText(transcript.draft());
    refreshComposer();
    // Set before scrolling because scrollToEnd reads it to choose between glide and jump. The call
    // covers the range known so far; growth from later layout comes through the range handler.
    m_follow = follow;
    if (follow != Follow::none)
        scrollToEnd();
    m_shownCount = qsizetype(items.size());
    m_lastText = lastText;
    m_listed = true;
}

void StorageAgentView::refreshComposer()
{
    const BrisentaAgentSession& transcript = m_session.transcript();
    m_send->setState(transcript.isBusy(), transcript.draft());
    // The raw model id is the fallback, shown when no option of the session carries that id.
    QString label = m_session.model();
    for (const auto& [id, title] : m_session.modelOptions())
        if (id == m_session.model())
            label = title;
    if (m_pill->text() != label)
        m_pill->setText(label);
    const QString help = transcript.isRunning() ? QStringLiteral("Model — applies to the next conversation")
                                                : QStringLiteral("Model");
    if (m_pill->toolTip() != help) {
        m_pill->setToolTip(help);
        m_pill->setAccessibleName(help);
    }
}

// Text that is empty after trimming, or that comes while a turn is running, is dropped and the
// draft stays as it was.
void StorageAgentView::submit(const QString& text)
{
    const QString prompt = text.trimmed();
    if (prompt.isEmpty() || m_session.transcript().isBusy())
        return;
    // prompt is a copy of its own, so clearing the draft does not affect it, even when the draft
    // was what the caller passed in.
    m_session.transcript().setDraft(QString());
    m_session.start(prompt);
    refresh();
}

// One button with two meanings: when idle it sends the draft, when busy it interrupts the turn.
// Without a session id there is nothing to address, and the press has no effect.
void StorageAgentView::pressSend()
{
    BrisentaAgentSession& transcript = m_session.transcript();
    if (!transcript.isBusy()) {
        submit(transcript.draft());
        return;
    }
    if (const std::optional<QUuid>& id = transcript.sessionID())
        BrisentaAgent::shared().interrupt(*id);
}

void StorageAgentView::scrollToEnd()
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // Motion is used for new rows alone, and not when the person prefers less of it or the view is
    // hidden.
    if (m_follow == Follow::glide && !reduceMotion() && isVisible()) {
        // Rows laid out during the glide move its end, not its start.
        m_scrollMotion->setEndValue(bar->maximum());
        // A glide already running only gets its new end. If it is on the way from 400 to 600 and
        // layout raises the maximum to 660, it carries on to 660; restarting it each time would
        // make it stutter.
        if (m_scrollMotion->state() != QAbstractAnimation::Running && bar->value() != bar->maximum()) {
            m_scrollMotion->setStartValue(bar->value());
            m_scrollMotion->start();
        }
        return;
    }
    // A glide still running would write its own value at the next step and pull the view back from
    // the end.
    m_scrollMotion->stop();
    bar->setValue(bar->maximum());
}


// Opens the popover, or closes it when it is already there. Nothing here clears m_popover, and the
// popover deletes itself on closing, so this test needs a pointer that becomes null with the
// widget.
void StorageAgentView::showModels()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(160);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    layout->addWidget(storageLabel(QStringLiteral("Engine"), systemFont(11), StorageInk::secondary, popover));
    auto* engines = new QComboBox(popover);
    engines->setAccessibleName(QStringLiteral("Engine"));
    engines->addItem(QStringLiteral("Automatic"), QString());
    // Engines that are not available are left out of the list; Automatic is there in any case.
    for (HarnessProvider provider : { HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini })
        if (EngineAvailability::shared().available(provider, std::nullopt))
            engines->addItem(label(provider), toString(provider));
    // findData gives -1 when the chosen engine is not in the list, and the lower bound of 0 then
    // shows Automatic. The session's own choice is not changed by this.
    engines->setCurrentIndex(std::max(0, engines->findData(m_session.provider() ? toString(*m_session.provider()) : QString())));
    layout->addWidget(engines);
    // activated reports choices made by the person, so setting the index above does not run this
    // handler. With the popover as context, the connection ends when it does.
    connect(engines, &QComboBox::activated, popover, [this, engines, popover](int index) {
        const QString raw = engines->itemData(index).toString();
        m_session.setProvider(raw.isEmpty() ? std::nullopt : enumFromString<HarnessProvider>(raw));
        // The model returns to the default along with the engine, so a choice made under the
        // previous engine is not carried over. The popover closes because its entries were built
        // from the old options.
        m_session.setModel(StorageAgentSession::defaultModel);
        popover->close();
    });
    for (const auto& [id, title] : m_session.modelOptions()) {
        auto* entry = new StorageModelEntry(title, id == m_session.model(), popover);
        const QString chosen = id;
        connect(entry, &QAbstractButton::clicked, popover, [this, chosen, popover] {
            // Under Automatic, picking a model also fixes the engine that the session currently
            // resolves to, so that model and engine stay together. If nothing resolves, the engine
            // remains automatic and only the model is set.
            if (!m_session.provider())
                if (const std::optional<EngineAvailability::Selection> selection = m_session.resolution().selection)
                    m_session.setProvider(selection->role.provider);
            m_session.setModel(chosen);
            popover->close();
        });
        layout->addWidget(entry);
    }
    m_popover = popover;
    // The height is needed for the placement below, before the popover has been shown.
    popover->adjustSize();
    // Below the pill, or above it when the window (on its screen) has no room
    // below: the pill sits at the window's foot.
    const QRect pill(m_pill->mapToGlobal(QPoint(0, 0)), m_pill->size());
    // Limited to both the window and the usable part of the screen, so a window that hangs over
    // the screen's edge does not count as room.
    QRect room = window()->frameGeometry();
    if (const QScreen* screen = m_pill->screen())
        room = room.intersected(screen->availableGeometry());
    // QRect's bottom is the last row inside, hence the 1 before the gap of 4. Take a pill from 860
    // to 881, a popover 200 high and room down to 899: below, it would start at 886 and end at
    // 1085, so it moves up to 860 - 4 - 200 = 656. If it fits neither way, it stays below.
    QPoint at(pill.left(), pill.bottom() + 1 + 4);
    if (at.y() + popover->height() - 1 > room.bottom() && pill.top() - 4 - popover->height() >= room.top())
        at.setY(pill.top() - 4 - popover->height());
    popover->move(at);
    // Shown only after being moved, so it does not appear elsewhere first.
    popover->show();
}

} // namespace mirovanti
