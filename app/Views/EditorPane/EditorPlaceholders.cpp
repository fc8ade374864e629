/*
 * Builds three widgets out of Qt layouts and paints their grounds by hand. The two full-size views
 * centre a column of symbol, texts and button between equal stretches and share one ground
 * painter; the banner draws its own rounded ground. Symbols and pane texts receive a function from
 * palette to colour instead of a fixed colour, so a colour can be worked out from the palette in
 * force. Button clicks run the callbacks moved into the constructors. The banner also measures its
 * parts once, and from that width both its height and the row holding its buttons are decided.
 */
#include "app/Views/EditorPane/EditorPlaceholders.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Widgets/ActionButton.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// A symbol in a colour from the palette.
class PlaceholderSymbol : public QWidget {
public:
    PlaceholderSymbol(const QString& name, int size, PaneColor color, QWidget* parent)
        : QWidget(parent)
        , m_name(name)
        , m_size(size)
        , m_color(std::move(color))
    {
        // The pixmap is drawn at the top left corner at this same size, so the layout must not
        // stretch the widget.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The pixmap is asked for on each paint with the current palette and pixel ratio, so after
        // a theme change or a move to another screen a repaint is enough.
        painter.drawPixmap(0, 0, symbolPixmap(m_name, m_color(palette()), m_size, devicePixelRatioF()));
    }

private:
    QString m_name;
    int m_size;
    PaneColor m_color;
};

// A text that wraps, centred, in the secondary colour, shown as plain text.
class PlaceholderMessage : public QLabel {
public:
    PlaceholderMessage(const QString& text, QWidget* parent)
        : QLabel(text, parent)
    {
        // By default QLabel guesses the format, and a message holding something like markup would
        // be rendered as rich text.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setFont(systemFont(12));
        recolour();
    }

protected:
    // setPalette() in recolour() sends another PaletteChange here before it returns. The flag is
    // set during that call, and without it the two would call each other without end.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_recolouring)
            recolour();
    }

private:
    void recolour()
    {
        m_recolouring = true;
        QPalette colours = palette();
        // The colour comes from the application's palette, because after the first call this
        // label's own WindowText holds the earlier result and no longer follows the theme.
        colours.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, QApplication::palette()));
        setPalette(colours);
        m_recolouring = false;
    }
    bool m_recolouring = false;
};

// Opens a painter on the view itself, so it may be called only from within that view's
// paintEvent().
void paintPlaceholderGround(QWidget& view)
{
    QPainter painter(&view);
    painter.fillRect(view.rect(), appSurface(colorScheme(view.palette())));
}

} // namespace

NoFileOpenView::NoFileOpenView(TintColor tint, std::function<void()> onBrowse, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new PlaceholderSymbol(QStringLiteral("curlybraces"), 34, paneLabel(LabelLevel::tertiary), this), 0,
                      Qt::AlignHCenter);
    auto* title = new PaneText(QStringLiteral("No file open"), systemFont(15, QFont::Medium),
                               paneLabel(LabelLevel::primary), this, Qt::ElideNone);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* open = new ActionButton(QStringLiteral("Open File…"), ActionButton::Size::regular, this);
    open->setSymbol(QStringLiteral("magnifyingglass"));
    open->setTint(tint);
    open->setObjectName(QStringLiteral("openFile"));
    // The callback is run without a test, and an empty std::function throws when called, so the
    // host must pass a real one.
    connect(open, &QAbstractButton::clicked, this, [onBrowse = std::move(onBrowse)] { onBrowse(); });
    m_open = open;
    column->addWidget(open, 0, Qt::AlignHCenter);
    // NativeText writes the keys as the platform does, for instance with symbols on macOS and
    // "Ctrl+Shift+O" elsewhere.
    const QString shortcut = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O).toString(QKeySequence::NativeText);
    column->addWidget(new PaneText(shortcut, monospacedFont(10), paneLabel(LabelLevel::tertiary), this, Qt::ElideNone),
                      0, Qt::AlignHCenter);
    column->addStretch(1);
}

void NoFileOpenView::paintEvent(QPaintEvent*)
{
    paintPlaceholderGround(*this);
}

