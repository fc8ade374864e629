/*
 * Runs a dialog with two pages, a list and an editor, of which one is visible at a time. edit()
 * fills the editor and m_editing, typing updates that draft, and save() gives it to the library
 * together with m_original. The answer arrives later in finishSave(), which returns to the list or
 * keeps the editor open with a message. m_editing holds a value just while the editor page is up.
 * A library change rebuilds the rows, while a settings change only resets the existing switches.
 */
#include "app/Views/BrowserSkills/BrowserSkillsPanel.h"

#include "app/Style/AppPalette.h"
#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserSkills/SkillFieldWell.h"
#include "app/Web/BrowserSkillSettings.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFutures.h"

#include <QFuture>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

// Has the shape of a colour function, so ComposerText can be given it in the same way as primary.
QColor skillsPanelDim(const QWidget* widget)
{
    return withOpacity(secondary(widget), 0.65);
}

} // namespace

BrowserSkillsPanel::BrowserSkillsPanel(AgentLibrary& library, BrowserSkillSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_library(library)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Skills"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // 460 wide; as tall as the list or the editor needs.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // The pages are fixed at 460 - 40 = 420, and the two 20 pixel margins bring the dialog back to
    // 460.
    constexpr int skillsPanelContent = 460 - 2 * 20;

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new ComposerSymbol(QStringLiteral("wand.and.stars"), 14, primary, this));
    header->addWidget(new ComposerText(QStringLiteral("Skills"), systemFont(14, QFont::DemiBold), primary, this));
    header->addStretch(1);
    auto* done = new ActionButton(QStringLiteral("Done"), ActionButton::Size::regular, this);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);

    // The list.
    m_list = new QWidget(this);
    m_list->setFixedWidth(skillsPanelContent);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    m_search = new QLineEdit(m_list);
    m_search->setPlaceholderText(QStringLiteral("Search skills"));
    m_search->setAccessibleName(QStringLiteral("Search skills"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &BrowserSkillsPanel::rebuildList);
    list->addWidget(skillFieldWell(m_search, m_list));
    m_scroll = new QScrollArea(m_list);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(180);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    m_scroll->setWidget(rows);
    rows->setAutoFillBackground(false); // the scroll area had set it: the surface shows through
    list->addWidget(m_scroll);
    auto* addSkill = new ActionButton(QStringLiteral("New skill"), ActionButton::Size::regular, m_list);
    addSkill->setSymbol(QStringLiteral("plus"));
    // No original marks the draft as a new skill when it reaches the library's save().
    connect(addSkill, &QAbstractButton::clicked, this, [this] { edit(std::nullopt, newSkill()); });
    list->addWidget(addSkill, 0, Qt::AlignLeft);
    column->addWidget(m_list);

    // The editor.
    m_editor = new QWidget(this);
    m_editor->setFixedWidth(skillsPanelContent);
    auto* editor = new QVBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(12);
    m_name = new QLineEdit(m_editor);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setAccessibleName(QStringLiteral("Name"));
    // textEdited fires for typing but not for setText(), so loading a skill in edit() does not
    // write back into the draft. The name also decides whether Save is enabled, hence the refresh.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_editing)
            m_editing->name = text;
        refreshEditor();
    });
    editor->addWidget(skillFieldWell(m_name, m_editor));
    m_description = new QLineEdit(m_editor);
    m_description->setPlaceholderText(QStringLiteral("Description"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    connect(m_description, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_editing)
            m_editing->description = text;
    });
    editor->addWidget(skillFieldWell(m_description, m_editor));
    m_instructions = new QPlainTextEdit(m_editor);
    m_instructions->setAccessibleName(QStringLiteral("Instructions"));
    m_instructions->setPlaceholderText(QStringLiteral("Instructions"));
    m_instructions->setMinimumHeight(180);
    // Tab moves on to the next control instead of typing a tab into the instructions.
    m_instructions->setTabChangesFocus(true);
    // This signal also fires when the text is set from code, which is why edit() blocks it while
    // loading.
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        if (m_editing)
            m_editing->instructions = m_instructions->toPlainText();
    });
    editor->addWidget(skillFieldWell(m_instructions, m_editor));
    m_failure = new ComposerText(failureText, systemFont(12),
                                 [](const QWidget* w) { return systemColor(TintColor::orange, w->palette()); }, m_editor);
    m_failure->setWrapping(true);
    editor->addWidget(m_failure);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new ActionButton(QStringLiteral("Cancel"), ActionButton::Size::regular, m_editor);
    connect(cancel, &QAbstractButton::clicked, this, &BrowserSkillsPanel::showList);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_save = new ActionButton(QStringLiteral("Save"), ActionButton::Size::regular, m_editor);
    m_save->setAccent();
    connect(m_save, &QAbstractButton::clicked, this, &BrowserSkillsPanel::save);
    buttons->addWidget(m_save);
    editor->addLayout(buttons);
    column->addWidget(m_editor);

    // This may run while the editor is open. It only replaces rows of the hidden list and leaves
    // the draft alone.
    connect(&library, &AgentLibrary::agentsChanged, this, &BrowserSkillsPanel::rebuildList);
    connect(&settings, &BrowserSkillSettings::disabledChanged, this, &BrowserSkillsPanel::refreshSwitches);
    // Needs every member widget in place, since it switches the pages and then fills the list.
    showList();
}

