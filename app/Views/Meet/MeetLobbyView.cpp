/*
 * Builds the screen shown before a meeting starts: an illustration beside a column with texts, an
 * enter button, a microphone switch, a key notice and recent meetings. Clicks change the shared
 * MeetLobbyState or call the owner's callbacks; the state's signals lead back to refresh and
 * refreshRecent, which set the widgets and end in place. place alone settles widths, heights and
 * whether the content sits in the scroll area. On the first showing, one animation counts
 * milliseconds, and showEntrance turns them into opacity and shift for the widgets listed by
 * enters.
 */
#include "app/Views/Meet/MeetLobbyView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Meet/MeetEntrance.h"
#include "app/Views/Meet/MeetLobbyArt.h"
#include "app/Widgets/WorkingRing.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// Read from the widget's palette on each call, so a rule built on it follows a change of
// appearance.
QColor primary(const QWidget* widget, double opacity = 1)
{
    return withOpacity(labelColor(LabelLevel::primary, widget->palette()), opacity);
}

QColor secondary(const QWidget* widget, double opacity = 1)
{
    return withOpacity(labelColor(LabelLevel::secondary, widget->palette()), opacity);
}

QColor lobbyAccent(const QWidget* widget)
{
    return colorScheme(widget->palette()) == ColorScheme::dark ? Brand::accentHover : QColor(5, 150, 105);
}

// A filled, edged rounded shape behind its children.
class ShapeFrame : public QWidget {
public:
    // Called at every paint, so the colours follow the palette without being told. Left empty,
    // fill draws nothing visible and edge draws no line.
    std::function<QColor()> fill;
    std::function<QColor()> edge;
    qreal radius = 9;
    bool capsule = false;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal r = capsule ? box.height() / 2 : radius;
        painter.setBrush(fill ? fill() : QColor(Qt::transparent));
        painter.setPen(edge ? QPen(edge(), 1) : Qt::NoPen);
        painter.drawRoundedRect(box, r, r);
    }
};

// A symbol that takes its colour from a rule, so it follows the appearance.
class TintedSymbol : public QWidget {
public:
    TintedSymbol(const QString& name, qreal size, std::function<QColor()> tint, QWidget* parent)
        : QWidget(parent), m_name(name), m_size(size), m_tint(std::move(tint))
    {
        // Rounded up with 2 spare: a symbol of 11 gets a box of 13 and is painted 1 in from each
        // side.
        setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size)) + 2);
    }
    void setName(const QString& name) { m_name = name; update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QPixmap image = symbolPixmap(m_name, m_tint(), m_size, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - m_size) / 2, (height() - m_size) / 2), image);
    }

private:
    QString m_name;
    qreal m_size;
    std::function<QColor()> m_tint;
};

QLabel* textLabel(const QString& text, qreal size, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Some texts come from outside, such as a project's name; as plain text, markup in them is
    // shown and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    return label;
}

// Brightness raised the way the press feedback lifts a hovered label: each channel plus `amount`.
QColor brightened(const QColor& color, qreal amount)
{
    // Capped at 1, so 0.98 raised by 0.04 stays a valid channel; alpha is passed through.
    const auto up = [amount](float channel) { return std::min(1.0f, channel + float(amount)); };
    return QColor::fromRgbF(up(color.redF()), up(color.greenF()), up(color.blueF()), color.alphaF());
}

