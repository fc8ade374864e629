/*
 * Shows a button with the number of leftover worktrees and opens a popover to review and clean
 * them. A scan is asked of the model, and the model's changed signal leads to showModel, which
 * sets the button text, the visibility and, while it is open, the popover's contents. Opening
 * fills the popover through the same showModel; its close event is caught by the event filter,
 * which clears both pointers to it. The flag in m_dropped is shared with the running scan and
 * tells it that its result is no longer wanted.
 */
#include "app/Views/WorktreeReview/HarnessWorktreeReview.h"

#include "app/Harness/Threads/WorktreeReviewModel.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/WorktreeReview/WorktreeReviewContents.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace mirovanti {

HarnessWorktreeReview::HarnessWorktreeReview(const Project& project, QWidget* parent)
    : QWidget(parent)
    , m_project(project)
    , m_model(new WorktreeReviewModel(this))
    , m_button(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setFont(systemFont(11.5));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIconSize(QSize(14, 14));
    row->addWidget(m_button);
    row->addStretch(1);
    connect(m_button, &QToolButton::clicked, this, &HarnessWorktreeReview::openReview);
    connect(m_model, &WorktreeReviewModel::changed, this, &HarnessWorktreeReview::showModel);
    recolor();
    showModel();
    // From the event loop, once the view is in place.
    QMetaObject::invokeMethod(this, &HarnessWorktreeReview::refresh, Qt::QueuedConnection);
}

HarnessWorktreeReview::~HarnessWorktreeReview()
{
    if (m_dropped)
        *m_dropped = true;
}

void HarnessWorktreeReview::setProject(const Project& project)
{
    // A change of other project fields is stored without a new scan, since the result depends on
    // the folder and its host.
    const bool moved = project.path != m_project.path || project.hostID != m_project.hostID;
    m_project = project;
    if (moved)
        refresh();
}

void HarnessWorktreeReview::refresh()
{
    // Each scan gets a flag of its own, so raising the old one cannot cancel the scan begun below.
    // For a remote project no flag is left and showModel hides the banner.
    if (m_dropped)
        *m_dropped = true;
    m_dropped.reset();
    if (m_project.isRemote()) {
        showModel();
        return;
    }
    m_dropped = std::make_shared<bool>(false);
    m_model->refresh(m_project.path, m_dropped);
}

void HarnessWorktreeReview::showModel()
{
    const qsizetype count = m_model->candidates().size();
    m_button->setText(QString::number(count) + QStringLiteral(" leftover worktrees — Review"));
    // Three leftovers show the banner and two do not, but an open popover keeps it visible while a
    // clean-up brings the count down.
    setVisible(!m_project.isRemote() && (count > 2 || m_popover));
    if (m_contents)
    {
        m_contents->setValues({m_model->candidates(), m_model->isCleaning(), m_model->error()});
        m_popover->adjustSize();
    }
}

void HarnessWorktreeReview::openReview()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = new QFrame(this, Qt::Popup);
    // Closing deletes the popover and the contents inside it, so m_contents, a plain pointer, must
    // be cleared in eventFilter.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(1, 1, 1, 1);
    m_contents = new WorktreeReviewContents(
        [this, model = QPointer(m_model)] {
            // The path is read at the click, so it is that of the project held then.
            if (model)
                model->clean(m_project.path);
        },
        popover);
    column->addWidget(m_contents);
    m_popover = popover;
    popover->installEventFilter(this); // its closing ends the review
    // Fills the contents before the popover is measured and shown. m_popover has to be set by now,
    // because showModel resizes it whenever m_contents is set.
    showModel();
    popover->adjustSize();
    const QPoint below = m_button->mapToGlobal(QPoint(0, m_button->height() + 4));
    popover->move(below);
    popover->show();
}

bool HarnessWorktreeReview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Close) {
        m_popover = nullptr;
        m_contents = nullptr;
        // After the popover is gone the banner follows the count alone.
        QMetaObject::invokeMethod(this, &HarnessWorktreeReview::showModel, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void HarnessWorktreeReview::recolor()
{
    const QColor secondary = labelColor(LabelLevel::secondary, palette());
    QPalette own = m_button->palette();
    own.setColor(QPalette::ButtonText, secondary);
    m_button->setPalette(own);
    // The pixmap is drawn in one fixed colour, so a palette change needs a new one.
    m_button->setIcon(QIcon(symbolPixmap(QStringLiteral("arrow.triangle.branch"), secondary, 14, devicePixelRatioF())));
}

void HarnessWorktreeReview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

} // namespace mirovanti
