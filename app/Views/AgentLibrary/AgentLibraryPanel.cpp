/*
 * Draws the agent panel from its model and turns clicks and typing into calls on that model.
 * Changes come back as signals, which requestRefresh() folds into one refresh(); that sets the
 * header, then the body, then the popovers and alerts. Widgets are kept while they still match the
 * model and replaced when the content kind, the builder's key or the edit generation differs. The
 * form has a single pointer, m_editor, shared by the inline place and the popover, with
 * m_editorInline telling which one holds it.
 */
#include "app/Views/AgentLibrary/AgentLibraryPanel.h"

#include "app/PanelChat/AgentChat.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/AgentLibrary/AgentEditor.h"
#include "app/Views/AgentLibrary/AgentHistory.h"
#include "app/Views/AgentLibrary/AgentLibraryStyle.h"
#include "app/Views/AgentLibrary/AgentList.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Views/ThreadPanels/HarnessThreadChat.h"
#include "app/Views/ThreadPanels/StatusRing.h"
#include "app/Widgets/PanelSurface.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Agent/BuildJob.h"
#include "app/Widgets/Alerts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Used for both the surface and the outline in paintEvent(), so the two corners stay in line.
constexpr qreal libraryPanelRadius = 12;

// One entry of the new-agent menu: symbol and title on a soft ground that deepens under the pointer.
class AgentActionRow : public QAbstractButton {
public:
    AgentActionRow(QString title, QString symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
    {
        setText(title);
        setAccessibleName(title);
        setFont(systemFont(12));
        setCursor(Qt::PointingHandCursor);
        // Measured from font(), so it must follow setFont(); the 16 extra pixels leave 8 above and
        // 8 below the text.
        setFixedHeight(QFontMetrics(font()).height() + 16);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        m_hovering = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        m_hovering = false;
        update();
        QAbstractButton::leaveEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = labelColor(LabelLevel::primary, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, m_hovering ? 0.07 : 0.035));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        const qreal glyph = 12;
        // The 12-pixel glyph is centred in a 16-pixel slot that starts at x = 7, which puts it at
        // x = 9. The text starts at 7 + 16 + 8 = 31 and its width of width() - 38 leaves 7 pixels
        // free on the right: in a row 213 wide it runs from 31 to 206.
        painter.drawPixmap(QPointF(7 + (16 - glyph) / 2, (height() - glyph) / 2),
                           symbolPixmap(m_symbol, labelColor(LabelLevel::secondary, palette()), glyph,
                                        devicePixelRatioF()));
        painter.setPen(primary);
        painter.setFont(font());
        painter.drawText(QRectF(7 + 16 + 8, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    bool m_hovering = false;
};

// A fine rule across the panel.
class AgentPanelRule : public QWidget {
public:
    explicit AgentPanelRule(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is read from the palette at each paint, so the rule follows a theme change
        // without any help from recolor().
        QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Mid), 0.45));
    }
};

SymbolButton* agentHeaderButton(const QString& symbol, const QString& help, QWidget* parent, int size = 10)
{
    auto* button = new SymbolButton(symbol, help, 20, size, parent);
    button->setToolTip(help);
    return button;
}

// Works on a copy of the widget's palette, so the roles other than WindowText and Text keep their
// colours.
void setLabelColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

} // namespace

// The model is built from m_inputs and not from the parameter, which has already been moved from
// by then. This relies on m_inputs being declared before m_model in the class, since members are
// initialised in declaration order.
AgentLibraryPanel::AgentLibraryPanel(Inputs inputs, ProjectStore& store, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_store(store)
    , m_model(m_inputs.project, m_inputs.parent, m_inputs.host)
{
    setAccessibleName(QStringLiteral("Agents"));
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The surface and the content share one grid cell. The content is created later and so is
    // stacked above the surface.
    stack->addWidget(new PanelSurface(libraryPanelRadius, this), 0, 0);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    // The one-pixel margin keeps header and body off the outline that paintEvent() draws along the
    // edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    stack->addWidget(content, 0, 0);
    setLayout(stack);
    m_body = new QWidget(content);
    column->addWidget(makeHeader());
    column->addWidget(new AgentPanelRule(content));
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    column->addWidget(m_body, 1);

    // All three sources go through requestRefresh(), so a single action that changes the model,
    // the library and the registry together costs one rebuild. The direct refresh() below fills
    // the panel before it is first shown.
    connect(&m_model, &AgentLibraryPanelModel::changed, this, &AgentLibraryPanel::requestRefresh);
    connect(&m_model.library(), &AgentLibrary::agentsChanged, this, &AgentLibraryPanel::requestRefresh);
    connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this, &AgentLibraryPanel::requestRefresh);
    refresh();
}