void applyTint(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

class EnterButton : public MeetPressButton {
public:
    using MeetPressButton::MeetPressButton;
    QSize sizeHint() const override
    {
        // Side margins of 20, the text, a gap of 8 and 14 for the arrow. Measured in the same font
        // that paintLabel uses, so the two must change together.
        const QFontMetrics metrics(systemFont(14.5, QFont::DemiBold));
        return { 20 + metrics.horizontalAdvance(text()) + 8 + 14 + 20, 44 };
    }

protected:
    void paintLabel(QPainter& painter, qreal lift) override
    {
        // The lowest 3 are left to the shadow, which makes the face 41 high in a button of 44.
        const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -3);
        if (isEnabled()) {
            // The accent's own soft shadow, 2 down.
            for (int i = 4; i >= 1; --i) {
                painter.setPen(Qt::NoPen);
                // The farther a layer reaches, the fainter it is: 0.0625 at 1 out, about 0.016 at
                // 4. Laid over each other they build up towards the button.
                painter.setBrush(withOpacity(Brand::accent, 0.25 / 4 / i));
                painter.drawRoundedRect(box.translated(0, 2).adjusted(-i, -i + 1, i, i), 10 + i, 10 + i);
            }
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(brightened(Brand::accent, 0.04 * lift));
        painter.drawRoundedRect(box, 10, 10);
        const QFont font = systemFont(14.5, QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Brand::onAccent);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
        // Text, gap and arrow are centred as one: a text of 100 in a width of 162 starts at (162 -
        // 121) / 2 = 20.5.
        const qreal left = (box.width() - (textWidth + 8 + 13)) / 2;
        painter.drawText(QRectF(left, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter, text());
        painter.drawPixmap(QPointF(left + textWidth + 8, box.center().y() - 6.5),
            symbolPixmap(QStringLiteral("arrow.right"), Brand::onAccent, 13, devicePixelRatioF()));
    }
};

class MicButton : public MeetPressButton {
public:
    using MeetPressButton::MeetPressButton;
    // Set by refresh, which then has to ask for a repaint itself, as this is a plain field.
    bool on = true;
    QSize sizeHint() const override { return { 44, 47 }; }

protected:
    void paintLabel(QPainter& painter, qreal lift) override
    {
        const QColor red = systemColor(TintColor::red, palette());
        const QRectF box = QRectF(0, 0, 44, 44).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(brightened(on ? primary(this, 0.05) : withOpacity(red, 0.15), 0.04 * lift));
        painter.setPen(QPen(on ? primary(this, 0.09) : withOpacity(red, 0.3), 1));
        painter.drawRoundedRect(box, 10, 10);
        // Centres a symbol of 16 in the face of 44: (44 - 16) / 2 = 14. The 3 units below the face
        // stay unpainted.
        painter.drawPixmap(QPointF(14, 14),
            symbolPixmap(on ? QStringLiteral("mic") : QStringLiteral("mic.slash"), on ? primary(this) : red, 16,
                devicePixelRatioF()));
    }
};

// One recent meeting: the clock, the title and the detail, cut at the end.
class RecentLine : public QWidget {
public:
    RecentLine(QString title, QString detail, QWidget* parent)
        : QWidget(parent), m_title(std::move(title)), m_detail(std::move(detail))
    {
        setFixedHeight(18);
        setAccessibleName(m_title + QStringLiteral(" ") + m_detail);
    }
    QString text() const { return m_title + QStringLiteral(" ") + m_detail; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(QPointF(0, 3.5),
            symbolPixmap(QStringLiteral("clock"), secondary(this, 0.65), 11, devicePixelRatioF()));
        const QFont font = systemFont(12.5);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The symbol's 11 and a gap of 8 make 19; what is left of the width is shared out by
        // recentRooms.
        qreal x = 19;
        const auto [titleRoom, detailRoom] = MeetLobbyView::recentRooms(
            metrics.horizontalAdvance(m_title), metrics.horizontalAdvance(m_detail), width() - x);
        const QString title = metrics.elidedText(m_title, Qt::ElideRight, titleRoom);
        painter.setPen(primary(this, 0.85));
        painter.drawText(QRectF(x, 0, titleRoom, height()), Qt::AlignVCenter, title);
        // Moves on by the width actually drawn, not by the room given, so the detail follows a
        // shortened title closely.
        x += metrics.horizontalAdvance(title) + 8;
        painter.setPen(secondary(this, 0.65));
        painter.drawText(QRectF(x, 0, detailRoom, height()), Qt::AlignVCenter,
            metrics.elidedText(m_detail, Qt::ElideRight, detailRoom));
    }

private:
    QString m_title;
    QString m_detail;
};

QWidget* howRow(const QString& symbol, const QString& title, const QString& detail, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* tile = new ShapeFrame(row);
    tile->setFixedSize(32, 32);
    // The rules capture the tile that holds them, directly or through its child, so the pointer
    // cannot outlive the widget.
    tile->fill = [tile] { return primary(tile, 0.05); };
    tile->edge = [tile] { return primary(tile, 0.09); };
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new TintedSymbol(symbol, 13, [tile] { return lobbyAccent(tile); }, tile);
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = textLabel(title, 13.5, QFont::Medium, row);
    auto* body = textLabel(detail, 12.5, QFont::Normal, row);
    body->setWordWrap(true);
    body->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(heading);
    texts->addWidget(body);
    layout->addLayout(texts, 1);
    row->setAccessibleName(title + QStringLiteral(". ") + detail);
    return row;
}

} // namespace

// ---- Press feedback ----------------------------------------------------------------

MeetPressButton::MeetPressButton(bool reduceMotion, QWidget* parent)
    : QAbstractButton(parent), m_reduceMotion(reduceMotion)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_easing.setStartValue(0.0);
    m_easing.setEndValue(1.0);
    m_easing.setDuration(120);
    m_easing.setEasingCurve(meetEaseOut());
    // The animation only counts from 0 to 1; the look is mixed from it. Going from pressed 1 to 0,
    // a value of 0.25 shows 0.75.
    connect(&m_easing, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        const auto mix = [t](qreal from, qreal to) { return from + (to - from) * t; };
        m_shown = { mix(m_from.pressed, m_target.pressed), mix(m_from.enabled, m_target.enabled),
            mix(m_from.lift, m_target.lift) };
        update();
    });
}

