/*
 * Shows an engine account's usage in two forms: a small round logo with a usage arc and a sign-in
 * dot, and a fixed-width panel listing its usage-limit windows. Both take their data once, at
 * construction, and offer no setter, so new data needs a new widget. The ring and the panel's bars
 * use the same fill and colour functions, so equal percents look alike in both. Colours read while
 * painting follow the palette by themselves, but the panel's labels carry their own palette and
 * are recoloured in changeEvent.
 */
#include "app/Views/SessionPane/EngineAccountBadges.h"

#include "app/Style/SystemStyle.h"
#include "app/Style/ProviderChipLogo.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

// A usage reading wins over the note, so a note shows here just when there is no reading; the
// fixed text covers the case with neither.
QString EngineAccountLogoContent::summary() const
{
    const QString usageLine = usage ? usage->help : usageNote.value_or(QStringLiteral("Usage limits unavailable"));
    return QStringList {label(provider) + QStringLiteral(" — ") + profileName,
                        isSignedIn ? QStringLiteral("Signed in") : QStringLiteral("Not signed in"), usageLine}
        .join(QLatin1Char('\n'));
}

// Proportions follow the square's width, with lower limits for small sizes. A square of 20 gives a
// stroke of 2, an engine mark inset by 4.4 on each side (11.2 wide) and a status dot of 6. Painter
// state is saved and restored, so callers can go on drawing with their own pen and brush.
void paintEngineAccountLogo(QPainter& painter, const QRectF& square, const EngineAccountLogoContent& logo,
                            const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max<qreal>(1.5, square.width() / 10);
    // A pen is centred on its path, so moving the path in by half the stroke keeps the ring's
    // outer edge on the square's edge.
    const QRectF ring = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::secondary, palette), 0.22), stroke));
    painter.drawEllipse(ring);
    if (logo.usage) {
        QColor colour = usageColor(logo.usage->percent, palette);
        // On a light ground the colour's brightness drops by 0.18, so 0.9 becomes 0.72; the floor
        // at 0 keeps it in the range HSV accepts.
        if (colorScheme(palette) == ColorScheme::light)
            colour = QColor::fromHsvF(colour.hsvHueF(), colour.hsvSaturationF(), std::max(0.0f, colour.valueF() - 0.18f));
        // drawArc counts in sixteenths of a degree with positive spans running counter-clockwise,
        // hence the start at 1440 and the minus sign: a fill of 0.5 spans -2880, half the ring.
        QPen arc(colour, stroke);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // From the top, clockwise.
        painter.drawArc(ring, 90 * 16, -int(std::round(usageFill(logo.usage->percent) * 360 * 16)));
    }
    const qreal inset = stroke * 2.2;
    ProviderChipLogo::paint(painter, square.adjusted(inset, inset, -inset, -inset), logo.provider, palette);
    const qreal dot = std::max<qreal>(5, square.width() * 0.3);
    const QRectF dotRect(square.right() - dot + 1, square.bottom() - dot + 1, dot, dot);
    // An outline in the surface colour sets the dot apart from the ring it overlaps.
    painter.setPen(QPen(appSurface(colorScheme(palette)), 1));
    painter.setBrush(logo.isSignedIn ? systemColor(TintColor::green, palette) : labelColor(LabelLevel::secondary, palette));
    painter.drawEllipse(dotRect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

EngineAccountLogo::EngineAccountLogo(EngineAccountLogoContent content, int size, QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_size(size)
{
    setFixedSize(size, size);
    // Computed once, which is enough because the content never changes after construction. The
    // accessible name repeats it since the drawn logo has no text for a screen reader.
    setToolTip(m_content.summary());
    setAccessibleName(m_content.summary());
}

void EngineAccountLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintEngineAccountLogo(painter, QRectF(rect()), m_content, palette());
}

namespace {

// A thin capsule bar filled to the window's percent in its usage colour.
class UsageBar : public QWidget {
public:
    UsageBar(qint64 percent, QWidget* parent)
        : QWidget(parent)
        , m_percent(percent)
    {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        const qreal radius = track.height() / 2;
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.09));
        painter.drawRoundedRect(track, radius, radius);
        const qreal fill = usageFill(m_percent) * track.width();
        // With nothing to fill, the bare track stays visible and no sliver of colour is drawn.
        if (fill > 0) {
            painter.setBrush(usageColor(m_percent, palette()));
            painter.drawRoundedRect(QRectF(track.left(), track.top(), fill, track.height()), radius, radius);
        }
    }

private:
    qint64 m_percent;
};