// Returns at once without waiting for the dialog to close. The panel deletes itself on closing, so
// a caller that keeps the pointer needs a guarded one such as QPointer. Without a parent the
// dialog belongs to no window.
BrowserSkillsPanel* BrowserSkillsPanel::present(AgentLibrary& library, BrowserSkillSettings& settings, QWidget* parent)
{
    auto* panel = new BrowserSkillsPanel(library, settings, parent ? parent->window() : nullptr);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Modality has to be set before show(); it has no effect on a window that is already visible.
    panel->setWindowModality(Qt::WindowModal);
    panel->show();
    return panel;
}

// Sets no name, so Save stays disabled until one is typed.
AgentDefinition BrowserSkillsPanel::newSkill()
{
    AgentDefinition skill;
    skill.role = ThreadRole {HarnessProvider::claude, QStringLiteral("opus"), QString()};
    skill.kind = ThreadKind::build;
    skill.scope = AgentDefinition::Scope::project;
    skill.icon = QStringLiteral("sparkles");
    skill.tint = TintColor::blue;
    return skill;
}

bool BrowserSkillsPanel::matches(const AgentDefinition& skill, const QString& search)
{
    if (search.isEmpty())
        return true;
    const QLocale locale;
    // For the name "Code Review" and the description "Checks a diff", the text searched is "code
    // review checks a diff". "REVIEW CHECKS" is found across the join, but "diff " is not, because
    // the search is not trimmed.
    return locale.toLower(skill.name + QLatin1Char(' ') + skill.description).contains(locale.toLower(search));
}

void BrowserSkillsPanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show asked for by the program reloads, not one that comes from the window system.
    if (!event->spontaneous())
        m_library.reload();
}

void BrowserSkillsPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