qreal MeetPressButton::shownScale() const { return m_reduceMotion ? 1 : 1 - 0.02 * m_shown.pressed; }

// A disabled button is drawn at 0.45 and an enabled one at 1, with the values between while it
// eases.
qreal MeetPressButton::shownOpacity() const { return 0.45 + 0.55 * m_shown.enabled; }

void MeetPressButton::follow()
{
    // A disabled button never lifts, even with the pointer over it.
    const Look target { isDown() ? 1.0 : 0.0, isEnabled() ? 1.0 : 0.0, m_hovered && isEnabled() ? 1.0 : 0.0 };
    // Compared with the goal and not with what is shown, so repeated events, such as mouse moves,
    // do not start a running ease afresh.
    if (target.pressed == m_target.pressed && target.enabled == m_target.enabled && target.lift == m_target.lift)
        return;
    m_target = target;
    m_easing.stop();
    // Before it is on screen, and under reduced motion, a change shows at once.
    if (m_reduceMotion || !isVisible()) {
        m_shown = target;
        update();
        return;
    }
    // Starts from the look on screen, so a change half way through an ease does not make it jump.
    m_from = m_shown;
    m_easing.start();
}

void MeetPressButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    follow();
    QAbstractButton::enterEvent(event);
}

void MeetPressButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    follow();
    QAbstractButton::leaveEvent(event);
}

void MeetPressButton::mousePressEvent(QMouseEvent* event)
{
    // The base class sets isDown, which follow reads, so it has to go first here and in the
    // handlers below.
    QAbstractButton::mousePressEvent(event);
    follow();
}

void MeetPressButton::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging off the held button releases its look and dragging back presses it again; the base
    // class turns isDown either way.
    QAbstractButton::mouseMoveEvent(event);
    follow();
}

void MeetPressButton::mouseReleaseEvent(QMouseEvent* event)
{
    QAbstractButton::mouseReleaseEvent(event);
    follow();
}

void MeetPressButton::keyPressEvent(QKeyEvent* event)
{
    // The keyboard can hold the button down too, as the space bar does, so key events ease the
    // same way.
    QAbstractButton::keyPressEvent(event);
    follow();
}

void MeetPressButton::keyReleaseEvent(QKeyEvent* event)
{
    QAbstractButton::keyReleaseEvent(event);
    follow();
}

void MeetPressButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        follow();
}

void MeetPressButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set on the painter, so the label's shadow, face and symbol fade and shrink together while
    // paintLabel works in plain widget coordinates.
    painter.setOpacity(shownOpacity());
    if (const qreal scale = shownScale(); scale != 1) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    paintLabel(painter, m_shown.lift);
}

// ---- The lobby ---------------------------------------------------------------------

