/*
 * Builds the agent form and keeps its controls in step with m_agent, the editor's own copy of the
 * definition. Typing, the menus and the appearance popover all edit that copy through change(),
 * which refreshes the controls with showAgent() and then reports to onChange. Colors that depend
 * on the palette are set by recolor() and showAgent(), so both run at the end of construction and
 * again on a palette change.
 */
#include "app/Views/AgentLibrary/AgentEditor.h"

#include "app/Engines/AgentRoleMenu.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Models/AgentPresentation.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/AgentLibrary/AgentLibraryStyle.h"
#include "app/Views/AgentLibrary/AgentMenuFace.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Widgets/BareScrollArea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Serves both as the first minimum height of the instructions box and as the floor in resizeEvent.
constexpr int instructionsMinimum = 280;

// The hairline between two setting rows, inset as far as their text.
class AgentSettingDivider : public QWidget {
public:
    explicit AgentSettingDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The inset of 10 on each side matches the side margins of the setting rows; only the
        // upper half point of the widget is filled.
        painter.fillRect(QRectF(10, 0, width() - 20, 0.5), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    }
};

// The form's rule above the bar.
class AgentFormRule : public QWidget {
public:
    explicit AgentFormRule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Mid), 0.4));
    }
};

// A single-line input without a frame of its own, on the control box.
QWidget* agentBoxedInput(QWidget* input, QWidget* parent)
{
    // Adding the input to the row makes the box its parent. resizeEvent relies on this when it
    // sizes the instructions box through parentWidget().
    auto* box = new AgentControlBox(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(input);
    return box;
}

QLineEdit* agentLineEdit(const QString& text, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setFrame(false);
    edit->setPlaceholderText(placeholder);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the box behind show through the input.
    QPalette clear = edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(clear);
    return edit;
}

} // namespace

// m_agent is copied from m_inputs, not from the moved-from parameter, so m_inputs must stay
// declared first. Each widget that showAgent() and recolor() touch has to exist before the calls
// at the end.
AgentEditor::AgentEditor(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_agent(m_inputs.agent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* body = new QWidget;
    auto* fields = new QVBoxLayout(body);
    fields->setContentsMargins(12, 12, 12, 12);
    fields->setSpacing(12);
    // Field captions are demi-bold and setting labels are not. recolor() tells the two apart by
    // that weight alone, so a change of font here also changes the color.
    const auto field = [&](const QString& title, QWidget* input) {
        auto* group = new QVBoxLayout;
        group->setSpacing(5);
        auto* caption = new QLabel(title, body);
        caption->setFont(systemFont(10, QFont::DemiBold));
        m_captions << caption;
        group->addWidget(caption);
        group->addWidget(input);
        fields->addLayout(group);
    };
    m_name = agentLineEdit(m_agent.name, QStringLiteral("Reviewer"), body);
    field(QStringLiteral("Name"), agentBoxedInput(m_name, body));
    m_description = agentLineEdit(m_agent.description, QStringLiteral("Reads a diff and says what is wrong with it"), body);
    field(QStringLiteral("When to use it"), agentBoxedInput(m_description, body));
    m_instructions = new QPlainTextEdit(m_agent.instructions, body);
    m_instructions->setFrameShape(QFrame::NoFrame);
    m_instructions->setFont(monospacedFont(11));
    QPalette clearGround = m_instructions->palette();
    clearGround.setColor(QPalette::Base, Qt::transparent);
    m_instructions->setPalette(clearGround);
    // The text is painted on the viewport, a widget of its own, so its background has to be turned
    // off as well as the base color.
    m_instructions->viewport()->setAutoFillBackground(false);
    auto* instructionsBox = agentBoxedInput(m_instructions, body);
    instructionsBox->setMinimumHeight(instructionsMinimum);
    field(QStringLiteral("Instructions"), instructionsBox);

    auto* settings = new AgentControlBox(body);
    auto* rows = new QVBoxLayout(settings);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    const auto settingRow = [&](const QString& title, QWidget* control, bool divider) {
        if (divider)
            rows->addWidget(new AgentSettingDivider(settings));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 6, 10, 6);
        auto* label = new QLabel(title, settings);
        label->setFont(systemFont(11));
        m_captions << label;
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(control);
        rows->addLayout(row);
    };
    m_appearance = makeAgentAppearanceButton(settings);
    connect(m_appearance, &QAbstractButton::clicked, this, &AgentEditor::toggleAppearance);
    settingRow(QStringLiteral("Appearance"), m_appearance, false);
    m_scope = new AgentMenuFace(settings);
    connect(m_scope, &QAbstractButton::clicked, this, &AgentEditor::openScopeMenu);
    settingRow(QStringLiteral("Lives in"), m_scope, true);
    m_role = new AgentMenuFace(settings);
    connect(m_role, &QAbstractButton::clicked, this, &AgentEditor::openRoleMenu);
    settingRow(QStringLiteral("Runs on"), m_role, true);
    m_kind = new AgentMenuFace(settings);
    m_kind->setToolTip(QStringLiteral("Which of the app's briefings the thread starts from"));
    connect(m_kind, &QAbstractButton::clicked, this, &AgentEditor::openKindMenu);
    settingRow(QStringLiteral("Briefed as"), m_kind, true);
    fields->addWidget(settings);
    fields->addStretch(1);

    m_scroll = bareScrollArea(body, this);
    column->addWidget(m_scroll, 1);
    column->addWidget(new AgentFormRule(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    // Without onChat the button is never made and m_chat stays null, which is why later uses test
    // it first.
    if (m_inputs.onChat) {
        m_chat = new QPushButton(m_inputs.chatButtonTitle, this);
        m_chat->setFlat(true);
        m_chat->setCursor(Qt::PointingHandCursor);
        connect(m_chat, &QPushButton::clicked, this, [this] {
            if (m_inputs.onChat)
                m_inputs.onChat();
        });
        bar->addWidget(m_chat);
    }
    bar->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_inputs.onCancel)
            m_inputs.onCancel();
    });
    bar->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_inputs.onSave)
            m_inputs.onSave();
    });
    bar->addWidget(m_save);
    column->addLayout(bar);

    // textEdited fires for the user's typing but not for setText, so filling a field from code
    // does not count as a change.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { change([&](AgentDefinition& agent) { agent.name = text; }); });
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString& text) { change([&](AgentDefinition& agent) { agent.description = text; }); });
    // textChanged has no such distinction and also fires when the text is set from code. Comparing
    // with the copy keeps text that is already there from being reported as a change.
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_instructions->toPlainText();
        if (text != m_agent.instructions)
            change([&](AgentDefinition& agent) { agent.instructions = text; });
    });
    // Return in the form is "Save": pressed only while it is enabled.
    for (QWidget* input : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_description)})
        input->installEventFilter(this);
    // Called directly, not through change(), so opening the form does not trigger onChange.
    showAgent();
    recolor();
}