UnreadableFileView::UnreadableFileView(const QString& name, const QString& message, std::function<void()> onReveal,
                                       QWidget* parent)
    : QWidget(parent)
    , m_texts {name, message}
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new PlaceholderSymbol(QStringLiteral("doc.questionmark"), 30, paneLabel(LabelLevel::tertiary), this),
                      0, Qt::AlignHCenter);
    auto* title = new PaneText(name, systemFont(13, QFont::DemiBold), paneLabel(LabelLevel::primary), this,
                               Qt::ElideMiddle);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // No alignment is given here, unlike the rows around it: the label then gets the full column
    // width, which it needs to wrap and centre its lines.
    column->addWidget(new PlaceholderMessage(message, this));
    // Without a callback no button is made and m_reveal stays null, so callers of revealButton()
    // must expect null. The test has to come before the move below empties onReveal.
    if (onReveal) {
        auto* reveal = new ActionButton(QStringLiteral("Show in File Manager"), ActionButton::Size::small, this);
        connect(reveal, &QAbstractButton::clicked, this, [onReveal = std::move(onReveal)] { onReveal(); });
        m_reveal = reveal;
        column->addWidget(reveal, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

QStringList UnreadableFileView::shownTexts() const
{
    return m_texts;
}

void UnreadableFileView::paintEvent(QPaintEvent*)
{
    paintPlaceholderGround(*this);
}

ConflictBanner::ConflictBanner(std::function<void()> onReload, std::function<void()> onKeep, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 7, 12, 7);
    column->setSpacing(6);
    m_top = new QHBoxLayout;
    m_top->setSpacing(10);
    m_bottom = new QHBoxLayout;
    m_bottom->setSpacing(10);
    // The leading stretch pushes buttons added later to the right end of the lower row.
    m_bottom->addStretch(1);
    column->addLayout(m_top);
    column->addLayout(m_bottom);
    m_top->addWidget(new PlaceholderSymbol(QStringLiteral("exclamationmark.triangle.fill"), 13,
                                           [](const QPalette& palette) { return systemColor(TintColor::orange, palette); },
                                           this));
    // Short of room the sentence gives way at its end, then the buttons move below it; they keep their size.
    const QString sentence = QStringLiteral("Changed on disk since you started editing");
    auto* text = new PaneText(sentence, systemFont(12), paneLabel(LabelLevel::primary), this, Qt::ElideRight);
    text->setObjectName(QStringLiteral("conflictSentence"));
    text->setToolTip(sentence);
    // Ignored takes the sentence's own width out of the layout's reckoning, so the text can shrink
    // to the minimum set below and grow into spare room through its stretch of 1.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->setMinimumWidth(QFontMetrics(systemFont(12)).horizontalAdvance(QStringLiteral("Changed on…")));
    m_top->addWidget(text, 1);
    auto* reload = new ActionButton(QStringLiteral("Reload"), ActionButton::Size::small, this);
    auto* keep = new ActionButton(QStringLiteral("Keep Mine"), ActionButton::Size::small, this);
    for (ActionButton* button : {reload, keep}) {
        // Together with the Fixed policy this holds both buttons at their hint, the same widths
        // that the sum for one row below counts on.
        button->setMinimumSize(button->sizeHint());
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    connect(reload, &QAbstractButton::clicked, this, [onReload = std::move(onReload)] { onReload(); });
    connect(keep, &QAbstractButton::clicked, this, [onKeep = std::move(onKeep)] { onKeep(); });
    m_reload = reload;
    m_keep = keep;
    // Adds up margin, symbol, sentence minimum, both buttons and the gaps of 10, in the order they
    // stand. With a minimum of 70 and buttons of 60 and 80 this is 12 + 13 + 10 + 70 + 10 + 60 +
    // 10 + 80 + 12 = 277. It must be changed along with the margins, the spacing or the symbol
    // size above.
    m_oneRowWidth = 12 + 13 + 10 + text->minimumWidth() + 10 + reload->sizeHint().width() + 10
        + keep->sizeHint().width() + 12;
    // Puts the buttons into a row for the first time; until here they are in no layout.
    arrange(false);
}

// The 14 is the top and bottom margin of 7 each, and the 6 is the column's spacing. With a row of
// 22 the banner is 14 + 22 = 36 high in one row and 14 + 44 + 6 = 64 when stacked. The threshold
// has to match the one in resizeEvent(), or the height would not suit the arrangement.
int ConflictBanner::heightForWidth(int width) const
{
    const int row = std::max(m_reload->sizeHint().height(), fontMetrics().height());
    return 14 + (width >= m_oneRowWidth ? row : 2 * row + 6);
}

// The narrowest form is the stacked one, where the buttons alone set the width: buttons of 60 and
// 80 give 12 + 60 + 10 + 80 + 12 = 174. A width of 0 lies below the one-row width, so the height
// is that of two rows.
QSize ConflictBanner::minimumSizeHint() const
{
    return {12 + m_reload->sizeHint().width() + 10 + m_keep->sizeHint().width() + 12, heightForWidth(0)};
}

void ConflictBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width() < m_oneRowWidth);
}

void ConflictBanner::arrange(bool stacked)
{
    QHBoxLayout* into = stacked ? m_bottom : m_top;
    // The second test lets the first call through: m_stacked is already false then, but the
    // buttons are in neither row. Later calls that change nothing stop here, so resizing does not
    // rebuild the layout each time.
    if (m_stacked == stacked && into->indexOf(m_keep) >= 0)
        return;
    m_stacked = stacked;
    for (QAbstractButton* button : {m_reload, m_keep}) {
        (stacked ? m_top : m_bottom)->removeWidget(button);
        into->addWidget(button);
    }
}

void ConflictBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the middle of the 1-pixel outline on pixel centres, which keeps it
    // sharp and inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // One row 36 high leaves 35 / 2 = 17.5, fully round ends; stacked at 64 the limit of 18
    // applies and the sides stay straight.
    const qreal radius = std::min(capsule.height() / 2, 18.0);
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.10), 1));
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace mirovanti