MeetLobbyView::MeetLobbyView(const Project& project, MeetLobbyState& state,
    std::function<void(MeetLobbyChoice)> onEnter, bool forceReduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_onEnter(std::move(onEnter))
    , m_forceReduceMotion(forceReduceMotion)
{
    // Lets the view itself hold the focus, so keyPressEvent can answer the Return key.
    setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // place alone decides the content's size, whether or not it sits in the scroll area.
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->hide();

    // Starts as a child of the view; place moves it into the scroll area and back as the room
    // changes.
    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(40, 40, 40, 40);
    row->setSpacing(40);
    m_art = new MeetLobbyArt(HarnessProvider::gemini, initials(fullUserName()), reducesMotion(), m_content);
    row->addWidget(m_art, 0, Qt::AlignVCenter);

    m_column = new QWidget(m_content);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(m_column, 0, Qt::AlignVCenter);

    auto* chip = new ShapeFrame(m_column);
    chip->capsule = true;
    chip->fill = [] { return withOpacity(Brand::accent, 0.12); };
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 4, 10, 4);
    chipRow->setSpacing(6);
    chipRow->addWidget(new TintedSymbol(QStringLiteral("person.wave.2"), 11, [chip] { return lobbyAccent(chip); }, chip));
    auto* chipText = textLabel(QStringLiteral("Meet · ") + project.name, 11.5, QFont::Medium, chip);
    chipText->setObjectName(QStringLiteral("meet-project-chip"));
    // An explicit palette colour does not follow the appearance by itself, so tint keeps the rule
    // for changeEvent.
    tint(chipText, [this] { return lobbyAccent(this); });
    chipRow->addWidget(chipText);
    column->addWidget(chip, 0, Qt::AlignLeft);
    // Before the first showing this only lists the widget. Its time in the entrance comes from
    // kind and index, not from the order of these calls.
    enters(chip, Entering::content);

    column->addSpacing(12);
    auto* title = textLabel(QStringLiteral("Meet with your agent"), 30, QFont::DemiBold, m_column);
    QFont titleFont = title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(titleFont);
    title->setAccessibleDescription(QStringLiteral("heading"));
    title->setWordWrap(true);
    column->addWidget(title);
    enters(title, Entering::content);

    column->addSpacing(8);
    auto* description = textLabel(QStringLiteral("Plan, review and decide with your project agent — it knows the board, "
                                                 "the threads and the history, and leaves you with notes and tasks."),
        14.5, QFont::Normal, m_column);
    description->setWordWrap(true);
    description->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(description);
    enters(description, Entering::content);

    column->addSpacing(24);
    const struct { const char* symbol; const char* title; const char* detail; } rows[] = {
        { "waveform", "Talk it through", "The agent joins by voice. Interrupt it, ask, decide out loud." },
        { "rectangle.on.rectangle", "It shows you", "It shares its browser, opens pages and points at the thing it means." },
        { "note.text", "Nothing gets lost", "Notes and tasks fill in on the right. Tasks land in this project's plan." },
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (i > 0)
            column->addSpacing(14);
        QWidget* how = howRow(QString::fromUtf8(rows[i].symbol), QString::fromUtf8(rows[i].title),
            QString::fromUtf8(rows[i].detail), m_column);
        column->addWidget(how);
        enters(how, Entering::row, int(i));
    }

    column->addSpacing(28);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    auto* enter = new EnterButton(reducesMotion(), m_column);
    m_enter = enter;
    m_enter->setText(QStringLiteral("Enter meeting"));
    m_enter->setAccessibleName(QStringLiteral("Enter meeting"));
    m_enter->setObjectName(QStringLiteral("meet-enter"));
    m_enter->setFixedSize(enter->sizeHint());
    connect(m_enter, &QAbstractButton::clicked, this, [this] {
        // Asked again at the click, so no meeting is entered without a key even if the button is
        // still enabled. The microphone's setting is read at this moment too.
        if (m_state.hasGeminiKey() && m_onEnter)
            m_onEnter(MeetLobbyChoice { m_state.micOn() });
    });
    m_mic = new MicButton(reducesMotion(), m_column);
    m_mic->setObjectName(QStringLiteral("meet-mic"));
    m_mic->setFixedSize(44, 47);
    // Changes only the state; its micOnChanged signal brings refresh, which redraws the button and
    // the hint.
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_state.setMicOn(!m_state.micOn()); });
    controls->addWidget(m_enter, 0, Qt::AlignVCenter);
    controls->addWidget(m_mic, 0, Qt::AlignVCenter);
    controls->addStretch();
    column->addLayout(controls);
    enters(m_enter, Entering::content);
    enters(m_mic, Entering::content);

    column->addSpacing(12);
    m_hint = textLabel(QString(), 12, QFont::Normal, m_column);
    m_hint->setObjectName(QStringLiteral("meet-mic-hint"));
    tint(m_hint, [this] { return secondary(this, 0.65); });
    column->addWidget(m_hint);
    enters(m_hint, Entering::content);
    // Once a key is saved, the way back to it stays here: the Voice pane is not listed in Settings.
    m_changeKey = textLabel(QString(), 12, QFont::Normal, m_column);
    m_changeKey->setObjectName(QStringLiteral("meet-change-key"));
    // Overrides the plain text set by textLabel, since the text is a link.
    m_changeKey->setTextFormat(Qt::RichText);
    m_changeKey->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_changeKey->setAccessibleName(QStringLiteral("Change Gemini API key"));
    m_changeKey->setContentsMargins(0, 6, 0, 0);
    connect(m_changeKey, &QLabel::linkActivated, this, [this] {
        // Looked up when the link is followed, so it may be set after construction or not at all.
        if (addKey)
            addKey();
    });
    column->addWidget(m_changeKey, 0, Qt::AlignLeading);
    enters(m_changeKey, Entering::content);

    // A widget rather than spacing, so the gap can be hidden together with the notice.
    m_keyGap = new QWidget(m_column);
    m_keyGap->setFixedHeight(12);
    column->addWidget(m_keyGap);
    auto* notice = new ShapeFrame(m_column);
    m_keyNotice = notice;
    notice->fill = [notice] { return withOpacity(systemColor(TintColor::orange, notice->palette()), 0.10); };
    notice->edge = [notice] { return withOpacity(systemColor(TintColor::orange, notice->palette()), 0.25); };
    auto* noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(12, 8, 12, 8);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(new TintedSymbol(QStringLiteral("key.fill"), 12,
        [notice] { return systemColor(TintColor::orange, notice->palette()); }, notice));
    auto* noticeText = textLabel(QStringLiteral("Gemini API key needed for voice"), 12.5, QFont::Medium, notice);
    noticeText->setWordWrap(true);
    noticeRow->addWidget(noticeText, 1);
    noticeRow->addSpacing(8);
    auto* addKeyButton = new QPushButton(QStringLiteral("Add Gemini API key"), notice);
    addKeyButton->setObjectName(QStringLiteral("meet-add-key"));
    addKeyButton->setFont(systemFont(11.5));
    // The style's own margins leave the smaller text touching the frame.
    addKeyButton->setMinimumWidth(addKeyButton->fontMetrics().horizontalAdvance(addKeyButton->text()) + 24);
    connect(addKeyButton, &QPushButton::clicked, this, [this] {
        if (addKey)
            addKey();
    });
    noticeRow->addWidget(addKeyButton);
    m_addKey = addKeyButton;
    // Both buttons are watched for notePlaces, so that moves, sizes and visibility reach the
    // diagnostics.
    m_addKey->installEventFilter(this);
    m_enter->installEventFilter(this);
    column->addWidget(notice);
    enters(notice, Entering::content);

    column->addSpacing(24);
    auto* rule = new ShapeFrame(m_column);
    rule->radius = 0;
    rule->setFixedHeight(1);
    rule->fill = [rule] { return primary(rule, 0.05); };
    column->addWidget(rule);
    enters(rule, Entering::content);
    column->addSpacing(8);
    m_recent = new QVBoxLayout;
    m_recent->setSpacing(8);
    auto* recentLabel = textLabel(QStringLiteral("RECENT"), 11, QFont::Medium, m_column);
    QFont recentFont = recentLabel->font();
    recentFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    recentLabel->setFont(recentFont);
    tint(recentLabel, [this] { return secondary(this, 0.65); });
    // The heading stays at index 0 of m_recent: refreshRecent clears from 1 on and recentLines
    // reads from there.
    m_recent->addWidget(recentLabel);
    enters(recentLabel, Entering::content);
    column->addLayout(m_recent);

    m_column->installEventFilter(this);
    connect(&m_state, &MeetLobbyState::hasGeminiKeyChanged, this, &MeetLobbyView::refresh);
    connect(&m_state, &MeetLobbyState::micOnChanged, this, &MeetLobbyView::refresh);
    connect(&m_state, &MeetLobbyState::recentChanged, this, &MeetLobbyView::refreshRecent);
    // Long enough for the fifth recent line, the last to come in.
    m_entrance.setStartValue(0.0);
    // The default easing is linear, so the value is the milliseconds gone by. The fifth line
    // starts at 300 + 4 * 50 = 500 and takes 250, which makes 750.
    m_entrance.setEndValue(750.0);
    m_entrance.setDuration(750);
    connect(&m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& ms) { showEntrance(ms.toReal()); });
    connect(&m_entrance, &QVariantAnimation::finished, this, &MeetLobbyView::endEntrance);
    // Last, because both end in place, which needs the widgets and layouts made above.
    refresh();
    refreshRecent();
}

