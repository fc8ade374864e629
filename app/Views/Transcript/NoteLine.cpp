/*
 * Shows a transcript note as a plain monospaced line, as a sign-in card, or as nothing. NoteLine
 * chooses one of these once, in its constructor, from the note's role and whether the context
 * offers a sign-in prompt, and then gives its child the full area. The card keeps its open or
 * closed details in a row state outside itself, and refresh() brings label and visibility in line
 * with it. Both widgets pass size requests from their children upwards, since opening the details
 * changes the height.
 */
#include "app/Views/Transcript/NoteLine.h"

#include "core/Engines/EngineSignInOutput.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QEvent>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>

namespace mirovanti {

namespace {

// Returns a function instead of a colour, so the colour is worked out from the palette it is
// called with, light or dark.
SelectableText::Color noteColor(bool isError)
{
    if (isError)
        return [](const QPalette& palette) { return systemColor(TintColor::red, palette); };
    return [](const QPalette& palette) { return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65); };
}

} // namespace

// The state is not owned, yet the Details handler writes to it on each click, so it must outlive
// the card. The sign-in button starts without a parent and gets one when its layout joins the
// card's.
EngineSignInNoteCard::EngineSignInNoteCard(const QString& text, EngineSignInPrompt prompt, TranscriptRowState* state,
                                           QWidget* parent)
    : QWidget(parent)
    , m_prompt(std::move(prompt))
    , m_state(state)
    , m_signIn(new TintCapsuleButton(TintColor::blue))
    , m_details(new PlainTextButton(QString(), {}, false, this))
    , m_detailsText(new SelectableText(details(text), monospacedFont(10.5),
                                       [](const QPalette& palette) { return withOpacity(labelColor(LabelLevel::secondary, palette), 0.65); }))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(7);
    heading->addWidget(new ComposerSymbol(QStringLiteral("person.crop.circle.badge.exclamationmark"), 13,
                                          [](const QWidget* w) { return systemColor(TintColor::orange, w->palette()); }));
    auto* title = new ComposerText(QStringLiteral("%1 is not signed in on %2").arg(m_prompt.cliName, m_prompt.hostName),
                                   systemFont(12, QFont::Medium), ComposerStyle::primary);
    heading->addWidget(title, 1);
    column->addLayout(heading);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_signIn->setText(QStringLiteral("Sign in to %1 on %2").arg(m_prompt.cliName, m_prompt.hostName));
    actions->addWidget(m_signIn);
    actions->addWidget(m_details);
    // The stretch takes the spare width and keeps both buttons at the left at their own size.
    actions->addStretch(1);
    column->addLayout(actions);
    column->addWidget(m_detailsText);
    auto* again = new ComposerText(QStringLiteral("Then send your message again."), systemFont(11),
                                   ComposerStyle::secondary);
    again->setWrapping(true);
    column->addWidget(again);

    connect(m_signIn, &QAbstractButton::clicked, this, [this] {
        // The action may be unset, and calling an empty std::function would throw.
        if (m_prompt.action)
            m_prompt.action();
    });
    connect(m_details, &QAbstractButton::clicked, this, [this] {
        // The choice is stored in the row state, so a card built later on the same state opens the
        // same way.
        m_state->showsDetails = !m_state->showsDetails;
        refresh();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Applies the stored state at once; until then the Details button has no label.
    refresh();
}

QString EngineSignInNoteCard::details(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("https?://\\S+"));
    // replace() edits in place, so it works on a copy of the const text.
    return QString(text).replace(address, QStringLiteral("[sign-in link]"));
}

void EngineSignInNoteCard::refresh()
{
    // The label names what the next click does, not the current state.
    m_details->setText(m_state->showsDetails ? QStringLiteral("Hide details") : QStringLiteral("Details"));
    m_details->updateGeometry();
    m_detailsText->setVisible(m_state->showsDetails);
    updateGeometry();
}

int EngineSignInNoteCard::heightForWidth(int width) const
{
    // The constructor installs a layout on the card, so the pointer is not null here.
    return layoutHeightForWidth(*layout(), width);
}

bool EngineSignInNoteCard::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Showing or hiding the details changes the height the card needs, so the request goes on to
    // the parent.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

void EngineSignInNoteCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRoundedCard(painter, QRectF(rect()), 9, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

NoteLine::NoteLine(const HarnessItem& item, const QString& key, const TranscriptContext& context, QWidget* parent)
    : QWidget(parent)
{
    using Role = EngineSignInOutput::NoteRole;
    const Role role = EngineSignInOutput::noteRole(item);
    // With a prompt, a card role gives the card and a role of none the plain line; any other role
    // leaves m_content null and the note empty. Without a prompt every note is a plain line, even
    // one with the card role. The card keeps the address of the row state, so that row must stay
    // in place while the card lives.
    if (context->signInPrompt && role == Role::card)
        m_content = new EngineSignInNoteCard(item.text(), *context->signInPrompt, &context->row(key), this);
    else if (!context->signInPrompt || role == Role::none)
        m_content = new SelectableText(item.text(), monospacedFont(10.5), noteColor(item.isError()), this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int NoteLine::heightForWidth(int width) const
{
    // An empty note takes no height.
    return m_content ? m_content->heightForWidth(width) : 0;
}

bool NoteLine::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // There is no layout here, so the child is fitted by hand. Passing null works because
        // resizeEvent() does not use its argument; keep it so, or change this call too.
        resizeEvent(nullptr);
        updateGeometry();
    }
    return QWidget::event(event);
}

void NoteLine::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace mirovanti
