/*
 * Shows a team's members as clickable rows and starts a hand-off to the one clicked. Each time the
 * widget is shown it asks the account for members; the answer passes through a filter that drops
 * the signed-in person and viewers, and the old rows are replaced. A click goes to the sender,
 * which either accepts, so the caller's callback runs, or throws, and the message appears under
 * the list.
 */
#include "app/Views/Handoff/HandoffRecipientPicker.h"

#include "app/Handoff/HandoffSender.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/HoverButton.h"
#include "app/Widgets/Spinner.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int handoffPickerWidth = 260;
constexpr int handoffPickerPadding = 12;

QLabel* pickerLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void setPickerTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QColor pickerFaint(const QPalette& palette)
{
    return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65);
}

// A teammate: the name (else e-mail, else id), and the e-mail under a name.
class HandoffMemberRow : public HoverButton {
public:
    HandoffMemberRow(const BrisentaMember& member, QWidget* parent)
        : HoverButton(parent)
    {
        // The accessible name doubles as the visible first line below, so the fallback order is
        // decided once.
        setAccessibleName(member.name.value_or(member.email.value_or(member.userID)));
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(6, 4, 6, 4);
        lines->setSpacing(1);
        auto* name = pickerLabel(accessibleName(), systemFont(11, QFont::Medium), this);
        // The labels let the mouse through, so hovering or pressing on the text counts for the row
        // beneath.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines->addWidget(name);
        // With no name the e-mail is already the first line, so a second line would repeat it.
        if (member.name && member.email) {
            email = pickerLabel(*member.email, systemFont(10), this);
            email->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(email);
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        recolor();
    }

    // The faint colour is worked out from the palette and stored as a fixed value, so it must be
    // set again whenever the palette changes.
    void recolor()
    {
        if (email)
            setPickerTextColor(email, pickerFaint(palette()));
    }

    QLabel* email = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!isHovering() && !isDown())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.12 : 0.07));
    }
    void changeEvent(QEvent* event) override
    {
        HoverButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            recolor();
    }
};

} // namespace

// The excluded id is tested before the role, so an excluded person who is a viewer does not raise
// the viewers note. With an owner A, a viewer B and an excluded editor C, the result is A alone
// with hidViewers true. Any role other than viewer passes, even one unknown here.
HandoffRecipientPicker::Recipients HandoffRecipientPicker::recipients(const QList<BrisentaMember>& members,
                                                                      const std::optional<QString>& excluding)
{
    Recipients found;
    for (const BrisentaMember& member : members) {
        if (excluding && member.userID == *excluding)
            continue;
        if (member.role == QLatin1String("viewer"))
            found.hidViewers = true;
        else
            found.eligible << member;
    }
    return found;
}

HandoffRecipientPicker::HandoffRecipientPicker(HarnessSession& session, Project project, QString teamID,
                                               std::function<void()> onDone, Services services, QWidget* parent)
    : QWidget(parent)
    , m_session(&session)
    , m_project(std::move(project))
    , m_teamID(std::move(teamID))
    , m_onDone(std::move(onDone))
    , m_account(services.account ? *services.account : BrisentaCloud::shared())
    , m_sender(services.sender ? *services.sender : HandoffSender::shared())
{
    // The account and sender are kept as references, so injected ones must outlive the picker.
    setFixedWidth(handoffPickerWidth);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(handoffPickerPadding, handoffPickerPadding, handoffPickerPadding, handoffPickerPadding);
    m_column->setSpacing(8);
    m_column->addWidget(pickerLabel(QStringLiteral("Hand off to teammate"), systemFont(11.5, QFont::DemiBold), this));
    m_loading = new Spinner(14, this);
    m_column->addWidget(m_loading, 0, Qt::AlignLeft);
    m_empty = pickerLabel(QStringLiteral("No teammates can receive a hand-off yet"), systemFont(11), this);
    m_empty->setWordWrap(true);
    m_column->addWidget(m_empty);
    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    m_column->addWidget(m_list);
    m_viewers = pickerLabel(QStringLiteral("viewers cannot receive hand-offs"), systemFont(10), this);
    m_column->addWidget(m_viewers);
    m_failure = pickerLabel({}, systemFont(10.5), this);
    m_failure->setWordWrap(true);
    m_column->addWidget(m_failure);
    // Until the first answer only the heading and the spinner show.
    m_empty->hide();
    m_list->hide();
    m_viewers->hide();
    m_failure->hide();
    recolor();
}

void HandoffRecipientPicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing twice makes loads 1 and 2; if the answer to 1 arrives after that, m_load is 2 and it
    // is dropped. The QPointer covers a picker destroyed while waiting.
    const int load = ++m_load;
    m_account.members(m_teamID, [self = QPointer(this), load](const QList<BrisentaMember>& members) {
        if (self && self->m_load == load)
            self->loaded(members);
    });
}

void HandoffRecipientPicker::loaded(const QList<BrisentaMember>& members)
{
    const std::optional<BrisentaAccount>& me = m_account.account();
    // With no account there is no id to exclude.
    const Recipients shown = recipients(members, me ? std::optional(me->id) : std::nullopt);
    // Deleting a row also takes it out of the layout; the list must then be cleared, as rows()
    // hands its pointers out.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const BrisentaMember& member : shown.eligible) {
        auto* row = new HandoffMemberRow(member, m_list);
        // The member is captured by value because the filtered list ends with this call.
        connect(row, &QAbstractButton::clicked, this, [this, member] { choose(member); });
        m_list->layout()->addWidget(row);
        m_rows << row;
    }
    m_loading->hide();
    m_empty->setVisible(shown.eligible.isEmpty());
    m_list->setVisible(!shown.eligible.isEmpty());
    m_viewers->setVisible(shown.hidViewers);
    adjustSize();
}

// The session is held weakly, so a click after it is gone does nothing. A refusal arrives as an
// exception: its message is shown, the rows stay clickable and m_onDone is not run.
void HandoffRecipientPicker::choose(const BrisentaMember& member)
{
    if (!m_session)
        return;
    try {
        m_sender.start(*m_session, member.userID, m_project);
    } catch (const std::exception& refusal) {
        m_failure->setText(QString::fromUtf8(refusal.what()));
        m_failure->show();
        adjustSize();
        return;
    }
    if (m_onDone)
        m_onDone();
}

void HandoffRecipientPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

void HandoffRecipientPicker::recolor()
{
    setPickerTextColor(m_empty, labelColor(LabelLevel::secondary, palette()));
    setPickerTextColor(m_viewers, pickerFaint(palette()));
    setPickerTextColor(m_failure, systemColor(TintColor::red, palette()));
}

} // namespace mirovanti