// Makes a label whose colour level can be found again later: the level is stored as a property,
// which changeEvent reads back. A label added to the panel by other means would lack the property
// and be recoloured as level 0.
QLabel* limitsText(const QString& text, const QFont& font, LabelLevel level, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setProperty("labelLevel", int(level));
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, labelColor(level, parent->palette()));
    label->setPalette(ink);
    return label;
}

// Capitalises each word and lowers the rest: "team PLUS" becomes "Team Plus". Empty parts from
// double spaces are kept, so the spacing survives the join.
QString limitsPlan(const QString& plan)
{
    QStringList words = plan.split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

} // namespace

// Groups windows by scope label, or returns none if no window is of kind "session_scoped", which
// sends the panel to its ungrouped layout. Groups stand in order of first appearance, and windows
// without a label share one group with an empty name. For example, an unlabelled weekly window, a
// scoped session window "X" and an unlabelled session window give two groups: the unnamed one with
// session before weekly, then "X".
std::optional<std::vector<EngineAccountLimits::ScopeGroup>> EngineAccountLimits::groups(
    const std::vector<EngineUsageWindow>& windows)
{
    if (std::none_of(windows.begin(), windows.end(),
                     [](const EngineUsageWindow& w) { return w.kind == QLatin1String("session_scoped"); }))
        return std::nullopt;
    std::vector<ScopeGroup> groups;
    for (const EngineUsageWindow& window : windows) {
        const QString name = window.scopeLabel.value_or(QString());
        // Inserting can move the vector's storage, so the iterator is taken anew from insert's
        // result before a window is added.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ScopeGroup& g) { return g.name == name; });
        if (group == groups.end())
            group = groups.insert(groups.end(), ScopeGroup {name, {}});
        group->windows.push_back(window);
    }
    // The partition is stable, so apart from session windows moving to the front, the order of the
    // reading is kept.
    for (ScopeGroup& group : groups)
        std::stable_partition(group.windows.begin(), group.windows.end(),
                              [](const EngineUsageWindow& w) { return w.group == QLatin1String("session"); });
    return groups;
}