void MeetLobbyView::enters(QWidget* widget, Entering::Kind kind, int index)
{
    // Once the entrance is over, what comes later is shown at once.
    if (m_appeared && m_entrance.state() != QAbstractAnimation::Running)
        return;
    m_entering.push_back({ widget, kind, index });
    // Before the first showing the list is enough, as startEntrance adds the effects. While the
    // entrance runs, a newcomer gets its effect here and is set to the current moment, or it would
    // flash at full opacity.
    if (m_entrance.state() == QAbstractAnimation::Running) {
        widget->setGraphicsEffect(new MeetEntranceEffect(widget));
        showEntrance(m_entrance.currentValue().toReal());
    }
}

// The illustration keeps no layer of its own: its orb blends onto what lies beneath.
void MeetLobbyView::startEntrance()
{
    if (m_appeared)
        return;
    // Set even when motion is reduced, so the entrance cannot run on a later showing.
    m_appeared = true;
    if (reducesMotion()) {
        m_entering.clear();
        return;
    }
    // refreshRecent may have deleted listed lines since; the loop below needs live widgets.
    std::erase_if(m_entering, [](const Entering& entering) { return entering.widget.isNull(); });
    for (const Entering& entering : m_entering)
        entering.widget->setGraphicsEffect(new MeetEntranceEffect(entering.widget));
    // New effects are fully opaque; this first frame hides their widgets before the animation
    // starts.
    showEntrance(0);
    m_entrance.start();
}