// The destructor body runs before the members are destroyed, so a popover that reports its closing
// can still reach m_model through its callback. The QPointers are null for popovers that are
// already gone.
AgentLibraryPanel::~AgentLibraryPanel()
{
    for (ComposerPopover* popover : {m_newMenu.data(), m_editorPopover.data(), m_historyPopover.data()})
        if (popover)
            popover->close();
}

// Creates the widgets of both header forms, list and detail, in the same row. Nothing is chosen
// here; refresh() decides which of them are visible.
QWidget* AgentLibraryPanel::makeHeader()
{
    const QColor tint = systemColor(m_inputs.project.tint, palette());
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(10, 7, 10, 7);
    headerColumn->setSpacing(8);
    auto* rowHolder = new QWidget(header);
    auto* row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    // The list's title: symbol, "Agents", the count of every definition.
    m_listTitle = new QWidget(rowHolder);
    auto* titleRow = new QHBoxLayout(m_listTitle);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    auto* symbol = new SymbolView(QStringLiteral("person.crop.rectangle.stack"), 10, m_listTitle);
    titleRow->addWidget(symbol);
    auto* agents = new QLabel(QStringLiteral("Agents"), m_listTitle);
    agents->setFont(systemFont(11.5, QFont::DemiBold));
    titleRow->addWidget(agents);
    m_count = new QLabel(m_listTitle);
    m_count->setFont(monospacedFont(10));
    titleRow->addWidget(m_count);
    row->addWidget(m_listTitle);

    // The detail's title: back, the opened thread's ring, what is shown.
    m_back = agentHeaderButton(QStringLiteral("chevron.left"), QStringLiteral("Back to the agents"), rowHolder, 11);
    static_cast<SymbolButton*>(m_back)->setTint(tint);
    connect(m_back, &QAbstractButton::clicked, &m_model, &AgentLibraryPanelModel::back);
    row->addWidget(m_back);
    m_ring = new StatusRing(tint, true, rowHolder);
    row->addWidget(m_ring);
    m_title = new ElidedLabel(Qt::ElideRight, rowHolder);
    m_title->setFont(systemFont(11.5, QFont::DemiBold));
    // With a stretch of 100 against 1 for the spacer below, a visible title gets nearly all the
    // spare width. When it is hidden, the spacer alone pushes the buttons to the right edge.
    row->addWidget(m_title, 100);
    row->addStretch(1);

    m_historyButton = agentHeaderButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Agent sessions"), rowHolder);
    // The click only flips the flag in the model. showPopovers() opens or closes the popover to
    // match on the refresh that follows.
    connect(m_historyButton, &QAbstractButton::clicked, this,
            [this] { m_model.setShowingHistory(!m_model.showingHistory()); });
    row->addWidget(m_historyButton);
    m_editButton = agentHeaderButton(QStringLiteral("gearshape"), QStringLiteral("Edit this agent"), rowHolder);
    connect(m_editButton, &QAbstractButton::clicked, &m_model, &AgentLibraryPanelModel::editRunning);
    row->addWidget(m_editButton);
    m_new = agentHeaderButton(QStringLiteral("plus"), QStringLiteral("New agent"), rowHolder);
    connect(m_new, &QAbstractButton::clicked, this, &AgentLibraryPanel::toggleNewMenu);
    row->addWidget(m_new);
    m_fold = agentHeaderButton(QStringLiteral("chevron.up"), QStringLiteral("Fold away"), rowHolder);
    connect(m_fold, &QAbstractButton::clicked, this, [this] {
        // The setter may be empty, and calling an empty std::function would throw.
        if (m_inputs.isExpanded.set)
            m_inputs.isExpanded.set(false);
    });
    row->addWidget(m_fold);
    headerColumn->addWidget(rowHolder);

    m_searchBar = new AgentControlBox(header);
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(7, 7, 7, 7);
    search->setSpacing(6);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 11, m_searchBar);
    search->addWidget(glass);
    m_search = new QLineEdit(m_searchBar);
    m_search->setFrame(false);
    m_search->setFont(systemFont(11));
    m_search->setPlaceholderText(QStringLiteral("Search agents"));
    QPalette clear = m_search->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(clear);
    // textEdited is sent for typing but not for setText(), so when refresh() writes the model's
    // search into the field it does not come back here as a new search.
    connect(m_search, &QLineEdit::textEdited, &m_model, &AgentLibraryPanelModel::setSearch);
    search->addWidget(m_search, 1);
    auto* clearButton = new SymbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"), 16, 11, m_searchBar);
    clearButton->setToolTip(QStringLiteral("Clear search"));
    // Clears the model and not the field; refresh() then sees that the two differ and empties the
    // field.
    connect(clearButton, &QAbstractButton::clicked, this, [this] { m_model.setSearch(QString()); });
    m_clearSearch = clearButton;
    search->addWidget(m_clearSearch);
    headerColumn->addWidget(m_searchBar);
    m_glass = glass;
    // Needs m_count, m_glass and m_clearSearch, so it runs after all three are set.
    recolor();
    return header;
}