EngineAccountLimits::EngineAccountLimits(const std::optional<EngineUsageState>& state, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(280);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    // Past this check the state and its reading are known to be set and the windows not to be
    // empty; the code below dereferences both without asking again. A loaded state with no windows
    // takes the message path too.
    const bool shows = state && state->kind == EngineUsageState::Kind::loaded && state->reading
        && !state->reading->windows.empty();
    if (!shows) {
        QString text = QStringLiteral("Usage limits unavailable");
        // No state at all keeps the default text, loading has its own, and any other state shows
        // its message if it has one.
        if (state && state->kind == EngineUsageState::Kind::loading)
            text = QStringLiteral("Loading usage limits…");
        else if (state)
            text = state->message().value_or(text);
        QLabel* note = limitsText(text, systemFont(11.5), LabelLevel::secondary, this);
        note->setWordWrap(true);
        column->addWidget(note);
        return;
    }
    const EngineUsageReading& reading = *state->reading;
    auto* header = new QHBoxLayout;
    header->addWidget(limitsText(QStringLiteral("Usage limits"), systemFont(12.5, QFont::DemiBold), LabelLevel::primary, this));
    header->addStretch(1);
    if (reading.plan)
        header->addWidget(limitsText(limitsPlan(*reading.plan), systemFont(11), LabelLevel::secondary, this));
    column->addLayout(header);

    // The system face's digits share one width, so percents line up.
    const QFont digits = systemFont(11);
    const QLocale locale;
    if (const auto grouped = groups(reading.windows)) {
        for (const ScopeGroup& group : *grouped) {
            if (!group.name.isEmpty())
                column->addWidget(limitsText(group.name, systemFont(11, QFont::DemiBold), LabelLevel::secondary, this));
            // Each group has a grid of its own, so shared minimum widths are what line the columns
            // up between groups. Of the 280 points, 24 go to margins, 24 to spacing and 162 to the
            // three text columns, which leaves about 70 for the bar.
            auto* grid = new QGridLayout;
            grid->setHorizontalSpacing(8);
            grid->setColumnMinimumWidth(0, 40);
            grid->setColumnMinimumWidth(2, 30);
            grid->setColumnMinimumWidth(3, 92);
            grid->setColumnStretch(1, 1);
            int row = 0;
            for (const EngineUsageWindow& window : group.windows) {
                grid->addWidget(limitsText(usageGroupedLabel(window), systemFont(11), LabelLevel::primary, this), row, 0);
                grid->addWidget(new UsageBar(window.percent, this), row, 1);
                QLabel* percent = limitsText(QStringLiteral("%1%").arg(window.percent), digits, LabelLevel::primary, this);
                percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->addWidget(percent, row, 2);
                // Without a reset time the label is empty but still takes its cell; the minimum
                // column width keeps the bar from growing into the space.
                QLabel* reset = limitsText(window.resetsAt ? locale.toString(window.resetsAt->toLocalTime(), QStringLiteral("MMM d, h:mm AP"))
                                                           : QString(),
                                           systemFont(10.5), LabelLevel::secondary, this);
                reset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                grid->addWidget(reset, row, 3);
                ++row;
            }
            column->addLayout(grid);
        }
    } else {
        // Ungrouped windows take three lines each: name and percent, the bar, then the reset time,
        // with a text of its own when that is unknown.
        for (const EngineUsageWindow& window : reading.windows) {
            auto* top = new QHBoxLayout;
            top->addWidget(limitsText(usageLimitLabel(window), systemFont(11.5, QFont::Medium), LabelLevel::primary, this));
            top->addStretch(1);
            top->addWidget(limitsText(QStringLiteral("%1% used").arg(window.percent), digits, LabelLevel::primary, this));
            column->addLayout(top);
            column->addWidget(new UsageBar(window.percent, this));
            column->addWidget(limitsText(window.resetsAt ? QStringLiteral("Resets ")
                                                 + locale.toString(window.resetsAt->toLocalTime().date(), QStringLiteral("MMM d, yyyy"))
                                                 + QStringLiteral(", ")
                                                 + locale.toString(window.resetsAt->toLocalTime().time(), QLocale::ShortFormat)
                                                           : QStringLiteral("Reset time unavailable"),
                                         systemFont(10.5), LabelLevel::secondary, this));
        }
    }
    if (reading.note) {
        QLabel* note = limitsText(*reading.note, systemFont(10.5), LabelLevel::secondary, this);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    if (const auto fetched = state->fetchedAt())
        column->addWidget(limitsText(QStringLiteral("Updated ") + fetched->toLocalTime().toString(QStringLiteral("HH:mm")),
                                     systemFont(10.5), LabelLevel::tertiary, this));
}

void EngineAccountLimits::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Setting a label's palette sends the change event to that label, not to this panel, so the
    // loop below doesn't bring the code back here. The bars need no step, as they read the palette
    // when they paint.
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::ApplicationPaletteChange)
        return;
    // Texts keep their level's colour in the new appearance.
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette ink = label->palette();
        ink.setColor(QPalette::WindowText, labelColor(LabelLevel(label->property("labelLevel").toInt()), palette()));
        label->setPalette(ink);
    }
}

// The order comes from the order in which the constructor creates the labels, not from their
// positions, so new labels must be created in reading order. Empty reset texts appear as empty
// strings.
QStringList EngineAccountLimits::texts() const
{
    QStringList texts;
    for (const QLabel* label : findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace mirovanti