void BrowserSkillsPanel::rebuildList()
{
    // These are raw pointers to switches inside the rows removed below, so they must go first or
    // refreshSwitches() could reach a deleted one.
    m_switches.clear();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // The stretch at the end of the layout is an item without a widget, so it is only deleted.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater(); // a switch of the row may be the sender
        }
        delete item;
    }
    m_shown.clear();
    QWidget* rows = m_scroll->widget();
    // Disabled skills are listed too, since this is where they are switched on again.
    for (const AgentDefinition& skill : m_library.agents()) {
        if (!matches(skill, m_search->text()))
            continue;
        m_shown.push_back(skill);
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 4, 0);
        line->setSpacing(10);
        auto* label = new QVBoxLayout;
        label->setSpacing(4);
        auto* name = new ComposerText(skill.name, systemFont(13), primary, row);
        label->addWidget(name);
        if (!skill.description.isEmpty()) {
            auto* description = new ComposerText(skill.description, systemFont(11), skillsPanelDim, row);
            description->setWrapping(true);
            label->addWidget(description);
        }
        line->addLayout(label, 1);
        auto* toggle = new SwitchButton(skill.name, row);
        toggle->setChecked(m_settings.isEnabled(skill.slug));
        // clicked does not fire for setChecked(), so setting the state from code never writes to
        // the settings. The slug is copied because the row can outlast the library's current list.
        connect(toggle, &QAbstractButton::clicked, this,
                [this, slug = skill.slug](bool on) { m_settings.setEnabled(on, slug); });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        auto* editButton = new ActionButton(QStringLiteral("Edit"), ActionButton::Size::small, row);
        editButton->setAccessibleName(QStringLiteral("Edit ") + skill.name);
        // The same skill goes in twice: once as the untouched original and once as the draft to be
        // changed.
        connect(editButton, &QAbstractButton::clicked, this, [this, skill] { edit(skill, skill); });
        line->addWidget(editButton, 0, Qt::AlignVCenter);
        m_rows->addWidget(row);
        m_switches.emplace_back(skill.slug, toggle);
    }
    // Tests the library and not m_shown, so a search without a match leaves the list blank and
    // does not claim that there are no skills.
    if (m_library.agents().empty())
        m_rows->addWidget(new ComposerText(QStringLiteral("No skills yet"), systemFont(13), skillsPanelDim, rows));
    // Takes up the spare height, so a few rows stay together at the top.
    m_rows->addStretch(1);
}

// Updates the switches in place. A click on a switch leads here through the settings, and a
// rebuild would replace that very switch and lose its focus.
void BrowserSkillsPanel::refreshSwitches()
{
    for (const auto& [slug, toggle] : m_switches) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(m_settings.isEnabled(slug));
    }
}

void BrowserSkillsPanel::edit(std::optional<AgentDefinition> original, AgentDefinition draft)
{
    // The draft must be set before the fields are filled, because they are loaded from it and
    // refreshEditor() reads its name.
    m_original = std::move(original);
    m_editing = std::move(draft);
    m_saveFailed = false;
    m_name->setText(m_editing->name);
    m_description->setText(m_editing->description);
    {
        // Otherwise loading would copy the editor's text straight back into the draft. Blocked,
        // the instructions stay as they were given until someone edits them.
        const QSignalBlocker quiet(m_instructions);
        m_instructions->setPlainText(m_editing->instructions);
    }
    // Hiding one page before showing the other keeps both from being visible together; showList()
    // does the same.
    m_list->hide();
    m_editor->show();
    refreshEditor();
    m_name->setFocus();
}

// Serves Cancel as well as a finished save, so it drops the draft without asking.
void BrowserSkillsPanel::showList()
{
    m_editing.reset();
    m_original.reset();
    m_saveFailed = false;
    m_editor->hide();
    m_list->show();
    rebuildList();
}

void BrowserSkillsPanel::refreshEditor()
{
    m_failure->setVisible(m_saveFailed);
    // A name of only spaces, such as "  ", keeps Save off. One such as "--" passes here and is
    // left to the library to judge.
    m_save->setEnabled(m_editing && !text::trimmedSpacesAndTabs(m_editing->name).isEmpty());
}

void BrowserSkillsPanel::save()
{
    if (!m_editing || !m_save->isEnabled())
        return;
    // The library refuses a name without letters or digits, a slug not in
    // slug form and a file that is another skill's, writing nothing.
    // The answer comes on this thread, later: work that failed is a save not done.
    receivedBy(this, m_library.save(*m_editing, m_original))
        .then(this, [this](QFuture<AgentLibrary::SaveResult> done) {
            // Stays false when awaitHostResult() throws, so an exception and a refusal both end in
            // finishSave(false).
            bool saved = false;
            try {
                saved = awaitHostResult(done).saved;
            } catch (const std::exception&) {
            }
            finishSave(saved);
        });
}

void BrowserSkillsPanel::finishSave(bool saved)
{
    if (saved) {
        showList();
        return;
    }
    // The draft and the fields are left as they are, so Save can be pressed again. The message
    // stays up during further typing, since only edit() and showList() clear the flag.
    m_saveFailed = true;
    refreshEditor();
}

} // namespace mirovanti
