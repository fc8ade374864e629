/*
 * Builds the brain window from a header, a map and a library around one shared BrainModel. What
 * the person does goes to the model, and the model's change signal comes back to follow(), which
 * rewrites the texts and switches from it. arrange() runs on each resize and moves the same map
 * and library between a wide row and a scrolling stack instead of building them twice. Closing by
 * button, Escape or a click on the backdrop ends in the dismiss callback, so the owner decides how
 * the window goes away.
 */
#include "app/Views/Brain/MirovantiBrain.h"

#include "app/Brain/BrainResources.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Engines/BrainModel.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/AppSettings.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Brain/BrainLibrary.h"
#include "app/Views/Brain/BrainMap.h"
#include "app/Views/Brain/BrainRegionCallout.h"
#include "app/Views/Brain/BrainScrollIndicator.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/AppWindows.h"
#include "app/Widgets/SwitchButton.h"
#include "app/Widgets/WorkingRing.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int brainPadding = 26;
constexpr int brainHeaderButtonHeight = 30;

QColor brainPrimary(const QPalette& palette, qreal opacity)
{
    return withOpacity(labelColor(LabelLevel::primary, palette), opacity);
}

// Looks for the Gemini entry in the availability snapshot. With no such entry the answer is no,
// the same as for an entry without an executable.
bool agyInstalled()
{
    for (const EngineStatus& status : EngineAvailability::shared().snapshot())
        if (status.provider == HarnessProvider::gemini)
            return status.executable.has_value();
    return false;
}