// These colours are computed from the panel's palette and then stored in the children, so they
// would keep the old theme's values unless set again after a palette change.
void AgentLibraryPanel::recolor()
{
    const QColor faint = withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65);
    setLabelColor(m_count, faint);
    static_cast<SymbolView*>(m_glass)->setTint(faint);
    static_cast<SymbolButton*>(m_clearSearch)->setTint(faint);
}

void AgentLibraryPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // recolor() changes the palette of a child and not of the panel, so it does not lead back into
    // this handler.
    if (event->type() == QEvent::PaletteChange)
        recolor();
}

bool AgentLibraryPanel::isListHeader() const
{
    return m_model.isListHeader();
}

// std::exchange returns the old flag while setting it: the first call in a turn gets false and
// starts the timer, and further calls get true and return. Three signals in a row thus give one
// refresh. With this as the timer's context, a panel destroyed in the meantime is not called.
void AgentLibraryPanel::requestRefresh()
{
    if (std::exchange(m_refreshPending, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh(), so a change signalled during the refresh schedules another one
        // instead of being lost.
        m_refreshPending = false;
        refresh();
    });
}

// Derives visibility and text from the model's present state and not from what changed, so it can
// run at any time and any number of times.
void AgentLibraryPanel::refresh()
{
    const bool listHeader = m_model.isListHeader();
    m_listTitle->setVisible(listHeader);
    m_count->setText(QString::number(m_model.library().agents().size()));
    m_new->setVisible(listHeader);
    m_searchBar->setVisible(listHeader);
    // setText() moves the cursor to the end and drops the undo history, so it is called only when
    // the texts differ. While someone types in the middle of a word, field and model already agree
    // and the cursor stays put.
    if (m_search->text() != m_model.search())
        m_search->setText(m_model.search());
    m_clearSearch->setVisible(!m_model.search().isEmpty());
    m_back->setVisible(!listHeader);
    m_title->setVisible(!listHeader);
    HarnessSession* opened = m_model.opened();
    m_ring->setVisible(!listHeader && opened);
    if (opened)
        m_ring->setThread(*opened);
    if (!listHeader)
        m_title->setFullText(m_model.title());
    const bool agentButtons = m_model.running() && !m_model.building();
    m_historyButton->setVisible(agentButtons);
    m_editButton->setVisible(agentButtons);
    // The menu is anchored to m_new, which has just been hidden together with the list header.
    if (!listHeader && m_newMenu)
        m_newMenu->close();
    // The body goes first because it retires an inline form and clears m_editor. If showPopovers()
    // ran earlier, it could overwrite that pointer while the old form was still in the layout,
    // leaving nothing to remove it by.
    showContent();
    showPopovers();
    showAlerts();
}

