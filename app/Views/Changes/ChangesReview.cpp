/*
 * Turns two lists, reviews and inline comments, into a strip of chips above a scrolling column of
 * cards grouped by path. Each call of show() throws the widgets away and builds them again under
 * m_content; the lists and the set of opened comment ids are members and outlast it. A card does
 * not change itself: its toggle goes to ChangesReview, which alters the set and queues another
 * show(). Sending a comment goes straight out through the Send callback.
 */
#include "app/Views/Changes/ChangesReview.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Changes/ChangesParts.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Counts lines parted by a line break, before word wrap: one long paragraph is a single line and
// shows whole.
constexpr int kChangesCollapsedLines = 6;

// One comment: author, line badge and link; the text (six lines until opened);
// "Show full comment" and "Send to agent".
class ChangesCommentRow : public QWidget {
public:
    // Whether the card is open is settled here for its whole life; toggle() leads to a new card
    // rather than a change to this one.
    ChangesCommentRow(const PRReviewComment& comment, bool expanded, ChangesReview::Send send,
        std::function<void()> toggle, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("changesComment"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(6);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        auto* author = new ChangesLine(comment.author, systemFont(12, QFont::Medium), Qt::ElideRight, this);
        header->addWidget(author);
        if (comment.line) {
            auto* badge = new ChangesCapsule(QStringLiteral(":") + QString::number(*comment.line),
                [](const QWidget& w) { return changesSecondary(w, 0.65); }, monospacedFont(10.5), 0.08, this);
            badge->setObjectName(QStringLiteral("changesLineBadge"));
            header->addWidget(badge);
        }
        header->addStretch(1);
        header->addWidget(new ChangesExternalLink(comment.url, QStringLiteral("Open comment by ") + comment.author, this));
        column->addLayout(header);

        auto* body = new QLabel(this);
        body->setObjectName(QStringLiteral("changesCommentBody"));
        // Without this QLabel would guess the format, and a comment holding tags could be drawn as
        // rich text instead of as typed.
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body->setFont(systemFont(12));
        setChangesInk(body, [](const QPalette& palette) { return changesSecondaryInk(palette); });
        // Six lines show in full; of seven, the first six show, with an ellipsis after the sixth.
        const QStringList lines = comment.body.split(QLatin1Char('\n'));
        body->setText(expanded || lines.size() <= kChangesCollapsedLines
                ? comment.body
                : lines.mid(0, kChangesCollapsedLines).join(QLatin1Char('\n')) + QStringLiteral("…"));
        column->addWidget(body);

        auto* footer = new QHBoxLayout;
        auto* more = new PlainTextButton(expanded ? QStringLiteral("Show less") : QStringLiteral("Show full comment"), {}, true, this);
        more->setObjectName(QStringLiteral("changesShowFull"));
        more->setFont(systemFont(11));
        connect(more, &QAbstractButton::clicked, this, [toggle] { toggle(); });
        footer->addWidget(more);
        footer->addStretch(1);
        auto* sendButton = new ProjectSettingsPillButton(QStringLiteral("Send to agent"), {}, Brand::accent, this);
        sendButton->setToolTip(QStringLiteral("Add this comment to the conversation draft"));
        // Holds a copy of the comment, since the constructor's reference need not last until a
        // click.
        connect(sendButton, &QAbstractButton::clicked, this, [send, comment] {
            if (send)
                send(comment);
        });
        footer->addWidget(sendButton);
        column->addLayout(footer);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        // Half a pixel inwards keeps the 1 wide outline inside the widget and on whole pixels.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(card, changesPrimary(*this, 0.035));
        painter.setPen(QPen(changesPrimary(*this, 0.08), 1));
        painter.drawPath(card);
    }
};

// Compares the state exactly as it came, in capitals with underscores, not as chipText() words it.
// Any other state gets the secondary grey.
QColor changesReviewColor(const QString& state, const QWidget& widget)
{
    if (state == QLatin1String("APPROVED"))
        return Brand::accent;
    if (state == QLatin1String("CHANGES_REQUESTED"))
        return changesTint(widget, TintColor::red);
    return changesSecondary(widget, 0.65);
}

} // namespace

QString ChangesReview::chipText(const PRReview& review)
{
    // A copy, because replace() works in place. Author "sam" with "CHANGES_REQUESTED" gives "sam ·
    // changes requested".
    QString state = review.state;
    return review.author + QStringLiteral(" · ") + state.replace(QLatin1Char('_'), QLatin1Char(' ')).toLower();
}

