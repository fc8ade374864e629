/*
 * Builds the popover's content from the share controller's state and sends the user's clicks back
 * to it. The title and the failure line stay for the popover's whole life, while the section
 * between them is thrown away and built again on each changed signal, by shared() when there is a
 * record and by unshared() when there is none. The button pointers therefore refer to the current
 * section alone and are null for buttons it lacks. The "Copied" state lives in the popover, not in
 * the button, so that it outlasts a rebuild.
 */
#include "app/Views/DesignStudio/DesignSharePopover.h"

#include "app/Design/DesignShareController.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/Spinner.h"
#include "core/Foundation/ShortenedTime.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace mirovanti {

namespace {

// Takes the place of the system's text colour, because the popover's surface does not follow the
// light or dark appearance.
const QColor brightText {243, 244, 246};

QLabel* textLabel(const QString& text, qreal size, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Links, file names and failure sentences pass through here; as plain text, one that looks
    // like markup is still shown letter for letter.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Lets a label break into lines and take more height than its hint, then returns the same label so
// that the call can be nested in addWidget().
QLabel* wrapping(QLabel* label)
{
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return label;
}

// A filled circle of one colour.
class Dot : public QWidget {
public:
    Dot(int side, QColor colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setFixedSize(side, side);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

// "Create link": a pill in the accent, with a spinner while the link is made.
class CreateButton : public QAbstractButton {
public:
    // The starting state is fixed for the button's life: a new phase reaches the screen through
    // rebuild(), which makes another button. While starting it is disabled, so a second click
    // cannot ask for a second link.
    CreateButton(bool starting, QWidget* parent)
        : QAbstractButton(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(6);
        if (starting)
            row->addWidget(new Spinner(12, this));
        const QString title = starting ? QStringLiteral("Creating link…") : QStringLiteral("Create link");
        // paintEvent() does not draw this text, the label below does; it gives the button its name
        // for accessibility.
        setText(title);
        row->addWidget(textLabel(title, 12, QFont::DemiBold, Brand::onAccent, this));
        setEnabled(!starting);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return layout()->totalSizeHint(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? (isDown() ? Brand::accentHover : Brand::accent) : withOpacity(Brand::accent, 0.6));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// The link on one line, cut in its middle, selectable, whole in its tooltip.
class LinkField : public QLabel {
public:
    LinkField(QString link, QWidget* parent)
        : QLabel(parent)
        , m_link(std::move(link))
    {
        setTextFormat(Qt::PlainText);
        setFont(monospacedFont(11));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setToolTip(m_link);
        setContentsMargins(8, 6, 8, 6);
        // The link's length must not widen the popover: its width hint is ignored, and the row's
        // stretch gives the field what the Copy button leaves over.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, brightText);
        setPalette(palette);
        setText(m_link);
    }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from m_link, never from the text now shown, so a field that grows gets back the
        // characters it had lost. contentsRect() already leaves out the 8 px margin on either
        // side: a field 200 px wide has 184 px for the text.
        setText(fontMetrics().elidedText(m_link, Qt::ElideMiddle, contentsRect().width()));
    }
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner scope ends this painter before QLabel opens its own on the same widget;
            // two active at once are not allowed. The frame comes first so that the text lies on
            // top of it.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Brand::line, 1));
            painter.setBrush(Brand::base);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        QLabel::paintEvent(event);
    }

private:
    QString m_link;
};

QPushButton* pushButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(systemFont(12));
    // In a dialog an auto-default button would be pressed by the Enter key.
    button->setAutoDefault(false);
    return button;
}

} // namespace

DesignSharePopover::DesignSharePopover(DesignShareController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setFixedWidth(fixedWidth);
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The brand's surface in either appearance, with the text and controls to match.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::surface);
    palette.setColor(QPalette::WindowText, brightText);
    palette.setColor(QPalette::Button, Brand::line);
    palette.setColor(QPalette::ButtonText, brightText);
    palette.setColor(QPalette::Base, Brand::base);
    palette.setColor(QPalette::Text, brightText);
    palette.setColor(QPalette::Highlight, withOpacity(Brand::accent, 0.45));
    setPalette(palette);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    m_column->addWidget(textLabel(QStringLiteral("Share preview"), 13, QFont::DemiBold, brightText, this));
    // Made before the first rebuild(), which already writes to it, and kept outside the section so
    // that it is not deleted with one.
    m_failure = wrapping(textLabel({}, 11, QFont::Normal, withOpacity(QColor(255, 69, 58), 0.85), this));
    m_column->addWidget(m_failure);
    rebuild();
    connect(&m_controller, &DesignShareController::changed, this, &DesignSharePopover::rebuild);
}

void DesignSharePopover::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Brand::surface);
}