// Works in three steps: retire the views that no longer fit the content, build or update the one
// that does, then show it. Each view's pointer is null while the view does not exist, and the
// build step relies on that.
void AgentLibraryPanel::showContent()
{
    using Content = AgentLibraryPanelModel::Content;
    const Content content = m_model.content();
    auto* column = static_cast<QVBoxLayout*>(m_body->layout());
    // Takes the pointer by reference and for any widget type, so the member itself is nulled and a
    // second call does nothing.
    const auto retire = [](auto*& widget) {
        if (!widget)
            return;
        // It may hold the button whose click brought this change.
        widget->hide();
        widget->deleteLater();
        widget = nullptr;
    };
    if (content != Content::builder)
        retire(m_builder);
    if (content != Content::thread)
        retire(m_chat);
    if (content != Content::list && m_listArea) {
        retire(m_listArea);
        // The briefing row and the list are children of m_listArea and are deleted with it, so
        // their pointers have to be dropped as well.
        m_briefing = nullptr;
        m_list = nullptr;
    }
    const bool inlineEditor = content == Content::editor;
    // The generation tells one edit from the next even when the content stays on the editor: a
    // form built at generation 3 is replaced once the model reports 4. A form in the popover is
    // left to showPopovers().
    if (m_editor && m_editorInline && (!inlineEditor || m_editorGeneration != m_model.editGeneration())) {
        AgentEditor* old = m_editor;
        retire(old);
        // The QPointer would clear itself only when the form is really destroyed, which
        // deleteLater() puts off. Without this line the switch below would still find the old form
        // and not build a new one.
        m_editor = nullptr;
    }

    switch (content) {
    case Content::builder: {
        AgentChat& chat = m_model.builderChat();
        // The same key means the same chat, so the view is kept across refreshes. Another key gets
        // a new view, since this one was built around the earlier chat.
        if (m_builder && m_builderKey == chat.context().key())
            break;
        retire(m_builder);
        m_builderKey = chat.context().key();
        m_builder = new AgentChatView(chat, m_inputs.project.tint, m_body);
        column->addWidget(m_builder, 1);
        break;
    }
    case Content::thread: {
        // The pointer is dereferenced below without a check, so the model must have an opened
        // session whenever content() is thread. An existing chat view is reused and only switched
        // to the other session.
        HarnessSession* opened = m_model.opened();
        if (!m_chat) {
            m_chat = new HarnessThreadChat(*opened, m_inputs.project, m_body);
            column->addWidget(m_chat, 1);
        } else if (m_chat->thread() != opened) {
            m_chat->setThread(*opened);
        }
        break;
    }
    case Content::editor:
        if (!m_editor) {
            m_editor = makeEditor();
            m_editorInline = true;
            m_editorGeneration = m_model.editGeneration();
            column->addWidget(m_editor, 1);
        } else {
            // Within one generation the form is not filled again, so a refresh set off by typing
            // leaves the fields alone. Only the chat button's title can change meanwhile.
            m_editor->setChatButtonTitle(m_model.chatButtonTitle());
        }
        break;
    case Content::list:
        if (!m_listArea) {
            m_listArea = new QWidget(m_body);
            auto* listColumn = new QVBoxLayout(m_listArea);
            listColumn->setContentsMargins(0, 0, 0, 0);
            listColumn->setSpacing(0);
            m_briefing = new TeamBriefingRow(systemColor(m_inputs.project.tint, palette()),
                                             [this] { m_model.openTeamBriefing(m_store); }, m_listArea);
            listColumn->addWidget(m_briefing);
            m_list = new AgentListView(m_model, systemColor(m_inputs.project.tint, palette()), m_listArea);
            listColumn->addWidget(m_list, 1);
            column->addWidget(m_listArea, 1);
        }
        m_briefing->set(m_model.hasTeamBriefing());
        m_list->refresh();
        break;
    }
    // A child created after its parent became visible stays hidden until it is shown. Retired
    // views are null by now, and a form in the popover is passed over because m_editorInline is
    // false.
    for (QWidget* shown : {m_builder, static_cast<QWidget*>(m_chat), m_listArea, static_cast<QWidget*>(m_editorInline ? m_editor.data() : nullptr)})
        if (shown)
            shown->show();
}

