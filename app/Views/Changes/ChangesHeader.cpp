/*
 * Draws the panel's top block from one data snapshot: a row with the pull request's number, link
 * and state plus at most one action button, then a row naming the branch and its base. The header
 * is built once in its constructor and has no update method, so new data means building a new
 * header. Clicks leave through the two callbacks given at construction, which are called without a
 * test for an empty function.
 */
#include "app/Views/Changes/ChangesHeader.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Changes/ChangesParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

// ---- ChangesActionButton -------------------------------------------------------

ChangesActionButton::ChangesActionButton(const QString& title, QWidget* parent)
    : PlainButton(parent)
{
    setText(title);
    setFont(systemFont(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The indicator's existence is the busy state, so a repeated call with the same value returns
// early and cannot stack a second indicator. The resize handler is called directly to place a new
// indicator, because the button's size may not change at once.
void ChangesActionButton::setBusy(bool busy)
{
    if (busy == isBusy())
        return;
    if (busy) {
        m_busy = changesProgress(10, this);
        m_busy->show();
    } else {
        delete m_busy;
        m_busy = nullptr;
    }
    updateGeometry();
    resizeEvent(nullptr);
}

QSize ChangesActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // With a 40 px title the width is 40 + 24 = 64, or 80 when busy. paintEvent starts the title
    // at 12, or 28 when busy, and stops 12 before the right edge, so 80 - 28 - 12 leaves the same
    // 40; change both places together.
    return {metrics.horizontalAdvance(text()) + 24 + (m_busy ? 16 : 0), 24};
}

void ChangesActionButton::resizeEvent(QResizeEvent*)
{
    if (m_busy)
        m_busy->move(11, (height() - m_busy->height()) / 2);
}

void ChangesActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before both the fill and the title, so a faded button dims as a whole. Fading is
    // independent of being disabled, which here only drops the hover fill.
    painter.setOpacity(m_faded ? 0.5 : 1.0);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    QColor fill = Brand::accent;
    if (isEnabled() && underMouse())
        fill = Brand::accentHover;
    painter.fillPath(capsule, fill);
    painter.setPen(Brand::onAccent);
    painter.drawText(QRectF(rect()).adjusted(12 + (m_busy ? 16 : 0), 0, -12, 0), Qt::AlignCenter, text());
}

// ---- ChangesHeader --------------------------------------------------------------

QColor ChangesHeader::stateColor(PRState state, const QWidget& widget)
{
    switch (state) {
    case PRState::none:
    case PRState::draft:
    case PRState::closed: return changesSecondary(widget, 0.65);
    case PRState::merged: return changesTint(widget, TintColor::purple);
    case PRState::conflicts:
    case PRState::checksFailing: return changesTint(widget, TintColor::red);
    case PRState::checksPending: return changesTint(widget, TintColor::orange);
    case PRState::changesRequested:
    case PRState::reviewRequired: return changesTint(widget, TintColor::blue);
    case PRState::ready: return Brand::accent;
    }
    // Reached only when the value matches none of the enumerators above.
    return changesSecondary(widget);
}

// A branch named main is refused against a base of main and also of origin/main, since it would be
// merged into itself; feature against origin/main is accepted. HEAD is refused because Git gives
// that word in place of a branch name when the checkout is detached. The presence tests come
// first, so no empty optional is read.
bool ChangesHeader::offersCreate(const ChangesPanelData& data)
{
    return !data.pr && data.branch && data.baseRef && *data.branch != *data.baseRef
        && QStringLiteral("origin/") + *data.branch != *data.baseRef && *data.branch != QLatin1String("HEAD");
}

ChangesHeader::ChangesHeader(
    const ChangesPanelData& data, std::function<void()> merge, std::function<void()> create, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("changesHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    if (!data.pr) {
        auto* none = new ChangesLine(QStringLiteral("No pull request"), systemFont(12.5), Qt::ElideRight, this);
        none->setObjectName(QStringLiteral("changesNoPullRequest"));
        none->setSecondary(1);
        first->addWidget(none);
    } else {
        const QString number = QString::number(data.pr->number);
        auto* chip = new ChangesCapsule(QStringLiteral("#") + number, [](const QWidget& w) { return changesPrimary(w); }, monospacedFont(11.5, QFont::Medium), 0.035, this);
        chip->setObjectName(QStringLiteral("changesNumber"));
        first->addWidget(chip);
        auto* link = new ChangesExternalLink(data.pr->url, QStringLiteral("Open pull request #") + number, this);
        link->setObjectName(QStringLiteral("changesPullRequestLink"));
        first->addWidget(link);
        auto* capsule = new ChangesCapsule(PRStates::label(data.state), [state = data.state](const QWidget& w) { return stateColor(state, w); }, systemFont(11, QFont::Medium), 0.12, this);
        capsule->setObjectName(QStringLiteral("changesState"));
        first->addWidget(capsule, 0);
    }
    first->addStretch(1);
    // Both states show the button, but only ready enables it; reviewRequired shows it faded, with
    // a tooltip giving the reason. Other pull request states get no button, since offersCreate is
    // false whenever a pull request exists.
    if (data.pr && (data.state == PRState::ready || data.state == PRState::reviewRequired)) {
        auto* button = new ChangesActionButton(QStringLiteral("Merge"), this);
        button->setObjectName(QStringLiteral("changesMergeButton"));
        button->setBusy(data.isMerging);
        button->setEnabled(data.state == PRState::ready && !data.isMerging);
        button->setFaded(data.state == PRState::reviewRequired);
        button->setToolTip(data.state == PRState::ready
                ? QStringLiteral("Choose a merge method and confirm")
                : QStringLiteral("Waiting for required reviews or branch protection requirements"));
        connect(button, &QAbstractButton::clicked, this, [merge] { merge(); });
        first->addWidget(button);
    } else if (offersCreate(data)) {
        auto* button = new ChangesActionButton(QStringLiteral("Create PR"), this);
        button->setObjectName(QStringLiteral("changesCreateButton"));
        button->setBusy(data.isCreatingPR);
        button->setEnabled(!data.isCreatingPR);
        connect(button, &QAbstractButton::clicked, this, [create] { create(); });
        first->addWidget(button);
    }
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(5);
    auto* branchSymbol = new SymbolView(QStringLiteral("arrow.triangle.branch"), 11, this);
    second->addWidget(branchSymbol);
    const QString dash = QStringLiteral("—");
    auto* line = new ChangesLine(data.branch.value_or(dash) + QStringLiteral(" → ") + data.baseRef.value_or(dash),
        monospacedFont(11), Qt::ElideMiddle, this);
    line->setObjectName(QStringLiteral("changesBranchLine"));
    line->setSecondary(0.65);
    second->addWidget(line, 1);
    column->addLayout(second);
}

} // namespace mirovanti
