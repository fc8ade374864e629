/*
 * Shows the request that waits for a decision as a card with two buttons, else the last decision
 * as one line, else hides. Each changed signal from the activity runs refresh, which sums up the
 * state in a key string and rebuilds the child view only when that key differs from the last one.
 * A click or a shortcut calls resolve on the activity and touches no widget itself; the view
 * follows when the activity signals the change. Old views leave as a fading picture while the new
 * one fades in through a graphics effect.
 */
#include "app/Views/BrowserApproval/BrowserApprovalCard.h"

#include "app/Style/AppFonts.h"
#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace mirovanti {

using namespace ComposerStyle;
using Approval = BrowserAgentActivity::Approval;

namespace {

// Read from the widget's palette at each call rather than stored, so a change of palette shows at
// the next paint.
QColor approvalOrange(const QWidget* widget)
{
    return systemColor(TintColor::orange, widget->palette());
}

// Its signature fits ComposerText::Color, so it is handed over by name as the colour of the
// quieter texts.
QColor approvalDim(const QWidget* widget)
{
    return withOpacity(secondary(widget), 0.65);
}

// Draws what it is set on faded and, coming in from the bottom, lowered.
class ApprovalArrival : public QGraphicsEffect {
public:
    ApprovalArrival(bool fromBottom, QObject* parent)
        : QGraphicsEffect(parent)
        , m_fromBottom(fromBottom)
    {
    }
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        // The source arrives as one picture of the widget with its children, so the opacity
        // applies once to the whole and overlapping parts do not show through each other.
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        painter->save();
        painter->setOpacity(m_progress);
        // The view starts half its height too low and rises to its place: at a height of 120 and a
        // progress of 0.25 the drop is 0.75 * 120 * 0.5 = 45, and at 1 it is 0.
        const qreal drop = m_fromBottom ? (1 - m_progress) * boundingRect().height() * 0.5 : 0;
        painter->drawPixmap(offset + QPointF(0, drop), picture);
        painter->restore();
    }

private:
    bool m_fromBottom;
    // Starting at 0 keeps a view that is painted before the first animation step invisible, so it
    // does not flash at full strength.
    qreal m_progress = 0;
};

// A picture of the view that leaves, faded and, going to the bottom, lowered.
class ApprovalDeparture : public QWidget {
public:
    ApprovalDeparture(QPixmap picture, bool toBottom, QWidget* parent)
        : QWidget(parent)
        , m_picture(std::move(picture))
        , m_toBottom(toBottom)
    {
        // A picture on its way out must not catch clicks meant for the live views around it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(1 - m_progress);
        // The reverse of the arrival: at a height of 120 and a progress of 0.25 the picture sits
        // 15 lower at an opacity of 0.75. The widget itself does not move, so what slides past its
        // lower edge is clipped.
        painter.drawPixmap(QPointF(0, m_toBottom ? m_progress * height() * 0.5 : 0), m_picture);
    }

private:
    QPixmap m_picture;
    bool m_toBottom;
    qreal m_progress = 0;
};

// A fixed-size painted shape: the hand's tile, the host's dot, the rule.
class ApprovalShape : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QWidget*)>;
    ApprovalShape(QSize size, Paint paint, QWidget* parent)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        // A width of 0 means that the layout decides it, which lets the one-pixel rule stretch
        // across the card.
        if (size.width() > 0)
            setFixedWidth(size.width());
        setFixedHeight(size.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The callback runs at every paint and gets the widget, so it can take colours from the
        // current palette and sizes from the current rectangle.
        m_paint(painter, this);
    }

private:
    Paint m_paint;
};