// Requires model().editing() to hold an agent, as it is dereferenced at once. The form starts from
// that agent and reports each edit back through setEditing(). It is created without a parent; the
// caller places it in the body's layout or in a popover.
AgentEditor* AgentLibraryPanel::makeEditor()
{
    AgentEditor::Inputs inputs;
    inputs.agent = *m_model.editing();
    inputs.projectID = m_inputs.project.id;
    inputs.onChange = [this](const AgentDefinition& agent) { m_model.setEditing(agent); };
    inputs.onSave = [this] { m_model.save(); };
    inputs.onCancel = [this] { m_model.cancel(); };
    // onChat stays empty when the model offers no chat button.
    if (m_model.hasChatButton())
        inputs.onChat = [this] { m_model.chat(); };
    inputs.chatButtonTitle = m_model.chatButtonTitle();
    return new AgentEditor(std::move(inputs));
}

void AgentLibraryPanel::showPopovers()
{
    // The form over an agent's chat.
    const bool editorOver = m_model.showingEditor() && m_model.running() && m_model.editing() && isVisible();
    if (m_editorPopover && (!editorOver || m_editorGeneration != m_model.editGeneration()))
        m_editorPopover->close();
    if (editorOver && !m_editorPopover) {
        AgentEditor* editor = makeEditor();
        editor->setFixedSize(380, 560);
        m_editor = editor;
        // Marks the form as the popover's, so showContent() neither retires it nor shows it in the
        // body.
        m_editorInline = false;
        m_editorGeneration = m_model.editGeneration();
        // The callback resets the flag in the model. As long as the flag stays set, the next
        // refresh would present the form again.
        m_editorPopover = new ComposerPopover(editor, m_editButton, [this] { m_model.setShowingEditor(false); });
        m_editorPopover->setAttribute(Qt::WA_NoMouseReplay);
        m_editorPopover->present();
    } else if (editorOver && m_editor) {
        m_editor->setChatButtonTitle(m_model.chatButtonTitle());
    }
    // The agent's threads.
    const bool historyOver = m_model.showingHistory() && m_model.running() && isVisible();
    if (m_historyPopover && !historyOver)
        m_historyPopover->close();
    if (historyOver && !m_historyPopover) {
        // The sessions are collected once, when the popover opens; from then on the history
        // refreshes itself.
        auto* history = new AgentHistory(m_inputs.project, m_model.agentSessions(),
                                         systemColor(m_inputs.project.tint, palette()),
                                         [this](const QUuid& id) { m_model.chooseThread(id); }, BuildJobs::shared());
        history->setFixedSize(320, 360);
        m_historyPopover = new ComposerPopover(history, m_historyButton, [this] { m_model.setShowingHistory(false); });
        // Without this, a press on the history button that dismisses the popover could be replayed
        // to the button: the closing sets the flag to false, the click flips it to true, and the
        // popover opens again.
        m_historyPopover->setAttribute(Qt::WA_NoMouseReplay);
        m_historyPopover->present();
    }
}

QMessageBox* AgentLibraryPanel::saveAlert() const
{
    return m_saveAlert;
}

QMessageBox* AgentLibraryPanel::deleteAlert() const
{
    return m_deleteAlert;
}

ComposerPopover* AgentLibraryPanel::newMenu() const
{
    return m_newMenu;
}

AgentEditor* AgentLibraryPanel::editor() const
{
    return m_editor;
}

ComposerPopover* AgentLibraryPanel::editorPopover() const
{
    return m_editorPopover;
}

AgentHistory* AgentLibraryPanel::history() const
{
    // The cast holds because showPopovers() is the one place that sets m_historyPopover, always
    // with an AgentHistory as content.
    return m_historyPopover ? static_cast<AgentHistory*>(m_historyPopover->content()) : nullptr;
}