// The stacked layout's fold-out: the roster's size, and the selected model.
class BrainLibraryToggle : public QAbstractButton {
public:
    // The button keeps only a reference to the model and does not listen to it; follow() repaints
    // it when the model changes, and the model must outlive its painting.
    BrainLibraryToggle(const BrainModel& model, QWidget* parent) : QAbstractButton(parent), m_model(model)
    {
        setFont(systemFont(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Models Library"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Only picks the chevron. setLibraryOpen() writes it and then asks for the repaint.
    bool open = false;

    QString countText() const { return QString::number(m_model.roles().size()) + QStringLiteral(" models"); }
    QSize sizeHint() const override { return QSize(320, fontMetrics().height() + 24); }
    QSize minimumSizeHint() const override { return QSize(200, fontMetrics().height() + 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Two cursors share the row: x runs from the left past symbol, title and count, and right
        // runs back from the chevron. The selected model gets what is left between them.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1 px outline inside the widget, so no side of it is cut
        // off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
        painter.fillPath(path, brainPrimary(palette(), 0.05));
        painter.setPen(QPen(brainPrimary(palette(), 0.09), 1));
        painter.drawPath(path);

        const QRectF content = QRectF(rect()).adjusted(12, 12, -12, -12);
        const qreal symbol = 14;
        const QColor primary = labelColor(LabelLevel::primary, palette());
        const QColor secondary = labelColor(LabelLevel::secondary, palette());
        const qreal dpr = devicePixelRatioF();
        qreal x = content.left();
        const qreal middle = content.center().y();
        painter.drawPixmap(QRectF(x, middle - symbol / 2, symbol, symbol),
                           symbolPixmap(QStringLiteral("square.grid.2x2"), primary, symbol, dpr), QRectF());
        x += symbol + 6;
        painter.setFont(font());
        const QString title = QStringLiteral("Models Library");
        painter.setPen(primary);
        painter.drawText(QRectF(x, content.top(), content.width(), content.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        x += fontMetrics().horizontalAdvance(title) + 8;
        painter.setPen(secondary);
        painter.drawText(QRectF(x, content.top(), content.width(), content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         countText());
        x += fontMetrics().horizontalAdvance(countText()) + 8;

        qreal right = content.right();
        painter.drawPixmap(QRectF(right - 12, middle - 6, 12, 12),
                           symbolPixmap(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up"), secondary,
                                        12, dpr),
                           QRectF());
        right -= 12 + 8;
        if (const std::optional<ThreadRole>& selected = m_model.selected()) {
            // The 14 and 6 are the logo and its gap. In a button 320 wide, right stands at 308 -
            // 20 = 288; with x at 200 the name gets 288 - 200 - 20 = 68 px and is elided to that.
            // With x at 250 only 18 px remain, so neither name nor logo is drawn.
            const qreal room = right - x - 14 - 6;
            if (room > 20) {
                const QString name = fontMetrics().elidedText(BrainModel::name(*selected), Qt::ElideRight, int(room));
                const qreal width = fontMetrics().horizontalAdvance(name);
                painter.drawText(QRectF(right - width, content.top(), width, content.height()),
                                 Qt::AlignRight | Qt::AlignVCenter, name);
                ProviderChipLogo::paint(painter, QRectF(right - width - 6 - 14, middle - 7, 14, 14), selected->provider,
                                        palette());
            }
        }
    }

private:
    const BrainModel& m_model;
};

} // namespace

BrainHeaderButton::BrainHeaderButton(const QString& label, const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_hoverFade(new QVariantAnimation(this))
{
    m_hoverFade->setDuration(150);
    m_hoverFade->setEasingCurve(QEasingCurve::OutQuad);
    // The fade only moves m_hoverAmount between 0 and 1; paintEvent() derives every colour from
    // it.
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverAmount = value.toReal();
        update();
    });
    setText(label);
    setToolTip(help);
    // A button with a symbol alone has no label to be read aloud, so its help text stands in as
    // the accessible name.
    setAccessibleName(label.isEmpty() ? help : label);
    setFont(systemFont(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BrainHeaderButton::sizeHint() const
{
    if (text().isEmpty())
        return QSize(brainHeaderButtonHeight, brainHeaderButtonHeight);
    // Margin, symbol, gap, text, margin: a label 60 px wide gives 12 + 12 + 6 + 60 + 12 = 102.
    // Without a label the button is a square, which the rounded corners turn into a circle.
    const int width = 12 + 12 + 6 + fontMetrics().horizontalAdvance(text()) + 12;
    return QSize(std::max(width, brainHeaderButtonHeight), brainHeaderButtonHeight);
}

void BrainHeaderButton::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void BrainHeaderButton::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

// The fade starts from the amount shown now, not from an end. A pointer that leaves when the
// amount is 0.4 fades from 0.4 to 0, without a jump to full first. With reduced motion the amount
// is set at once, after stopping a fade that may still run.
void BrainHeaderButton::setHovering(bool hovering)
{
    const qreal target = hovering ? 1 : 0;
    m_hoverFade->stop();
    if (reduceMotion()) {
        m_hoverAmount = target;
        update();
        return;
    }
    m_hoverFade->setStartValue(m_hoverAmount);
    m_hoverFade->setEndValue(target);
    m_hoverFade->start();
}

void BrainHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A quarter pixel is half the width of the 0.5 px outline, which keeps the outline within the
    // widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const qreal hover = m_hoverAmount;
    painter.fillPath(path, brainPrimary(palette(), 0.05 + 0.05 * hover));
    painter.setPen(QPen(brainPrimary(palette(), 0.09 + 0.07 * hover), 0.5));
    painter.drawPath(path);
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // Blends each channel, alpha included, from the secondary to the primary label colour. At a
    // hover of 0.5 the result lies halfway between the two.
    const QColor color = QColor::fromRgbF(secondary.redF() + (primary.redF() - secondary.redF()) * hover,
                                          secondary.greenF() + (primary.greenF() - secondary.greenF()) * hover,
                                          secondary.blueF() + (primary.blueF() - secondary.blueF()) * hover,
                                          secondary.alphaF() + (primary.alphaF() - secondary.alphaF()) * hover);
    const qreal symbol = 12;
    // Symbol and label are centred as one block. With a label of 60 px the block is 78 wide, and
    // in a button of 102 it starts at x = 12, the margin sizeHint() reserved.
    const qreal width = text().isEmpty() ? symbol : symbol + 6 + fontMetrics().horizontalAdvance(text());
    const qreal x = (this->width() - width) / 2;
    painter.drawPixmap(QRectF(x, (height() - symbol) / 2, symbol, symbol),
                       symbolPixmap(m_symbol, color, symbol, devicePixelRatioF()), QRectF());
    if (!text().isEmpty()) {
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(QRectF(x + symbol + 6, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

MirovantiBrain::MirovantiBrain(const QUuid& projectID, std::function<void()> dismiss,
                               std::function<void(const QString&)> accounts, QWidget* parent)
    : MirovantiBrain(projectID, std::move(dismiss), std::move(accounts), nullptr, parent)
{
}

// A null model makes the window create its own for the project; a given one is taken over. Either
// way the window owns it, while the map, the library and the toggle hold references to it.
MirovantiBrain::MirovantiBrain(const QUuid& projectID, std::function<void()> dismiss,
                               std::function<void(const QString&)> accounts, std::unique_ptr<BrainModel> model,
                               QWidget* parent)
    : QWidget(parent),
      m_projectID(projectID),
      m_dismiss(std::move(dismiss)),
      m_accounts(std::move(accounts)),
      m_model(model ? std::move(model) : std::make_unique<BrainModel>(projectID))
{
    setAccessibleName(QStringLiteral("Mirovanti Brain"));
    // The window itself must be able to hold the focus, since the Escape shortcut below works only
    // while the focus is in it or in one of its children.
    setFocusPolicy(Qt::StrongFocus);
    // Its paint covers it whole: a glow's breath repaints the brain, not the main window under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(brainPadding, brainPadding, brainPadding, brainPadding);
    m_outer->setSpacing(18);

    m_header = new QWidget(this);
    auto* header = new QVBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(QStringLiteral("Mirovanti Brain"), m_header);
    QFont titleFont = systemFont(32, QFont::DemiBold);
    titleFont.setStyleHint(QFont::SansSerif);
    m_title->setFont(titleFont);
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    // The switch, its label and the reset button sit in one widget, so foldControls() can move
    // them between rows in one piece.
    m_controls = new QWidget(m_header);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_agyOnly = new SwitchButton(QStringLiteral("Run everything on agy"), m_controls);
    m_agyOnly->setObjectName(QStringLiteral("brain.agyOnly"));
    m_agyLabel = new QLabel(QStringLiteral("Run everything on agy"), m_controls);
    m_agyLabel->setFont(systemFont(12, QFont::Medium));
    m_agyLabel->setForegroundRole(QPalette::PlaceholderText);
    controls->addWidget(m_agyLabel);
    controls->addWidget(m_agyOnly);
    controls->addSpacing(4);
    // clicked, unlike toggled, is not emitted by setChecked(). follow() can therefore set the
    // switch from the model without the change being sent back to the model.
    connect(m_agyOnly, &QAbstractButton::clicked, this, [this](bool on) { m_model->setAgyOnly(on); });
    m_reset = new BrainHeaderButton(QStringLiteral("Reset"), QStringLiteral("arrow.counterclockwise"),
                                    QStringLiteral("Reset all six regions to their default models"), m_controls);
    connect(m_reset, &QAbstractButton::clicked, this, &MirovantiBrain::confirmReset);
    controls->addWidget(m_reset);
    titleRow->addWidget(m_controls);
    m_close = new BrainHeaderButton(QString(), QStringLiteral("xmark"), QStringLiteral("Close  esc"), m_header);
    m_close->setAccessibleName(QStringLiteral("Close Mirovanti Brain"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    titleRow->addWidget(m_close);
    header->addLayout(titleRow);
    m_titleRow = titleRow;
    // Where the title and the controls cannot share a row, the controls take the next one.
    m_foldedRow = new QHBoxLayout;
    m_foldedRow->setContentsMargins(0, 0, 0, 0);
    m_foldedRow->addStretch();
    header->addLayout(m_foldedRow);
    m_subtitle = new QLabel(m_header);
    m_subtitle->setFont(systemFont(13));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_subtitle->setWordWrap(true);
    header->addWidget(m_subtitle);
    m_refusal = new QLabel(m_header);
    m_refusal->setObjectName(QStringLiteral("brain.agyOnlyRefusal"));
    m_refusal->setFont(systemFont(12, QFont::Medium));
    m_refusal->setWordWrap(true);
    m_refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_refusal->hide();
    header->addWidget(m_refusal);
    m_outer->addWidget(m_header);

    // Escape closes from anywhere inside, as the Close button's shortcut.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The context limits Escape to this widget and its descendants, leaving the key alone
    // elsewhere in the main window. Going through the button's click keeps a single way out.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, m_close, &QAbstractButton::click);

    m_mapColumn = new QWidget(this);
    auto* column = new QVBoxLayout(m_mapColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    m_map = new BrainMap(*m_model, [this] {
        if (m_dismiss)
            m_dismiss();
    }, BrainResources::shared(), m_mapColumn);
    column->addWidget(m_map, 1);
    m_hint = new QLabel(m_mapColumn);
    m_hint->setFont(systemFont(11));
    m_hint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hint);

    // The first callback hands an identifier to the owner's handler, or opens it as an application
    // window if the owner gave none. The second folds the library at once, without the animation.
    m_library = new BrainLibrary(
        *m_model,
        [this](const QString& identifier) {
            if (m_accounts)
                m_accounts(identifier);
            else
                AppWindows::shared().open(identifier);
        },
        [this] { setLibraryOpen(false, false); }, this);

    // This row and the scroll area below both sit in the outer layout with the same stretch.
    // arrange() keeps one of them hidden, so the other takes the whole height under the header.
    m_wideRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_wideRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    m_outer->addWidget(m_wideRow, 1);

    m_stack = new QScrollArea(this);
    m_stack->setFrameShape(QFrame::NoFrame);
    m_stack->setWidgetResizable(true);
    m_stack->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useBrainScrollIndicator(*m_stack);
    m_stack->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // it.
    m_stackContent = new QWidget;
    auto* stacked = new QVBoxLayout(m_stackContent);
    stacked->setContentsMargins(0, 0, 0, 0);
    stacked->setSpacing(12);
    // setLibraryOpen() casts m_toggle back to this type without a check, so nothing else may be
    // stored there.
    auto* toggle = new BrainLibraryToggle(*m_model, m_stackContent);
    m_toggle = toggle;
    stacked->addWidget(m_toggle);
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setLibraryOpen(!m_libraryOpen, true); });
    m_fold = new QVariantAnimation(this);
    m_fold->setDuration(200);
    m_fold->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fold, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_unfolded = value.toReal();
        placeLibrary();
    });
    m_stack->setWidget(m_stackContent);
    // Has to follow setWidget(), which turns the background fill on. With the fill left on, the
    // page would cover the gradient that paintEvent() draws behind it.
    m_stackContent->setAutoFillBackground(false);
    m_outer->addWidget(m_stack, 1);

    connect(m_model.get(), &BrainModel::changed, this, &MirovantiBrain::follow);
    connect(&EngineAvailability::shared(), &EngineAvailability::changed, this, &MirovantiBrain::follow);
    // A role or the agy mode changed elsewhere shows here, refreshed on the
    // next turn rather than inside the settings' announcement.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this] {
        // The model is the timer's context object, so a refresh still waiting when the model is
        // destroyed is dropped.
        QTimer::singleShot(0, m_model.get(), &BrainModel::refresh);
    });
    // arrange() goes first because it settles whether the layout is wide, which placeLibrary(),
    // reached through follow(), depends on.
    arrange();
    follow();
}

MirovantiBrain::~MirovantiBrain()
{
    // The map and library hold the model; they go before it.
    delete m_library;
    // Takes the map and the hint with it. Left to QWidget's own destructor, the children would go
    // only after the members, and so after the model they refer to.
    delete m_mapColumn;
}

QString MirovantiBrain::agyOnlyExplanation()
{
    return QStringLiteral("Every thread and the main conversation run on agy: Claude Opus 5.5 for orchestrate, build "
                          "and design; Gemini for research, execute and long. Turning it off restores the previous "
                          "assignments.");
}

QString MirovantiBrain::subtitle() const
{
    return m_subtitle->text();
}

QString MirovantiBrain::hint() const
{
    return m_hint->text();
}

// Reads everything afresh from the model and the engine list instead of tracking what changed, so
// one slot serves both signals and running it twice does no more than running it once.
void MirovantiBrain::follow()
{
    const bool agyOnly = m_model->agyOnly();
    m_subtitle->setText(agyOnly ? agyOnlyExplanation() : QStringLiteral("Which model thinks with which part"));
    m_agyOnly->setChecked(agyOnly);
    const std::optional<QString>& refusal = m_model->mainRoleRefusal();
    m_refusal->setText(refusal.value_or(QString()));
    // The label takes up room in the header only while there is a refusal to show.
    m_refusal->setVisible(refusal.has_value());
    QPalette refusalPalette = m_refusal->palette();
    refusalPalette.setColor(QPalette::WindowText, systemColor(TintColor::orange, palette()));
    m_refusal->setPalette(refusalPalette);
    // Only turning it on needs agy: a stored mode can always be left.
    const bool installed = agyInstalled();
    // With agy absent and the mode off the switch is disabled; with agy absent and the mode on it
    // stays enabled.
    m_agyOnly->setEnabled(installed || agyOnly);
    const QString help = installed ? agyOnlyExplanation() : QStringLiteral("Install agy and sign in in Settings → Engines");
    m_agyOnly->setToolTip(help);
    m_agyLabel->setToolTip(help);
    const std::optional<ThreadRole>& selected = m_model->selected();
    m_hint->setText(selected ? QStringLiteral("Choose a region for ") + BrainModel::name(*selected)
                             : QStringLiteral("Select a model, then a region · or drag to assign"));
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
    m_hint->setPalette(hintPalette);
    m_toggle->update();
    // A search or filter changes how many rows the stacked library unfolds to.
    placeLibrary();
    Diagnostics::note(QStringLiteral("brainSelected"), selected ? selected->stored() : QStringLiteral("none"));
}

// Records the wish first, then either animates or jumps. The animation runs only in the stacked
// layout and starts from the current share, so a second click halfway turns the fold round where
// it is. In the wide layout only the state is kept, and the next change to the stack picks it up.
void MirovantiBrain::setLibraryOpen(bool open, bool animated)
{
    m_libraryOpen = open;
    static_cast<BrainLibraryToggle*>(m_toggle)->open = open;
    m_toggle->update();
    // A fold still running would otherwise overwrite m_unfolded with its next step.
    m_fold->stop();
    if (animated && !m_wide && !reduceMotion()) {
        m_fold->setStartValue(m_unfolded);
        m_fold->setEndValue(open ? 1.0 : 0.0);
        m_fold->start();
        return;
    }
    m_unfolded = open ? 1 : 0;
    placeLibrary();
}

// Gives the stacked library the unfolded share of its full height: with 600 px of content and a
// share of 0.25 it is fixed at 150. In the wide layout it must not touch the height, which the row
// decides there.
void MirovantiBrain::placeLibrary()
{
    if (m_wide)
        return;
    // Stacked, the page scrolls: the library unfolds to all its rows rather than a scroller of its own.
    const int width = m_stack->viewport()->width();
    // The height is asked for at the viewport's width where the library's height depends on its
    // width; otherwise its size hint serves.
    const int full = m_library->hasHeightForWidth() ? m_library->heightForWidth(width) : m_library->sizeHint().height();
    m_library->setFixedHeight(int(std::lround(full * m_unfolded)));
    // While closing, the library stays visible until the share reaches 0; while opening, the flag
    // shows it from the first step, when the share may still be 0.
    m_library->setVisible(m_libraryOpen || m_unfolded > 0);
}

// Compares size hints, not current geometry, so the outcome does not depend on which row the
// controls are in now and cannot flip back and forth. With a title of 260, controls of 330, a
// close button of 30 and gaps of 8, the row needs 636; with 52 px of padding the controls fold
// below a width of 688.
void MirovantiBrain::foldControls()
{
    const int room = width() - 2 * brainPadding;
    const int spacing = m_titleRow->spacing();
    const bool fold = m_title->sizeHint().width() + m_controls->sizeHint().width() + m_close->sizeHint().width()
            + 2 * spacing
        > room;
    if (fold == m_controlsFolded)
        return;
    m_controlsFolded = fold;
    if (fold) {
        m_titleRow->removeWidget(m_controls);
        m_foldedRow->addWidget(m_controls);
    } else {
        m_foldedRow->removeWidget(m_controls);
        // Inserting before the close button puts the controls back between the stretch and that
        // button, where the constructor placed them.
        m_titleRow->insertWidget(m_titleRow->indexOf(m_close), m_controls);
    }
}

// Widgets change parents only when the width crosses wideWidth, or on the first run, which
// m_arranged forces whatever m_wide holds. The sizes at the end are set on each call, since they
// follow the window's size.
void MirovantiBrain::arrange()
{
    const int w = width();
    const int h = height();
    foldControls();
    const bool wide = w >= wideWidth;
    if (!m_arranged || wide != m_wide) {
        m_arranged = true;
        m_wide = wide;
        auto* row = static_cast<QHBoxLayout*>(m_wideRow->layout());
        auto* stacked = static_cast<QVBoxLayout*>(m_stackContent->layout());
        if (wide) {
            m_mapColumn->setParent(m_wideRow);
            m_library->setParent(m_wideRow);
            row->addWidget(m_mapColumn, 1);
            row->addWidget(m_library);
            // The stacked layout fixes the heights of both widgets. Unless the limits are opened
            // again here and below, they would keep those heights in the wide row.
            m_mapColumn->setMinimumHeight(0);
            m_mapColumn->setMaximumHeight(QWIDGETSIZE_MAX);
            m_library->setMinimumHeight(0);
            m_library->setMaximumHeight(QWIDGETSIZE_MAX);
            m_library->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            m_library->setListScrolls(true);
            // setParent() hides a widget, so both need showing again after the move.
            m_mapColumn->show();
            m_library->show();
            m_stack->hide();
            m_wideRow->show();
        } else {
            m_mapColumn->setParent(m_stackContent);
            m_library->setParent(m_stackContent);
            // Index 0 puts the map above the toggle, and the library is appended below it.
            stacked->insertWidget(0, m_mapColumn);
            stacked->addWidget(m_library);
            // Undoes the fixed width of the wide layout, so the library can fill the page.
            m_library->setMinimumWidth(0);
            m_library->setMaximumWidth(QWIDGETSIZE_MAX);
            m_library->setListScrolls(false);
            m_mapColumn->show();
            m_wideRow->hide();
            m_stack->show();
        }
    }
    if (wide) {
        // About a third of the window, with a ceiling: a width of 1200 gives 384, while 1500 would
        // give 480 and is held at 440.
        m_library->setFixedWidth(std::min(int(0.32 * w), 440));
    } else {
        // A height of 700 gives the map 490. At 400 the difference would be 190, so the floor of
        // 280 applies and the page scrolls.
        m_mapColumn->setFixedHeight(std::max(h - 210, 280));
        placeLibrary();
    }
}

void MirovantiBrain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void MirovantiBrain::confirmReset()
{
    // One question at a time: the pointer is set while the alert is open and cleared when it
    // finishes.
    if (m_confirmation)
        return;
    m_confirmation = makeWarningAlert(QStringLiteral("Reset all six regions to their default models?"),
                                      QStringLiteral("This changes defaults for new threads. Existing conversations "
                                                     "keep their models."),
                                      this);
    QPushButton* reset = m_confirmation->addButton(QStringLiteral("Reset regions"), QMessageBox::DestructiveRole);
    m_confirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    markDestructiveButtons(m_confirmation);
    connect(m_confirmation, &QMessageBox::finished, this, [this, reset] {
        // The member is cleared before the answer is acted on, so the question can be asked again.
        // The box is deleted later because this runs inside its own signal. Any answer but the
        // destructive button leaves the model as it was.
        QMessageBox* box = m_confirmation;
        m_confirmation = nullptr;
        if (box->clickedButton() == reset)
            m_model->reset();
        box->deleteLater();
    });
    // open() returns at once, so the answer is handled in the connection above and not here.
    m_confirmation->open();
}

// Bare ground is the window itself or one of the plain containers that only hold other widgets.
// Labels, buttons and the gaps between the header's controls do not count, nor does the map, which
// was given a dismiss callback of its own.
bool MirovantiBrain::onBackdrop(QPoint point) const
{
    QWidget* hit = childAt(point);
    return !hit || hit == m_wideRow || hit == m_header || hit == m_mapColumn || hit == m_stack->viewport()
        || hit == m_stackContent;
}

void MirovantiBrain::mousePressEvent(QMouseEvent* event)
{
    // Press and release must both land on the backdrop. A drag that starts on a control and ends
    // outside it, or the other way round, closes nothing.
    m_backdropPressed = event->button() == Qt::LeftButton && onBackdrop(event->position().toPoint());
    event->accept();
}

void MirovantiBrain::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dismiss = m_backdropPressed && onBackdrop(event->position().toPoint());
    m_backdropPressed = false;
    event->accept();
    // Called last, once the press is forgotten and the event accepted.
    if (dismiss && m_dismiss)
        m_dismiss();
}

void MirovantiBrain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Diagnostics::note(QStringLiteral("brainView"), QStringLiteral("shown"));
}

// BrainWindowTransition hides and shows itself once when it starts to close, to picture what lies
// behind, so a close can leave a hidden note followed by a shown one.
void MirovantiBrain::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Diagnostics::note(QStringLiteral("brainView"), QStringLiteral("hidden"));
}

void MirovantiBrain::paintEvent(QPaintEvent*)
{
    // Where each region's card is, for drivers from outside the program.
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
        Diagnostics::notePlace(QStringLiteral("place.brain.region.") + QLatin1String(name), *m_map->card(kind));
    QPainter painter(this);
    const QRectF area = rect();
    // The widget declares its painting opaque, so Qt does not clear the area first and this fill
    // has to cover all of it.
    painter.fillRect(area, appSurface(colorScheme(palette())));
    const qreal shorter = std::min(area.width(), area.height());
    const qreal longer = std::max(area.width(), area.height());
    // A vignette: clear out to 0.35 of the shorter side, then darkening towards 0.8 of the longer
    // one. At 1200 by 800 it starts 280 px from the centre and would be full at 960. The corners
    // lie about 721 px out, so they reach roughly 65 % of the final alpha of 45.
    const qreal start = 0.35 * shorter;
    // Keeping the end at least 1 px beyond the start holds the stop below 1 and avoids dividing by
    // zero when the widget has no size.
    const qreal end = std::max(0.8 * longer, start + 1);
    QRadialGradient gradient(area.center(), end);
    gradient.setColorAt(start / end, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, int(0.18 * 255)));
    painter.fillRect(area, gradient);
}

} // namespace mirovanti