// "+3 waiting" on a faint capsule.
class ApprovalBadge : public QWidget {
public:
    ApprovalBadge(QString text, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        // The text is only painted, so assistive tools learn it from this name.
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Must be the font that paintEvent sets, or the text would no longer fit the measured
        // size. The extra 12 leaves 6 on each side.
        const QFontMetrics metrics(systemFont(10.5, QFont::DemiBold));
        return {metrics.horizontalAdvance(m_text) + 12, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(this), 0.07));
        // A radius of half the height turns the short sides into half circles.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setFont(systemFont(10.5, QFont::DemiBold));
        painter.setPen(secondary(this));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// "Decline": text only.
class ApprovalDeclineButton : public QAbstractButton {
public:
    explicit ApprovalDeclineButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Decline"));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a click does not move the focus onto it.
        setFocusPolicy(Qt::TabFocus);
        setFont(systemFont(12.5, QFont::DemiBold));
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 12, 28}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(isDown() ? primary(this) : secondary(this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// "Approve ↩" in black on orange.
class ApprovalApproveButton : public QAbstractButton {
public:
    explicit ApprovalApproveButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QStringLiteral("Approve"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(systemFont(12.5, QFont::DemiBold));
    }
    QSize sizeHint() const override
    {
        // Padding, label, gap, glyph box, padding. The gap of 6 and glyphBox are used again in
        // paintEvent, so both places have to change together.
        return {12 + fontMetrics().horizontalAdvance(text()) + 6 + glyphBox().width() + 12, 28};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = approvalOrange(this);
        if (isDown())
            fill = fill.darker(115);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
        // With a label of 50 and a glyph box of 18, sizeHint asks for 98 and the content takes 74,
        // so x becomes 12, the same as the padding. In a wider button the pair stays centred.
        const int label = fontMetrics().horizontalAdvance(text());
        const int whole = label + 6 + glyphBox().width();
        const int x = (width() - whole) / 2;
        painter.setFont(font());
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, 0, label, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        QRect glyph = glyphBox();
        glyph.moveTopLeft(QPoint(x + label + 6, (height() - glyph.height()) / 2));
        painter.setPen(Qt::NoPen);
        // int(0.15 * 255) is 38, a faint dark tile behind the glyph.
        painter.setBrush(QColor(0, 0, 0, int(0.15 * 255)));
        painter.drawRoundedRect(QRectF(glyph), 4, 4);
        painter.setFont(systemFont(10));
        painter.setPen(Qt::black);
        painter.drawText(glyph, Qt::AlignCenter, QStringLiteral("\u21A9"));
        // The button paints itself entirely, so the keyboard focus is visible only through this
        // ring. The inset of half a pixel keeps the one-pixel stroke inside the widget.
        if (hasFocus()) {
            painter.setPen(QPen(withOpacity(primary(this), 0.5), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }
    }

private:
    // Only the size counts here; paintEvent moves the box to its place. Measuring it in one
    // function keeps the size hint and the drawing in step.
    QRect glyphBox() const
    {
        const QFontMetrics metrics(systemFont(10));
        return {0, 0, metrics.horizontalAdvance(QStringLiteral("\u21A9")) + 8, metrics.height() + 2};
    }
};

// The pending request's card: its surface and edge.
class ApprovalPendingCard : public QWidget {
public:
    explicit ApprovalPendingCard(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor orange = approvalOrange(this);
        painter.setPen(QPen(withOpacity(orange, 0.30), 1));
        painter.setBrush(withOpacity(orange, 0.07));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

} // namespace

QColor browserEngineTint(HarnessProvider provider, const QPalette& palette)
{
    switch (provider) {
    case HarnessProvider::claude: return systemColor(TintColor::purple, palette);
    case HarnessProvider::codex: return systemColor(TintColor::green, palette);
    case HarnessProvider::gemini: break;
    }
    // Reached by gemini through its break, and by a value outside the enumeration. The switch has
    // no default, so compilers can warn when a new provider is not handled. The dark scheme gets
    // the lighter shade.
    return colorScheme(palette) == ColorScheme::dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
}

// ---- The result line ---------------------------------------------------------------------

BrowserApprovalResult::BrowserApprovalResult(const Approval& approval, bool approved, QWidget* parent)
    : QWidget(parent)
    , m_text(text(approval, approved))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The colour is passed as a function of the widget, not as a value, so it can follow the
    // palette. Both arms are wrapped to give the conditional a single type.
    const ComposerText::Color color = approved ? ComposerText::Color([](const QWidget* w) {
        return systemColor(TintColor::green, w->palette());
    })
                                               : ComposerText::Color(approvalDim);
    // Aligned to the top so that the symbol stays beside the first line when the text wraps.
    row->addWidget(new ComposerSymbol(approved ? QStringLiteral("checkmark") : QStringLiteral("xmark"), 12, color, this),
                   0, Qt::AlignTop);
    auto* line = new ComposerText(m_text, systemFont(12.5), color, this);
    line->setWrapping(true);
    row->addWidget(line, 1);
    setAccessibleName(m_text);
}

QString BrowserApprovalResult::text(const Approval& approval, bool approved)
{
    // Only an approval names the action; the text for a declined request does not use the summary
    // at all.
    return approved ? QStringLiteral("You approved: ") + approval.summary
                    : QStringLiteral("You declined. The agent will stop here.");
}

// ---- The card ------------------------------------------------------------------------------

BrowserApprovalCard::BrowserApprovalCard(BrowserAgentActivity& activity, QColor tint, QWidget* parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_tint(tint)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    hide(); // until something waits or was decided
    connect(&activity, &BrowserAgentActivity::changed, this, &BrowserApprovalCard::refresh);
    // A request may already wait when the card is built, and no signal would announce it again.
    refresh();
}

void BrowserApprovalCard::setTint(const QColor& tint)
{
    // An equal colour costs no repaint. A new one needs no rebuild either, because the dot reads
    // m_tint while painting.
    if (tint == m_tint)
        return;
    m_tint = tint;
    if (m_pendingCard)
        m_pendingCard->update();
    // The search is recursive, so it also reaches the dot, which lies inside the pending card.
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

QString BrowserApprovalCard::badgeText(std::size_t queued)
{
    return queued == 0 ? QString() : QStringLiteral("+%1 waiting").arg(queued);
}

QString BrowserApprovalCard::ruleText(const std::optional<QString>& matchedRule)
{
    // Only a missing rule takes this path; a rule that is present but empty still prints its
    // quotes.
    if (!matchedRule)
        return QStringLiteral("Ask first");
    return QStringLiteral("Matched \u201C") + *matchedRule + QStringLiteral("\u201D \u00B7 Ask first");
}

QString BrowserApprovalCard::hostText(const Approval& approval)
{
    return approval.host + QStringLiteral(" \u2014 ") + approval.target;
}

bool BrowserApprovalCard::isChanging() const
{
    // Running animations are children of the views they move and are deleted after they stop, so
    // finding one anywhere below the card is enough and no flag has to be kept. The answer stays
    // true until the event loop has carried out that deletion.
    return findChild<QVariantAnimation*>() != nullptr;
}

void BrowserApprovalCard::refresh()
{
    const std::optional<Approval>& pending = m_activity.pending();
    const auto& decided = m_activity.decided();
    // Holds whatever must cause a rebuild. The queue's length is part of it because the badge
    // shows that number, so a second waiting request changes the key although the pending one is
    // the same. With nothing pending or decided it stays empty, which equals the initial
    // m_shownKey, and the first refresh leaves the card hidden.
    QString key;
    if (pending)
        key = QStringLiteral("pending ") + pending->id.toString() + QLatin1Char(' ')
            + QString::number(m_activity.queued().size());
    else if (!decided.empty())
        key = QStringLiteral("decided ") + QString::number(decided.size()) + QLatin1Char(' ')
            + decided.back().approval.id.toString();
    // Leaving early keeps the focus and any running animation when a signal concerns something
    // that is not shown here.
    if (key == m_shownKey)
        return;
    // True when only the queue's length changed. It compares with the old key, so it has to be
    // computed before m_shownKey is overwritten.
    const bool samePending = pending && m_pendingCard && m_shownKey.startsWith(QStringLiteral("pending ") + pending->id.toString());
    m_shownKey = key;

    // The old view may be the sender (its button or key): it goes later.
    const bool hadFocus = m_pendingCard && m_pendingCard->isAncestorOf(QApplication::focusWidget());
    // Taken before the old view leaves the layout, as the start of the shrinking in animateOut.
    const int heightBefore = height();
    // The cast gives both entries of the list one pointer type. At most one of them is set, since
    // each refresh clears both and builds one or none.
    for (QWidget* old : {m_pendingCard, static_cast<QWidget*>(m_result)}) {
        if (!old)
            continue;
        // Has to come before hide, because animateOut copies the old view's picture and geometry.
        // A view that is not on screen leaves without animation. The pending card sinks while it
        // fades; the result line only fades.
        if (!samePending && old->isVisible())
            animateOut(old, old == m_pendingCard, heightBefore);
        // The deletion is deferred, so the view is taken out of the layout and hidden now;
        // otherwise it would still take up room beside its successor.
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_pendingCard = nullptr;
    m_result = nullptr;
    setVisible(!key.isEmpty());
    if (pending) {
        // pending refers into the activity, so the card is built from a copy that does not depend
        // on it.
        const Approval approval = *pending;
        auto* card = new ApprovalPendingCard(this);
        card->setAccessibleName(QStringLiteral("Approve this action?"));
        // Lets the card itself take the focus by click or Tab, which the two shortcuts below
        // depend on.
        card->setFocusPolicy(Qt::StrongFocus);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);

        auto* request = new QHBoxLayout;
        request->setContentsMargins(14, 14, 14, 14);
        request->setSpacing(12);
        request->addWidget(new ApprovalShape(QSize(32, 32),
                                             [](QPainter& painter, const QWidget* w) {
                                                 const QColor orange = approvalOrange(w);
                                                 painter.setPen(Qt::NoPen);
                                                 painter.setBrush(withOpacity(orange, 0.15));
                                                 painter.drawRoundedRect(QRectF(w->rect()), 9, 9);
                                                 drawSymbol(painter, QRectF(w->rect()), QStringLiteral("hand.raised"), 16,
                                                            orange, w);
                                             },
                                             card),
                           0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(4);
        auto* title = new QHBoxLayout;
        title->setSpacing(8);
        title->addWidget(new ComposerText(QStringLiteral("Approve this action?"), systemFont(13, QFont::DemiBold),
                                          primary, card));
        if (const QString badge = badgeText(m_activity.queued().size()); !badge.isEmpty())
            title->addWidget(new ApprovalBadge(badge, card));
        title->addStretch(1);
        text->addLayout(title);
        auto* summary = new ComposerText(approval.summary, systemFont(13), primary, card);
        summary->setWrapping(true);
        summary->setAccessibleName(approval.summary);
        text->addWidget(summary);
        auto* host = new QHBoxLayout;
        host->setSpacing(6);
        // Captures this to read m_tint at paint time. The shape is a descendant of this widget, so
        // the pointer stays valid as long as the shape does.
        host->addWidget(new ApprovalShape(QSize(6, 6),
                                          [this](QPainter& painter, const QWidget* w) {
                                              painter.setPen(Qt::NoPen);
                                              painter.setBrush(m_tint);
                                              painter.drawEllipse(QRectF(w->rect()));
                                          },
                                          card),
                        0, Qt::AlignVCenter);
        auto* where = new ComposerText(hostText(approval), monospacedFont(11), approvalDim, card);
        where->setWrapping(true);
        where->setAccessibleName(hostText(approval));
        host->addWidget(where, 1);
        text->addLayout(host);
        request->addLayout(text, 1);
        stack->addLayout(request);

        stack->addWidget(new ApprovalShape(QSize(0, 1),
                                           [](QPainter& painter, const QWidget* w) {
                                               painter.fillRect(w->rect(), withOpacity(approvalOrange(w), 0.15));
                                           },
                                           card));

        auto* decision = new QHBoxLayout;
        decision->setContentsMargins(14, 10, 14, 10);
        decision->setSpacing(8);
        auto* rule = new ComposerText(ruleText(approval.matchedRule), systemFont(11), approvalDim, card);
        rule->setAccessibleName(ruleText(approval.matchedRule));
        // The stretch gives the rule text the spare width, which pushes both buttons to the right
        // edge.
        decision->addWidget(rule, 1);
        auto* decline = new ApprovalDeclineButton(card);
        auto* approve = new ApprovalApproveButton(card);
        decision->addWidget(decline);
        decision->addWidget(approve);
        stack->addLayout(decision);

        // Captured by value, so the buttons and keys decide the request this card was built for,
        // even after another one has become the pending one.
        const QUuid id = approval.id;
        // A press after a stop declined the request reaches an id that no
        // longer waits, which the journal ignores.
        const auto decide = [this, id](bool approved) { m_activity.resolve(id, approved); };
        connect(approve, &QAbstractButton::clicked, this, [decide] { decide(true); });
        connect(decline, &QAbstractButton::clicked, this, [decide] { decide(false); });
        // Only while the card holds the focus: Return in the message box still sends the message.
        auto* approveKey = new QShortcut(QKeySequence(Qt::Key_Return), card, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(approveKey, &QShortcut::activated, this, [decide] { decide(true); });
        auto* declineKey = new QShortcut(QKeySequence(Qt::Key_Escape), card, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(declineKey, &QShortcut::activated, this, [decide] { decide(false); });

        layout()->addWidget(card);
        // Shown before the focus is given, as a hidden widget cannot take it at once.
        card->show();
        m_pendingCard = card;
        if (hadFocus) // the next request keeps the keys
            card->setFocus(Qt::OtherFocusReason);
        // For the same request the card is swapped without animation, so only the badge appears to
        // change.
        if (!samePending)
            animateIn(card, true);
    } else if (!decided.empty()) {
        m_result = new BrowserApprovalResult(decided.back().approval, decided.back().approved, this);
        layout()->addWidget(m_result);
        m_result->show();
        animateIn(m_result, false);
    }
}

// Works on a picture because the caller hides and deletes the old view right afterwards. The ghost
// is in no layout, so it gets its geometry by hand and does not count in sizeHint.
void BrowserApprovalCard::animateOut(QWidget* old, bool toBottom, int heightBefore)
{
    auto* ghost = new ApprovalDeparture(old->grab(), toBottom, this);
    ghost->setGeometry(old->geometry());
    ghost->show();
    ghost->raise();
    // The card shrinks to what it shows next while the old view leaves.
    auto* animation = new QVariantAnimation(ghost);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, ghost, [this, ghost, heightBefore](const QVariant& value) {
        const qreal progress = value.toReal();
        ghost->setProgress(progress);
        // Asked for again at every step, because the new view is added only after this function
        // has returned. From 160 down to 20, half way gives 160 - 140 * 0.5 = 90. When the new
        // view is as tall or taller, the minimum is 0 and the card grows at once.
        const int next = sizeHint().height();
        setMinimumHeight(next < heightBefore ? int(heightBefore + (next - heightBefore) * progress) : 0);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, ghost] {
        // The last step leaves the final height as the minimum, which would keep the card from
        // shrinking later.
        setMinimumHeight(0);
        ghost->deleteLater();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BrowserApprovalCard::animateIn(QWidget* shown, bool fromBottom)
{
    // The effect belongs to the shown widget once it is set, and the animation is its child, so
    // both go with it if it is replaced half way.
    auto* effect = new ApprovalArrival(fromBottom, shown);
    shown->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(shown);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, shown,
            [effect](const QVariant& value) { effect->setProgress(value.toReal()); });
    // Setting null deletes the effect that the step above holds as a plain pointer; this is done
    // only when no further step will come. It also lets later paints go straight to the screen
    // instead of through a picture.
    connect(animation, &QVariantAnimation::finished, shown, [shown] { shown->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace mirovanti