void DesignSharePopover::rebuild()
{
    // Later: a click on a button of the old section may be what changed the state.
    if (m_section) {
        // Hidden, the old section takes no room in the column and is left out of texts() while it
        // waits for its deletion.
        m_section->hide();
        m_section->deleteLater();
    }
    // These point into the old section. Cleared first, the ones that the new section does not set
    // stay null instead of dangling.
    m_create = m_copy = m_open = m_stop = nullptr;
    m_section = m_controller.record() ? shared() : unshared();
    // Index 1 is the place between the title at 0 and the failure line.
    m_column->insertWidget(1, m_section);
    m_section->show(); // now, not on the layout's next turn, so the size below counts it
    m_failure->setText(m_controller.failure().value_or(QString()));
    m_failure->setVisible(m_controller.failure().has_value());
    // The popover takes the size of what it now shows.
    m_column->activate();
    // The order matters: activate() brings the column's layout up to date, the popover then fits
    // itself to it, and last the window around it follows, if it has one.
    adjustSize();
    if (window() != this)
        window()->adjustSize();
    // Queued, so that the state is noted after the current event is done; a call still waiting
    // when the popover is destroyed is dropped.
    QMetaObject::invokeMethod(this, &DesignSharePopover::noteState, Qt::QueuedConnection);
}

void DesignSharePopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The note queued by the constructor's rebuild() finds nothing to report if it runs before the
    // popover is visible, so showing it queues another.
    QMetaObject::invokeMethod(this, &DesignSharePopover::noteState, Qt::QueuedConnection);
}

void DesignSharePopover::noteState()
{
    if (!isVisible())
        return;
    const auto& record = m_controller.record();
    Diagnostics::note(QStringLiteral("designShare"), record ? record->url : QStringLiteral("not shared"));
    // m_create is null while the design is shared, so the button's place is noted only in the
    // unshared state.
    if (m_create && m_create->isVisible())
        Diagnostics::notePlace(QStringLiteral("place.designShareCreate"), *m_create);
}

QWidget* DesignSharePopover::unshared()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(wrapping(textLabel(QStringLiteral("Anyone with the link can view this design's preview — no "
                                                        "account needed. It updates by itself as you save."),
                                         12, QFont::Normal, Brand::textSecondary, section)));
    // The section is built for an unshared design in any phase; only the starting phase gives the
    // disabled button with the spinner.
    auto* create = new CreateButton(m_controller.phase() == DesignShareController::Phase::starting, section);
    connect(create, &QAbstractButton::clicked, this, [this] { m_controller.share(); });
    column->addWidget(create, 0, Qt::AlignLeft);
    m_create = create;
    return section;
}