void MeetLobbyView::showEntrance(qreal ms)
{
    static const QEasingCurve entranceCurve = meetEntranceCurve();
    static const QEasingCurve easeOut = meetEaseOut();
    const auto progress = [ms](const QEasingCurve& curve, qreal from) {
        // A part takes 250 ms from its own start: at 300 ms, one that starts at 200 is 0.4 along
        // before easing.
        return curve.valueForProgress(std::clamp((ms - from) / 250, 0.0, 1.0));
    };
    const qreal content = progress(entranceCurve, 0);
    for (const Entering& entering : m_entering) {
        // A widget may have been deleted or have lost its effect while the entrance runs; it is
        // passed over.
        auto* effect = entering.widget ? dynamic_cast<MeetEntranceEffect*>(entering.widget->graphicsEffect()) : nullptr;
        if (!effect)
            continue;
        switch (entering.kind) {
        case Entering::content:
            effect->setFrame(content, {});
            break;
        case Entering::row: {
            // The rows start at 80, 140 and 200 ms. Multiplying by content keeps a row from being
            // more opaque than the texts around it.
            const qreal row = progress(entranceCurve, 80 + 60 * entering.index);
            effect->setFrame(content * row, { 8 * (1 - row), 0 });
            break;
        }
        case Entering::line:
            effect->setFrame(content * progress(easeOut, 300 + 50 * entering.index), {});
            break;
        }
    }
    // What the top margin gains the bottom one loses, so the sum stays 80 and the height set by
    // place still holds. At the start they are 50 and 30.
    const int drop = int(std::lround(10 * (1 - content)));
    m_content->layout()->setContentsMargins(40, 40 + drop, 40, 40 - drop);
}

void MeetLobbyView::endEntrance()
{
    for (const Entering& entering : m_entering) {
        // Setting no effect deletes the old one and lets the widget paint itself directly again.
        if (entering.widget)
            entering.widget->setGraphicsEffect(nullptr);
    }
    m_entering.clear();
    m_content->layout()->setContentsMargins(40, 40, 40, 40);
}

void MeetLobbyView::tint(QLabel* label, std::function<QColor()> colour)
{
    // Applied now and kept for later: changeEvent calls the rule again with the new palette.
    applyTint(label, colour());
    m_tints.emplace_back(label, std::move(colour));
}

void MeetLobbyView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // Labels deleted by refreshRecent leave null pointers behind; they are dropped before the rest
    // are used.
    std::erase_if(m_tints, [](const auto& entry) { return entry.first.isNull(); });
    for (const auto& [label, colour] : m_tints)
        applyTint(label, colour());
    // The link's colour is written into its text, so the text has to be made anew.
    if (m_changeKey)
        m_changeKey->setText(changeKeyLink(palette()));
}

bool MeetLobbyView::reducesMotion() const { return m_forceReduceMotion || reduceMotion(); }

namespace {

// The least width of the illustration and the texts side by side.
constexpr double sideBySide = 560;
// The least width of the texts alone.
constexpr double textsAlone = 300;

} // namespace

// 80 is the side margins, 40 each, so the illustration appears from a width of 640 on.
bool MeetLobbyView::showsArt(double lobbyWidth) { return lobbyWidth - 80 >= sideBySide; }

double MeetLobbyView::contentWidth(double lobbyWidth)
{
    // 1200 wide gives 1000, 640 gives 560, 500 without the illustration gives 420, and 350 stops
    // at 300.
    return showsArt(lobbyWidth) ? std::min(1000.0, lobbyWidth - 80) : std::max(textsAlone, lobbyWidth - 80);
}

// Splits what the gap of 40 leaves in the ratio 1.1 to 1: of 1000, the illustration gets about 503
// and the column 457.
double MeetLobbyView::artWidth(double contentWidth) { return (contentWidth - 40) * 1.1 / 2.1; }

QString MeetLobbyView::changeKeyLink(const QPalette& palette)
{
    return QStringLiteral("<a href=\"voice\" style=\"color:%1;text-decoration:none\">Change Gemini API key</a>")
        .arg(palette.color(QPalette::Link).name());
}

QString MeetLobbyView::initials(const QString& name)
{
    // Takes the first two words, however many there are: "one two three" gives "OT". A blank name
    // has no words and gives "You".
    const QStringList pieces = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, pieces[i]);
        const qsizetype end = finder.toNextBoundary();
        result += pieces[i].left(end > 0 ? end : 1).toUpper();
    }
    return result.isEmpty() ? QStringLiteral("You") : result;
}