// The popover's callbacks capture this editor, so it is closed while the editor still exists. The
// pointer is null if the popover is already gone.
AgentEditor::~AgentEditor()
{
    if (m_appearancePopover)
        m_appearancePopover->close();
}

// Installed on the name and description fields only, so Return in the instructions still starts a
// new line. The key is swallowed even while Save is disabled, so it goes no further than the
// field.
bool AgentEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (m_save->isEnabled())
                m_save->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The order matters: the copy is edited first, then the controls follow it, and onChange comes
// last, so the callback sees an editor that already shows the new value. The edit runs before this
// returns, which lets callers capture their locals by reference.
void AgentEditor::change(const std::function<void(AgentDefinition&)>& edit)
{
    edit(m_agent);
    showAgent();
    if (m_inputs.onChange)
        m_inputs.onChange(m_agent);
}

// Brings the buttons and faces in line with m_agent. The text fields are left out on purpose of
// order: they are the source of their values, and setting them again while the user types would
// disturb the cursor.
void AgentEditor::showAgent()
{
    const bool savable = AgentPresentation::canSave(m_agent);
    m_save->setEnabled(savable);
    if (m_chat)
        m_chat->setEnabled(savable);
    followAgentAppearanceButton(m_appearance, m_agent);
    // Null unless an appearance grid exists; when one does, its marks move as soon as a choice is
    // made.
    if (m_grid)
        m_grid->follow(m_agent);
    // These members are held as plain buttons, but the constructor makes each an AgentMenuFace,
    // which the unchecked casts depend on.
    static_cast<AgentMenuFace*>(m_scope)->set(AgentPresentation::scopeLabel(m_agent.scope));
    static_cast<AgentMenuFace*>(m_role)->set(roleLabel(m_agent.role), roleDotColor(), m_agent.role.effort);
    static_cast<AgentMenuFace*>(m_kind)->set(label(m_agent.kind));
}

void AgentEditor::setChatButtonTitle(const QString& title)
{
    if (m_chat)
        m_chat->setText(title);
}

// The height follows the scroll area: 700 gives a box of 350, while 500 would give 250 and is
// raised to 280.
void AgentEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Half the scrolling area, or the minimum, whichever is larger.
    m_instructions->parentWidget()->setFixedHeight(std::max(instructionsMinimum, m_scroll->height() / 2));
}

void AgentEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // showAgent() is needed besides recolor() because the role dot and the grid's tint are colors
    // already resolved from the old palette.
    if (event->type() == QEvent::PaletteChange) {
        recolor();
        showAgent();
    }
}

void AgentEditor::recolor()
{
    // Both start from the editor's current palette, so the labels differ from it in the text color
    // alone.
    QPalette faint = palette();
    faint.setColor(QPalette::WindowText, withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, labelColor(LabelLevel::secondary, palette()));
    // QFont::bold() is true for any weight above Medium, so it covers the demi-bold captions.
    for (QLabel* caption : std::as_const(m_captions))
        caption->setPalette(caption->font().bold() ? faint : secondary);
    if (m_chat) {
        QPalette chat = m_chat->palette();
        chat.setColor(QPalette::ButtonText, labelColor(LabelLevel::secondary, palette()));
        m_chat->setPalette(chat);
        // The symbol's color is fixed in the pixmap, so the icon is made again for each palette.
        m_chat->setIcon(QIcon(symbolPixmap(QStringLiteral("sparkles"), labelColor(LabelLevel::secondary, palette()), 12,
                                           devicePixelRatioF())));
    }
}

} // namespace mirovanti