// Refreshes can come often while an alert is up, so the QPointers serve as guards: a second alert
// is not made while the first exists. WA_DeleteOnClose destroys the box after closing, which makes
// the pointer null and allows the next one.
void AgentLibraryPanel::showAlerts()
{
    if (m_model.saveFailed() && !m_saveAlert) {
        m_saveAlert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Could not save this agent"),
                                      QStringLiteral("Could not save this agent"), QMessageBox::NoButton, this);
        m_saveAlert->setInformativeText(
            QStringLiteral("Your changes are still in the form. Check that the agents folder is writable and try again."));
        m_saveAlert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        m_saveAlert->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_saveAlert, &QMessageBox::finished, &m_model, &AgentLibraryPanelModel::dismissSaveFailure);
        Diagnostics::note(QStringLiteral("alert"), QStringLiteral("Could not save this agent"));
        // open() returns at once and does not run an event loop of its own, so the refresh
        // finishes and the answer arrives later through finished().
        m_saveAlert->open();
    }
    if (m_model.deleting() && !m_deleteAlert) {
        const AgentDefinition agent = *m_model.deleting();
        m_deleteAlert = new QMessageBox(this);
        m_deleteAlert->setIcon(QMessageBox::Warning);
        m_deleteAlert->setWindowTitle(QStringLiteral("Delete agent"));
        m_deleteAlert->setText(QStringLiteral("Delete ") + agent.name + QStringLiteral("?"));
        m_deleteAlert->setInformativeText(QStringLiteral("Removes ") + m_model.deletePath(agent) + QStringLiteral("."));
        // As the only button with the reject role, Keep is also what Escape triggers.
        m_deleteAlert->addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
        QPushButton* confirm = m_deleteAlert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        markDestructiveButtons(m_deleteAlert);
        m_deleteAlert->setAttribute(Qt::WA_DeleteOnClose);
        // Both outcomes are reported, so the model does not stay in its deleting state, which
        // would bring the question up again. The clicked button is compared because the result
        // code is not a reliable guide with custom buttons.
        connect(m_deleteAlert, &QMessageBox::finished, this, [this, confirm, alert = m_deleteAlert] {
            if (alert->clickedButton() == confirm)
                m_model.confirmDelete();
            else
                m_model.keep();
        });
        m_deleteAlert->open();
    }
}

void AgentLibraryPanel::toggleNewMenu()
{
    if (m_newMenu) {
        m_newMenu->close();
        return;
    }
    auto* menu = new QWidget;
    menu->setFixedWidth(225);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto* describe = new AgentActionRow(QStringLiteral("Describe it to an agent"), QStringLiteral("sparkles"), menu);
    auto* write = new AgentActionRow(QStringLiteral("Write it myself"), QStringLiteral("square.and.pencil"), menu);
    column->addWidget(describe);
    column->addWidget(write);
    connect(describe, &QAbstractButton::clicked, this, [this] {
        // The menu closes before the model changes, so it is already gone when the panel moves on
        // to the builder or the form.
        m_newMenu->close();
        m_model.describeNew();
    });
    connect(write, &QAbstractButton::clicked, this, [this] {
        m_newMenu->close();
        m_model.writeNew();
    });
    // The callback is empty because the model keeps no flag for this menu; m_newMenu alone tells
    // whether it is open.
    m_newMenu = new ComposerPopover(menu, m_new, {});
    // A click on the face while the menu shows only closes it.
    m_newMenu->setAttribute(Qt::WA_NoMouseReplay);
    m_newMenu->present();
}

QList<QAbstractButton*> AgentLibraryPanel::newMenuEntries() const
{
    if (!m_newMenu)
        return {};
    return m_newMenu->content()->findChildren<QAbstractButton*>();
}

void AgentLibraryPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.appear();
    Diagnostics::note(QStringLiteral("panel Agents"), QStringLiteral("shown"));
    // Needed even if nothing changed in the model, because popovers held back while the panel was
    // hidden can open only now.
    requestRefresh();
}

void AgentLibraryPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Diagnostics::note(QStringLiteral("panel Agents"), QStringLiteral("hidden"));
}

void AgentLibraryPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // A one-pixel line is centred on its path, so the path is moved in by half a pixel: at a width
    // of 300 it runs from 0.5 to 299.5 and the line fills the outermost pixels exactly instead of
    // being cut off.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), libraryPanelRadius, libraryPanelRadius);
    QPen edge(withOpacity(labelColor(LabelLevel::primary, palette()), 0.05), 1);
    edge.setCosmetic(true);
    painter.setPen(edge);
    painter.drawPath(outline);
}

} // namespace mirovanti
