/*
 * Shows a session's pending turn diff as rows of paths and lets the person revert or dismiss it.
 * Each change of the session leads to showDiff(), which stores the diff, rebuilds the rows and
 * updates colours and buttons. Ticks on uncertain entries are kept by path apart from the diff, so
 * they survive a rebuild, and tickedUncertain() narrows them to what is listed now. Both buttons
 * go through run(), which lets one operation run at a time and puts a failure in the error label.
 */
#include "app/Views/DesignStudio/DesignTurnGuardBanner.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

using GuardStatus = DesignTurnDiff::Status;

// The number of outside entries from which the list scrolls: 8 entries stand directly in the
// banner, 9 go into the scroll area.
constexpr int guardScrollAt = 9;
constexpr int guardScrollHeight = 170;

// Rethrows the stored exception to choose the text by its type, so the pointer must hold one. A
// remote failure shows the server's own detail, a missing connection a fixed sentence, and other
// host errors their message.
QString guardErrorMessage(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HostError& error) {
        if (error.kind() == HostError::Kind::Remote)
            return error.detail();
        if (error.kind() == HostError::Kind::NotConnected)
            return QStringLiteral("The server is not connected. Try again once it is.");
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

QLabel* guardCaption(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setFont(systemFont(11));
    caption->setWordWrap(true);
    // Marks the label for recolor(), which finds secondary text by this property and gives it the
    // palette's secondary colour.
    caption->setProperty("guardSecondary", true);
    return caption;
}

// One line, shortened in the middle to the width it gets.
class GuardRow : public QLabel {
public:
    GuardRow(const QString& text, bool secondary, QWidget* parent)
        : QLabel(parent)
        , m_full(text)
    {
        setFont(monospacedFont(11));
        setProperty("guardSecondary", secondary);
        setMinimumWidth(40);
        // The width hint is ignored, so a long path is shortened to the banner's width instead of
        // widening it. The tooltip keeps the whole text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Shortened from the full text, not from text(), which may already be cut; otherwise a row
        // made narrow would not grow back when widened.
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

} // namespace

DesignTurnGuardBanner::DesignTurnGuardBanner(HarnessSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
{
    setObjectName(QStringLiteral("design-turn-guard-banner"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    m_title->setFont(systemFont(12, QFont::DemiBold));
    m_title->setWordWrap(true);
    titleRow->addWidget(m_icon, 0, Qt::AlignTop);
    titleRow->addWidget(m_title, 1);
    stack->addLayout(titleRow);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    stack->addWidget(m_list);

    m_error = new QLabel(this);
    m_error->setFont(systemFont(11));
    m_error->setWordWrap(true);
    m_error->hide();
    stack->addWidget(m_error);

    m_controls = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    m_revert = new ActionButton(QStringLiteral("Revert"), ActionButton::Size::small, m_controls);
    m_revert->setObjectName(QStringLiteral("design-turn-guard-revert"));
    m_dismiss = new ActionButton(QStringLiteral("Dismiss"), ActionButton::Size::small, m_controls);
    m_dismiss->setObjectName(QStringLiteral("design-turn-guard-dismiss"));
    m_progress = new QProgressBar(m_controls);
    // An empty range makes Qt show a busy indicator, as the operation reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(48, 8);
    m_progress->hide();
    controls->addWidget(m_revert);
    controls->addWidget(m_dismiss);
    controls->addWidget(m_progress);
    controls->addStretch(1);
    stack->addWidget(m_controls);

    connect(m_revert, &QAbstractButton::clicked, this, [this] { run(true); });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { run(false); });
    connect(&session, &HarnessSession::changed, this, &DesignTurnGuardBanner::showDiff);
    // Called here because showDiff() returns early when there is no diff, which would leave the
    // icon and title without their colours.
    recolor();
    showDiff();
}

QString DesignTurnGuardBanner::errorText() const
{
    return m_error->text();
}

// The state after the turn picks the verb, and the state before it matters only for untracked and
// added files. An entry "a.txt" that went from clean to untracked reads "a.txt — created"; one
// that was already modified and is now added reads "a.txt — modified".
QString DesignTurnGuardBanner::rowText(const DesignTurnDiff::Entry& entry)
{
    QString verb;
    switch (entry.after) {
    case GuardStatus::clean: verb = QStringLiteral("restored"); break;
    case GuardStatus::modified: verb = QStringLiteral("modified"); break;
    case GuardStatus::untracked:
    case GuardStatus::added:
        verb = entry.before == GuardStatus::clean ? QStringLiteral("created") : QStringLiteral("modified");
        break;
    case GuardStatus::deleted: verb = QStringLiteral("deleted"); break;
    }
    return entry.path + QStringLiteral(" — ") + verb;
}

void DesignTurnGuardBanner::showDiff()
{
    std::optional<DesignTurnDiff> diff = m_session ? m_session->designTurnDiff() : std::nullopt;
    // An empty diff counts as none, so the banner hides rather than standing there with no rows.
    if (diff && diff->isEmpty())
        diff.reset();
    // The session's signal may come without a new diff, and a rebuild would delete the rows the
    // person is using. isHidden() is the banner's own flag, so a banner inside a hidden parent
    // still counts as shown here.
    if (diff == m_shown && (diff.has_value() == !isHidden()))
        return;
    // Stored before the rows and buttons are updated, because updateControls() and
    // tickedUncertain() read the diff from here.
    m_shown = diff;
    setVisible(diff.has_value());
    if (!diff)
        return;
    m_title->setText(diff->revertable.empty()
                         ? QStringLiteral("Files changed while the design agent worked (may be from other threads)")
                         : QStringLiteral("The design agent changed files outside its design folder"));
    // Uncertain entries alone also bring up Revert, though updateControls() keeps it disabled
    // until one of them is ticked.
    m_revert->setVisible(!diff->revertable.empty() || !diff->uncertain.empty());
    rebuildList(*diff);
    recolor();
    updateControls();
}

void DesignTurnGuardBanner::rebuildList(const DesignTurnDiff& diff)
{
    // takeAt() hands over the layout item but leaves its widget alive, so both are deleted.
    // Deleting a scroll area takes its rows along.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A long list scrolls in a fixed height; a short one stands in the banner.
    QWidget* rows = m_list;
    QVBoxLayout* layout = m_listLayout;
    if (diff.outside.size() >= guardScrollAt) {
        auto* scroll = new QScrollArea(m_list);
        scroll->setObjectName(QStringLiteral("design-turn-guard-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(guardScrollHeight);
        scroll->viewport()->setAutoFillBackground(false);
        // Created without a parent; setWidget() below makes the scroll area its owner.
        rows = new QWidget;
        rows->setAutoFillBackground(false);
        layout = new QVBoxLayout(rows);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        scroll->setWidget(rows);
        m_listLayout->addWidget(scroll);
    }
    for (const DesignTurnDiff::Entry& entry : diff.revertable)
        layout->addWidget(new GuardRow(rowText(entry), false, rows));
    if (!diff.uncertain.empty()) {
        if (!diff.revertable.empty())
            layout->addWidget(guardCaption(
                QStringLiteral("Files changed while the design agent worked (may be from other threads) — tick to revert too:"),
                rows));
        for (const DesignTurnDiff::Entry& entry : diff.uncertain) {
            auto* box = new QCheckBox(rowText(entry), rows);
            box->setObjectName(QStringLiteral("design-turn-guard-choose"));
            box->setFont(monospacedFont(11));
            // Restores an earlier tick for the same path. It is set before the signal is
            // connected, so rebuilding doesn't run the handler.
            box->setChecked(m_chosen.contains(entry.path));
            // The path is copied into the handler because the entry belongs to a diff that is gone
            // once showDiff() returns.
            connect(box, &QCheckBox::toggled, this, [this, path = entry.path](bool on) {
                if (on)
                    m_chosen.insert(path);
                else
                    m_chosen.remove(path);
                updateControls();
            });
            layout->addWidget(box);
        }
    }
    if (const std::vector<DesignTurnDiff::Entry> before = diff.notReverted(); !before.empty()) {
        layout->addWidget(guardCaption(QStringLiteral("Changed before this turn, not reverted:"), rows));
        for (const DesignTurnDiff::Entry& entry : before)
            layout->addWidget(new GuardRow(rowText(entry), true, rows));
    }
    // Added to a banner on screen: shown now rather than on the next turn of the loop.
    for (QWidget* row : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        row->show();
}

QSet<QString> DesignTurnGuardBanner::tickedUncertain() const
{
    // Ticks are not removed when their entry leaves the diff. With a.txt and b.txt ticked and only
    // b.txt still uncertain, the result is b.txt alone, so a revert is not asked for a path that
    // isn't listed.
    QSet<QString> ticked;
    if (m_shown)
        for (const DesignTurnDiff::Entry& entry : m_shown->uncertain)
            if (m_chosen.contains(entry.path))
                ticked.insert(entry.path);
    return ticked;
}

void DesignTurnGuardBanner::updateControls()
{
    // Disabling the container blocks both buttons during an operation, whatever the Revert
    // button's own state is.
    m_controls->setEnabled(!m_working);
    m_progress->setVisible(m_working);
    m_revert->setEnabled(m_shown && (!m_shown->revertable.empty() || !tickedUncertain().isEmpty()));
}

void DesignTurnGuardBanner::run(bool reverting)
{
    // The session pointer turns null when the session is destroyed, and a second click during an
    // operation is ignored.
    if (!m_session || m_working)
        return;
    // Set before the operation starts, so that anything it triggers already finds the banner busy.
    m_working = true;
    m_error->clear();
    m_error->hide();
    updateControls();
    QFuture<void> operation =
        reverting ? m_session->revertDesignTurnDiff(tickedUncertain()) : m_session->dismissDesignTurnDiff();
    receivedBy(this, operation).then(this, [this](const QFuture<void>& done) {
        try {
            // Waiting on the finished future rethrows the exception it stores, which is how a
            // failure reaches the handler below. The copy is needed because the parameter is
            // const.
            QFuture<void>(done).waitForFinished();
        } catch (...) {
            m_error->setText(guardErrorMessage(std::current_exception()));
            m_error->show();
        }
        // Reached after success and failure alike; without it the controls would stay disabled.
        m_working = false;
        updateControls();
    });
}

void DesignTurnGuardBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, withOpacity(systemColor(TintColor::orange, palette()), 0.1));
}

void DesignTurnGuardBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolor() sets the palettes of child widgets, not the banner's own, so it doesn't bring this
    // event back to the banner.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolor();
}

void DesignTurnGuardBanner::recolor()
{
    const QColor orange = systemColor(TintColor::orange, palette());
    // The symbol is a pixmap with its colour and pixel ratio drawn in, so it has to be made again
    // when the palette changes.
    m_icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), orange, 12, devicePixelRatioF()));
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, orange);
    m_title->setPalette(title);
    QPalette error = m_error->palette();
    error.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_error->setPalette(error);
    // The search covers all levels, so it also finds rows inside the scroll area. New rows get
    // their secondary colour here, which is why showDiff() calls this after rebuildList().
    for (QWidget* child : m_list->findChildren<QWidget*>())
        if (child->property("guardSecondary").toBool()) {
            QPalette own = child->palette();
            own.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
            child->setPalette(own);
        }
}

} // namespace mirovanti