QWidget* DesignSharePopover::shared()
{
    // Needs a record, which rebuild() checks before it calls. The reference serves only while the
    // section is built; the click handlers below keep their own copy of the url, as the
    // controller's record may change or go before a click.
    const DesignShareRecord& record = *m_controller.record();
    const DesignShareController::Phase phase = m_controller.phase();
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(6);
    linkRow->addWidget(new LinkField(record.url, section), 1);
    // A rebuild within the copiedMs after a click, such as when an upload ends, makes a new button
    // that still has to read "Copied".
    m_copy = pushButton(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"), section);
    connect(m_copy, &QPushButton::clicked, this, [this, link = record.url] { copy(link); });
    linkRow->addWidget(m_copy);
    column->addLayout(linkRow);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    QString statusText;
    if (phase == DesignShareController::Phase::uploading) {
        status->addWidget(new Spinner(10, section));
        statusText = QStringLiteral("Uploading…");
    } else {
        // After a failure the dot turns from the accent to grey, while the text beside it stays
        // the same.
        status->addWidget(new Dot(7, m_controller.failure() ? Brand::textSecondary : Brand::accent, section));
        statusText = QStringLiteral("Updates automatically");
        // Before the first upload has finished there is no time to show, and the text ends without
        // the separator.
        if (record.lastUploadAt)
            statusText += QStringLiteral(" · ") + shortenedTime(record.lastUploadAt->toLocalTime().time());
    }
    status->addWidget(textLabel(statusText, 11, QFont::Normal, Brand::textSecondary, section));
    statusRow->addLayout(status);
    statusRow->addStretch(1);
    statusRow->addSpacing(8);
    m_open = pushButton(QStringLiteral("Open in browser"), section);
    connect(m_open, &QPushButton::clicked, this, [link = record.url] {
        const QUrl url(link, QUrl::StrictMode);
        // Only web links go to the desktop; for another scheme or a url that does not parse
        // strictly, the click does nothing.
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
            QDesktopServices::openUrl(url);
    });
    statusRow->addWidget(m_open);
    column->addLayout(statusRow);

    if (!m_controller.skippedAssets().isEmpty())
        column->addWidget(wrapping(textLabel(QStringLiteral("Not shared (over 10 MB or too many): ")
                                                 + m_controller.skippedAssets().join(QStringLiteral(", ")),
                                             11, QFont::Normal, Brand::textSecondary, section)));

    auto* divider = new QWidget(section);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Brand::line);
    divider->setPalette(line);
    column->addWidget(divider);

    auto* stopRow = new QHBoxLayout;
    stopRow->addWidget(wrapping(textLabel(QStringLiteral("Stopping deletes the link for everyone."), 11, QFont::Normal,
                                          Brand::textSecondary, section)),
                       1);
    // While the stop is under way the button is disabled and says so; the rebuild on the next
    // change replaces it.
    const bool stopping = phase == DesignShareController::Phase::stopping;
    m_stop = pushButton(stopping ? QStringLiteral("Stopping…") : QStringLiteral("Stop sharing"), section);
    m_stop->setEnabled(!stopping);
    QPalette destructive = m_stop->palette();
    destructive.setColor(QPalette::ButtonText, QColor(255, 105, 97));
    m_stop->setPalette(destructive);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_controller.stopSharing(); });
    stopRow->addWidget(m_stop);
    column->addLayout(stopRow);
    return section;
}

void DesignSharePopover::copy(const QString& link)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link);
    m_copied = true;
    // The button can be missing here or when the timer fires, if a rebuild has meanwhile put up
    // the unshared section.
    if (m_copy)
        m_copy->setText(QStringLiteral("Copied"));
    // Each click ends its own "Copied"; a later one does not extend an earlier.
    QTimer::singleShot(copiedMs, Qt::PreciseTimer, this, [this] {
        // Looks m_copy up when the timer fires, so the label goes back on the current button even
        // if the clicked one was replaced. With the popover as its context, the timer does nothing
        // once the popover is gone.
        m_copied = false;
        if (m_copy)
            m_copy->setText(QStringLiteral("Copy"));
    });
}

QStringList DesignSharePopover::texts() const
{
    // isVisibleTo() asks only whether a widget is hidden below the popover, so the list is the
    // same before the popover is on screen. The title of "Create link" comes from the label inside
    // it: that button is not a QPushButton and is not counted twice. A link field's own text may
    // be cut, so its tooltip stands in for it.
    QStringList out;
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (!child->isVisibleTo(this))
            continue;
        if (const auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            out << (dynamic_cast<const LinkField*>(label) ? label->toolTip() : label->text());
        else if (const auto* button = qobject_cast<QPushButton*>(child))
            out << button->text();
    }
    return out;
}

} // namespace mirovanti
