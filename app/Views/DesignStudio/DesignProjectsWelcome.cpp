/*
 * Builds a start panel from an optional picture, a heading, a paragraph, a grid of feature cards,
 * a button and a hint. The constructor creates these children without a layout for the panel
 * itself; resizeEvent() measures them and places them from top to bottom. An opacity effect hides
 * the panel until the first showEvent(), which either starts the fade or, with reduced motion,
 * drops the effect at once. Qt deletes the effect when it is taken off, so code that reads it must
 * first check that it is still attached.
 */
#include "app/Views/DesignStudio/DesignProjectsWelcome.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/AppResources.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/PaneChip.h"
#include "core/Foundation/Defaults.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The largest size the picture may take; it keeps its own proportions inside this box.
constexpr QSize illustrationBox {620, 340};
constexpr int margin = 32;
constexpr int spacing = 14;
// Added above and below the grid on top of the usual spacing, so the grid stands 14 + 6 = 20
// pixels from its neighbours.
constexpr int gridPadding = 6;

// One feature: its symbol on a soft square of the brand colour, its title over its detail.
class DesignWelcomeFeature : public QWidget {
public:
    DesignWelcomeFeature(const DesignProjectsWelcome::Feature& feature, QWidget* parent)
        : QWidget(parent)
    {
        // Joined into one name, so assistive tools can announce the card as a unit.
        setAccessibleName(feature.title + QStringLiteral(", ") + feature.detail);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        auto* badge = new QWidget(this);
        badge->setFixedSize(28, 28);
        auto* badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(0, 0, 0, 0);
        badgeRow->addWidget(symbolLabel(feature.symbol, Brand::accent, 15, badge), 0, Qt::AlignCenter);
        // The badge is a plain QWidget, so the card paints its square through an event filter
        // instead of a subclass.
        badge->installEventFilter(this);
        m_badge = badge;
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* title = new QLabel(feature.title, this);
        title->setFont(systemFont(12, QFont::DemiBold));
        auto* detail = new QLabel(feature.detail, this);
        detail->setFont(systemFont(11));
        // Wrapping makes the card's height depend on its width, which the grid passes on when
        // resizeEvent() asks for heightForWidth().
        detail->setWordWrap(true);
        detail->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(title);
        text->addWidget(detail);
        // Keeps the text at the top when the other card in the row is taller.
        text->addStretch(1);
        row->addLayout(text, 1);
    }

protected:
    // Paints the badge's square and then lets the event go on to the badge. The symbol is a child
    // widget with a paint event of its own, so it lands on top of the square.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_badge && event->type() == QEvent::Paint) {
            QPainter painter(m_badge);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(Brand::accent, 0.12));
            painter.drawRoundedRect(QRectF(m_badge->rect()), 7, 7);
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        QPainterPath shape;
        // The pen is centred on the path: half a pixel of inset puts the one-pixel outline fully
        // inside the widget instead of clipping half of it.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(shape, withOpacity(primary, 0.03));
        painter.setPen(QPen(withOpacity(primary, 0.07), 1));
        painter.drawPath(shape);
    }

private:
    QWidget* m_badge = nullptr;
};

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Built on the first call and shared afterwards, so the returned reference stays valid. The order
// here is the order of the cards.
const std::vector<DesignProjectsWelcome::Feature>& DesignProjectsWelcome::features()
{
    static const std::vector<Feature> list {
        {QStringLiteral("rectangle.3.group"), QStringLiteral("Screens from a sentence"),
         QStringLiteral("Landing pages, app screens and stores, drawn as live artboards.")},
        {QStringLiteral("wand.and.rays"), QStringLiteral("Motion built in"),
         QStringLiteral("Entrances, scroll effects and interactions in Motion, previewed live at full size.")},
        {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("A team for assets"),
         QStringLiteral("Codex draws illustrations and backdrops in your art direction.")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Straight into your code"),
         QStringLiteral("Export React or HTML with tokens. Your Work agent can read the design too.")},
    };
    return list;
}

const std::optional<QImage>& DesignProjectsWelcome::illustration()
{
    // A failed read is kept as well: the lambda runs once, so a picture that could not be read is
    // not tried again while the program runs.
    static const std::optional<QImage> image = []() -> std::optional<QImage> {
        const QImage read = AppResources::image(QStringLiteral("design-projects-welcome"), QStringLiteral("design"));
        return read.isNull() ? std::nullopt : std::optional(read);
    }();
    return image;
}

bool DesignProjectsWelcome::reducesMotion()
{
    return !QApplication::isEffectEnabled(Qt::UI_General)
           || Defaults::standard().boolValue(QStringLiteral("designReducedMotion"));
}