QString MeetLobbyView::recentDetail(const MeetRecentRow& row, const QDateTime& now, const QTimeZone& zone)
{
    // Both moments are turned into days in the same zone, so "Today" and "Yesterday" go by that
    // zone's calendar and not by spans of 24 hours.
    const QDate day = row.date.toTimeZone(zone).date();
    const QDate today = now.toTimeZone(zone).date();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString dayText;
    if (day == today)
        dayText = QStringLiteral("Today");
    else if (day == today.addDays(-1))
        dayText = QStringLiteral("Yesterday");
    else
        dayText = english.toString(day, day.year() == today.year() ? QStringLiteral("MMM d") : QStringLiteral("MMM d, yyyy"));
    // Meeting files can be edited by hand: a duration that is no number reads as one minute.
    const double minutes = std::round(row.duration / 60);
    qint64 shown = 1;
    // Less than a minute counts as 1: 20 s rounds to 0 and is raised. Values past the integer's
    // upper range are capped, as converting them would be undefined.
    if (std::isfinite(minutes))
        shown = minutes >= 9.2e18 ? std::numeric_limits<qint64>::max() : std::max<qint64>(1, qint64(minutes));
    const QString tasks = row.taskCount == 1 ? QStringLiteral("1 task") : QString::number(row.taskCount) + QStringLiteral(" tasks");
    return dayText + QStringLiteral(" · ") + QString::number(shown) + QStringLiteral(" min · ") + tasks;
}

QString MeetLobbyView::fullUserName()
{
    const passwd* account = ::getpwuid(::getuid());
    if (!account || !account->pw_gecos)
        return {};
    // The field can hold further parts after commas; the first is taken as the name. The text is
    // copied here, as a later lookup may overwrite the system's buffer.
    return QString::fromLocal8Bit(account->pw_gecos).section(u',', 0, 0).trimmed();
}

QStringList MeetLobbyView::recentLines() const
{
    QStringList lines;
    // Index 0 is the heading. The label branch covers the line shown when there are no meetings.
    for (int i = 1; i < m_recent->count(); ++i) {
        QWidget* widget = m_recent->itemAt(i)->widget();
        if (auto* line = dynamic_cast<RecentLine*>(widget))
            lines << line->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            lines << label->text();
    }
    return lines;
}

void MeetLobbyView::refresh()
{
    const bool hasKey = m_state.hasGeminiKey();
    const bool micOn = m_state.micOn();
    m_enter->setEnabled(hasKey);
    auto* mic = static_cast<MicButton*>(m_mic);
    mic->on = micOn;
    mic->setAccessibleName(micOn ? QStringLiteral("Microphone on") : QStringLiteral("Microphone off"));
    mic->setToolTip(micOn ? QStringLiteral("Join with the microphone on") : QStringLiteral("Join muted"));
    mic->update();
    m_hint->setText(micOn ? QStringLiteral("Microphone on · The agent hears the whole call")
                          : QStringLiteral("You'll join muted · The agent hears the whole call"));
    // The notice with its gap, or the link to change the key: one of the two shows, never both.
    // The switch changes the column's height, so place follows.
    m_keyNotice->setVisible(!hasKey);
    m_keyGap->setVisible(!hasKey);
    m_changeKey->setText(changeKeyLink(palette()));
    m_changeKey->setVisible(hasKey);
    place();
    // paintEvent reports whether there is a key, so a repaint carries the change to the
    // diagnostics.
    update();
}

bool MeetLobbyView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The column's texts were measured again (polished, restyled): its height follows. Placing asks
    // the column's layout again itself, so only a new height is news; else the two ask each other for ever.
    if (watched == m_column && type == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs later from the event loop, once the request has been dealt with; the height
                // is compared then, and the call is dropped if the view is gone.
                if (m_column->layout()->heightForWidth(m_column->width()) != m_column->height())
                    place();
            },
            Qt::QueuedConnection);
    // Where a driver from outside clicks.
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize || type == QEvent::Move
        || type == QEvent::EnabledChange) {
        if (watched == m_addKey || watched == m_enter)
            notePlaces();
    }
    return QWidget::eventFilter(watched, event);
}

std::pair<double, double> MeetLobbyView::recentRooms(double title, double detail, double available)
{
    // 8 is the gap between title and detail. With 300 left, 100 and 150 fit as they are; 100 and
    // 400 become 100 and 200; 400 and 100 become 200 and 100; 400 and 400 get 150 each.
    const double room = std::max(0.0, available - 8);
    if (title + detail <= room)
        return { title, detail };
    const double half = room / 2;
    if (title <= half)
        return { title, room - title };
    if (detail <= half)
        return { room - detail, detail };
    return { half, half };
}