ChangesReview::ChangesReview(Send send, QWidget* parent)
    : QWidget(parent)
    , m_send(std::move(send))
{
    // This outer layout holds only m_content, which show() swaps for a new one.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void ChangesReview::toggle(qint64 commentID)
{
    // remove() tells whether the id was there: if so the card is now closed, if not it is opened.
    if (!m_expanded.remove(commentID))
        m_expanded.insert(commentID);
    // The click comes from a button inside the content that show() takes out, so the rebuild waits
    // until the click has been handled. With this view as its context, the call is dropped if the
    // view is destroyed first.
    QMetaObject::invokeMethod(this, [this] { show(m_comments, m_reviews); }, Qt::QueuedConnection);
}

// Builds everything anew from the lists. What has to be read from the old widgets is read before
// they are retired.
void ChangesReview::show(const std::vector<PRReviewComment>& comments, const std::vector<PRReview>& reviews)
{
    // When toggle() is behind the call, the arguments are these very members, and the assignments
    // leave them as they are.
    m_comments = comments;
    m_reviews = reviews;
    QSet<qint64> listed;
    for (const PRReviewComment& comment : comments)
        listed.insert(comment.id);
    // Forgets opened comments that are no longer listed: with 4 and 7 open and 7 and 9 listed,
    // only 7 stays. A comment that goes and comes back later starts closed.
    m_expanded.intersect(listed);
    // Stays 0 if the last build had no comments, as there is no such area then.
    int scrolled = 0;
    if (auto* old = findChild<QScrollArea*>(QStringLiteral("changesComments")))
        scrolled = old->verticalScrollBar()->value();
    // Must come after the search above, which could not find the old area once it is out of this
    // view.
    retireChangesWidget(m_content);
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!reviews.empty()) {
        auto* strip = new QScrollArea(m_content);
        strip->setObjectName(QStringLiteral("changesReviewStrip"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        strip->viewport()->setAutoFillBackground(false);
        // Made without a parent, since setWidget() below gives it to the strip.
        auto* chips = new QWidget;
        auto* row = new QHBoxLayout(chips);
        row->setContentsMargins(12, 8, 12, 6);
        row->setSpacing(6);
        for (const PRReview& review : reviews) {
            // The state is captured by value: the chip asks for its colour at each paint, long
            // after this loop has ended.
            auto* chip = new ChangesCapsule(chipText(review), [state = review.state](const QWidget& w) { return changesReviewColor(state, w); }, systemFont(11, QFont::Medium), 0.10, chips);
            chip->setObjectName(QStringLiteral("changesReviewChip"));
            // The strip scrolls sideways rather than cut a chip.
            chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(chip);
        }
        row->addStretch(1);
        strip->setWidget(chips);
        strip->setWidgetResizable(true);
        // The vertical bar is off, so the strip has to be as high as its chips. A chip 20 high
        // with margins of 8 and 6 makes 34, and 2 more give 36.
        strip->setFixedHeight(chips->sizeHint().height() + 2);
        column->addWidget(strip);
    }
    if (comments.empty()) {
        column->addWidget(new ChangesEmpty(QStringLiteral("No review comments yet."), std::nullopt, m_content), 1);
    } else {
        auto* area = new QScrollArea(m_content);
        area->setObjectName(QStringLiteral("changesComments"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->viewport()->setAutoFillBackground(false);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(12, 4, 12, 12);
        rows->setSpacing(6);
        for (const PRReviewComment::Group& group : PRReviewComment::grouped(comments)) {
            auto* path = new ChangesLine(group.path, monospacedFont(10.5), Qt::ElideMiddle, list);
            path->setObjectName(QStringLiteral("changesCommentPath"));
            path->setSecondary(0.65);
            // Gives the path as the tooltip even when it fits uncut.
            path->setFixedToolTip(group.path);
            path->setContentsMargins(0, 6, 0, 0);
            rows->addWidget(path);
            // Each card's toggle captures the id alone, by value, because the loop's reference
            // does not outlast the build.
            for (const PRReviewComment& comment : group.comments)
                rows->addWidget(new ChangesCommentRow(comment, m_expanded.contains(comment.id), m_send,
                    [this, id = comment.id] { toggle(id); }, list));
        }
        rows->addStretch(1);
        area->setWidget(list);
        column->addWidget(area, 1);
        area->verticalScrollBar()->setValue(scrolled);
    }
    layout()->addWidget(m_content);
    // Shown at once, as a child made after its parent is on screen starts hidden.
    m_content->QWidget::show();
}

} // namespace mirovanti