// `onNewProject` must be callable, as the button calls it without a test. The animation is given
// m_fade in the initialiser list, which works because the class declares m_fade before m_fading;
// swapping the two members would hand over an unset pointer.
DesignProjectsWelcome::DesignProjectsWelcome(std::function<void()> onNewProject, QWidget* parent)
    : QWidget(parent)
    , m_fade(new QGraphicsOpacityEffect(this))
    , m_fading(new QPropertyAnimation(m_fade, "opacity", this))
{
    // Without a picture the label is never made, and the null pointer tells resizeEvent() to
    // reserve no space for it.
    if (illustration()) {
        m_illustration = new QLabel(this);
        m_illustration->setAlignment(Qt::AlignCenter);
        m_illustration->setAccessibleName(QString());
    }
    m_title = centredLabel(QStringLiteral("Design with an agent beside you"), systemFont(20, QFont::DemiBold), this);
    m_paragraph = centredLabel(QStringLiteral("Describe a screen and it is built as live React you can scroll, animate "
                                              "and ship. Websites, apps and stores, from a sentence to your codebase."),
                               systemFont(13), this);
    m_paragraph->setForegroundRole(QPalette::PlaceholderText);

    m_grid = new QWidget(this);
    auto* cells = new QGridLayout(m_grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(10);
    const std::vector<Feature>& list = features();
    for (size_t index = 0; index < list.size(); ++index) {
        auto* card = new DesignWelcomeFeature(list[index], m_grid);
        card->setObjectName(list[index].title);
        // Two cards per row: index 3 goes to row 3 / 2 = 1, column 3 % 2 = 1.
        cells->addWidget(card, int(index / 2), int(index % 2));
        m_cards.push_back(card);
    }

    m_newProject = new PaneChipButton(QStringLiteral("plus"), QStringLiteral("New Project"),
                                      systemColor(TintColor::pink, palette()), this);
    connect(m_newProject, &QAbstractButton::clicked, this, [onNewProject = std::move(onNewProject)] { onNewProject(); });
    m_hint = centredLabel(QStringLiteral("Or open a project on the left."), systemFont(12), this);
    m_hint->setForegroundRole(QPalette::PlaceholderText);

    // Transparent from the start, so no fully opaque frame is seen before the fade begins.
    m_fade->setOpacity(0);
    setGraphicsEffect(m_fade);
    m_fading->setDuration(250);
    m_fading->setEasingCurve(QEasingCurve::OutCubic);
    // The effect costs a paint of its own: gone once the welcome has appeared.
    connect(m_fading, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
}

void DesignProjectsWelcome::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Laid out by hand: wrapped text takes the height its width needs.
    const int room = std::max(0, width() - 2 * margin);
    // At a width of 1000 the room is 936, so the paragraph gets 520 and the grid 560; at 400 the
    // room is 336 and both get that.
    const int paragraphWidth = std::min(room, 520);
    const int gridWidth = std::min(room, 560);
    const int paragraph = m_paragraph->heightForWidth(paragraphWidth);
    const int title = m_title->heightForWidth(room);
    const int grid = m_grid->layout()->heightForWidth(gridWidth);
    const QSize button = m_newProject->sizeHint();
    const int hint = m_hint->heightForWidth(room);
    // Five items have four gaps between them, so the fixed part is 4 * 14 + 2 * 6 = 68 pixels.
    // This sum must match the placing steps below, or the column is no longer centred.
    const int text = title + paragraph + grid + button.height() + hint + 4 * spacing + 2 * gridPadding;
    // The picture shrinks, then goes, when the column is short.
    QSize picture;
    if (m_illustration) {
        // The height left after the margins, the text and one gap under the picture. With a height
        // of 800 and a text of 400 that is 800 - 64 - 400 - 14 = 322. It can be negative in a
        // short panel, which the next test rejects.
        const QSize fit = QSize(std::min(room, illustrationBox.width()),
                                std::min(illustrationBox.height(), height() - 2 * margin - text - spacing));
        picture = fit.width() > 80 && fit.height() > 60 ? illustration()->size().scaled(fit, Qt::KeepAspectRatio)
                                                        : QSize();
        m_illustration->setVisible(!picture.isEmpty());
        // Smooth scaling is costly, so it runs when the target size differs from the label's
        // current one, which was set by the last placing. At a device ratio of 2, a 300 by 200
        // picture is scaled to 600 by 400 pixels and still drawn at 300 by 200.
        if (!picture.isEmpty() && m_illustration->size() != picture) {
            const qreal ratio = devicePixelRatioF();
            QImage scaled = illustration()->scaled(picture * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            m_illustration->setPixmap(QPixmap::fromImage(scaled));
        }
    }
    const int total = text + (picture.isEmpty() ? 0 : picture.height() + spacing);
    // A total of 500 in a height of 800 starts at 150. A total of 780 would start at 10, so the
    // margin of 32 takes over and the column runs off the bottom instead of the top.
    int y = std::max(margin, (height() - total) / 2);
    // Moves `y` past each widget it places, so the order of the calls is the order on screen.
    const auto centred = [&](QWidget* widget, int w, int h) {
        widget->setGeometry((width() - w) / 2, y, w, h);
        y += h + spacing;
    };
    if (!picture.isEmpty())
        centred(m_illustration, picture.width(), picture.height());
    centred(m_title, room, title);
    centred(m_paragraph, paragraphWidth, paragraph);
    y += gridPadding;
    centred(m_grid, gridWidth, grid);
    y += gridPadding;
    centred(m_newProject, button.width(), button.height());
    centred(m_hint, room, hint);
}

// The attached effect is checked first because m_fade points to a deleted object once the effect
// has been removed.
double DesignProjectsWelcome::opacity() const
{
    return graphicsEffect() ? m_fade->opacity() : 1.0;
}

bool DesignProjectsWelcome::isFading() const
{
    return m_fading->state() == QAbstractAnimation::Running;
}

void DesignProjectsWelcome::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    // Set before either branch, so hiding the panel and showing it again neither fades nor touches
    // the effect.
    m_appeared = true;
    if (reducesMotion()) {
        // Removing the effect makes the panel opaque at once; the animation is never started.
        setGraphicsEffect(nullptr);
        return;
    }
    m_fading->setStartValue(0.0);
    m_fading->setEndValue(1.0);
    m_fading->start();
}

void DesignProjectsWelcome::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