void MeetLobbyView::refreshRecent()
{
    // Keeps the heading at index 0. takeAt hands the item over, and deleting an item leaves its
    // widget alive, so both are deleted by hand.
    while (m_recent->count() > 1) {
        QLayoutItem* item = m_recent->takeAt(1);
        delete item->widget();
        delete item;
    }
    const QList<MeetRecentRow>& rows = m_state.recent();
    if (rows.isEmpty()) {
        auto* none = textLabel(QStringLiteral("No meetings yet"), 12.5, QFont::Normal, m_column);
        tint(none, [this] { return secondary(this, 0.65); });
        m_recent->addWidget(none);
        enters(none, Entering::content);
    }
    // One moment for all the rows, so midnight cannot fall between two of them.
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto* line = new RecentLine(rows[i].title, recentDetail(rows[i], now, QTimeZone::systemTimeZone()), m_column);
        m_recent->addWidget(line);
        enters(line, Entering::line, int(i));
    }
    place();
}

void MeetLobbyView::place()
{
    // Widths first, since the column's height depends on how its texts wrap in the width given.
    const double w = contentWidth(width());
    const bool art = showsArt(width());
    const double a = art ? artWidth(w) : 0;
    m_art->setVisible(art);
    if (art)
        m_art->setFixedWidth(int(std::lround(a)));
    m_column->setFixedWidth(int(std::lround(art ? w - 40 - a : w)));
    m_content->setFixedWidth(int(std::lround(w)) + 80);
    // The column's wrapped texts need their height for its width, which a fixed-size row does not ask for.
    // Measured as drawn: polishing can change the texts' fonts.
    m_content->ensurePolished();
    // Nested layouts that changed do not tell this one at once.
    m_recent->invalidate();
    m_column->layout()->invalidate();
    const int columnHeight = m_column->layout()->heightForWidth(m_column->width());
    m_column->setFixedHeight(columnHeight);
    // The taller of the two, plus margins of 40 above and below.
    const int contentHeight = std::max(art ? MeetLobbyArt::height : 0, columnHeight) + 80;
    m_content->setFixedHeight(contentHeight);
    // Narrower than even the texts' least width, the lobby scrolls sideways rather than cut them.
    const bool narrow = m_content->width() > width();
    // At a lobby width of 350 the content is 300 + 80 = 380, so it counts as narrow and can be
    // scrolled sideways.
    m_scroll->setHorizontalScrollBarPolicy(narrow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const bool fits = contentHeight <= height() && !narrow;
    if (fits) {
        // Done only on a change of place. A widget taken out belongs to the caller again, and
        // setParent hides it, hence the show below.
        if (m_scroll->widget() == m_content) {
            m_scroll->takeWidget();
            m_content->setParent(this);
            // The scroll area had it paint the window colour over the section's surface.
            m_content->setAutoFillBackground(false);
        }
        m_scroll->hide();
        // Centred both ways; as the content fits, neither difference is negative.
        m_content->move((width() - m_content->width()) / 2, (height() - contentHeight) / 2);
        m_content->show();
    } else {
        if (m_scroll->widget() != m_content) {
            m_scroll->setWidget(m_content);
            m_content->setAutoFillBackground(false);
        }
        m_scroll->setGeometry(rect());
        m_scroll->show();
        m_content->show();
    }
    // Moving the content moves the buttons in the window without telling them.
    QMetaObject::invokeMethod(this, &MeetLobbyView::notePlaces, Qt::QueuedConnection);
}

void MeetLobbyView::paintEvent(QPaintEvent*)
{
    // Noted as it is drawn, so a driver from outside sees what is on screen.
    const bool hasKey = m_state.hasGeminiKey();
    Diagnostics::note(QStringLiteral("meetLobby"),
        QStringLiteral("enter:%1 keyNotice:%2").arg(hasKey ? QStringLiteral("on") : QStringLiteral("off"),
            hasKey ? QStringLiteral("hidden") : QStringLiteral("shown")));
}

void MeetLobbyView::notePlaces()
{
    Diagnostics::noteControl(QStringLiteral("meetLobby.addKey"), m_addKey);
    Diagnostics::noteControl(QStringLiteral("meetLobby.enter"), m_enter);
}

void MeetLobbyView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void MeetLobbyView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
    // Asked before the entrance starts, so that a change of the key signalled at once is already
    // laid out when the first frame is drawn.
    m_state.refreshKey();
    startEntrance();
}

void MeetLobbyView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Goes through click, so it takes the button's own path with its check for a key. The
        // event is accepted even while the button is disabled, and so goes no further.
        if (m_enter->isEnabled())
            m_enter->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mirovanti
