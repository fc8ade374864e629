// The bar of the message box: attach menu, roles and model controls, the
// trajectory switch, the host's accessory and the send button.

#include "app/Views/Composer/HarnessComposer.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/EngineProfileSwitch.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "app/Views/Brain/BrainPresentation.h"
#include "app/Views/Composer/BrowserComposerControls.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/Composer/ComposerSendButton.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/Composer/HarnessChip.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Views/Composer/HarnessMainModelPicker.h"
#include "app/Views/Composer/HarnessOptionPicker.h"
#include "app/Harness/Parts/HarnessTextImports.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

// An unlisted value falls out of the switch and gives an empty name. The name labels the read-only
// engine chip and is handed to the question asked before a design session changes engine.
QString composerEngineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

// The command-line program named in help texts.
QString composerCLIWord(HarnessProvider provider)
{
    // Whatever is not gemini comes out as Codex, claude included, so callers must rule claude out
    // first. makeModelControl and makeThreadChip both do.
    return provider == HarnessProvider::gemini ? QStringLiteral("agy") : QStringLiteral("Codex");
}

// Colours the rows of the Claude model list in showClaudeModels. A value outside the four cases
// gives an invalid QColor.
QColor modelTint(HarnessModel model)
{
    switch (model) {
    case HarnessModel::opus: return QColor(175, 82, 222);   // purple
    case HarnessModel::fable: return QColor(88, 86, 214);   // indigo
    case HarnessModel::sonnet: return QColor(0, 122, 255);  // blue
    case HarnessModel::haiku: return QColor(48, 176, 199);  // teal
    }
    return {};
}

// The round attach button: plus, or a paper clip for the browser agent.
class ComposerAttachButton : public QAbstractButton {
public:
    // `isOpen` is asked again at each paint rather than stored, so whoever opens or closes the
    // attach menu must also call update() on this button, or the disc keeps its old shade.
    ComposerAttachButton(QString symbol, std::function<bool()> isOpen, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(std::move(symbol))
        , m_isOpen(std::move(isOpen))
    {
        setFixedSize(22, 22);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Attach a file, or drop one on the box"));
        setAccessibleName(QStringLiteral("Attach"));
    }
    const QString& symbolName() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(this), m_isOpen() ? 0.07 : 0.05));
        painter.drawEllipse(QRectF(rect()));
        drawSymbol(painter, QRectF(rect()), m_symbol, 11, secondary(this), this);
    }

private:
    QString m_symbol;
    std::function<bool()> m_isOpen;
};

// The switch between the chat and the session's trajectory.
class ComposerTrajectoryButton : public QAbstractButton {
public:
    // The state is fixed for the button's lifetime: label, tooltip and size are worked out once
    // here. A flip of the switch shows because refreshBar builds a new button.
    ComposerTrajectoryButton(bool showing, QColor tint, QWidget* parent)
        : QAbstractButton(parent)
        , m_showing(showing)
        , m_tint(std::move(tint))
    {
        setText(showing ? QStringLiteral("Back to chat") : QStringLiteral("Trajectory"));
        setToolTip(showing ? QStringLiteral("Back to the conversation") : QStringLiteral("What this session did, in order"));
        setAccessibleName(text());
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        const int textWidth = QFontMetrics(systemFont(11.5, QFont::DemiBold)).horizontalAdvance(text());
        // Left margin 9, symbol 9, gap 5, the text, right margin 9 and 1 spare. A label 60 pixels
        // wide gives 93 by 25. paintEvent repeats the 9, 9 and 5, so the two must change together.
        setFixedSize(9 + 9 + 5 + textWidth + 9 + 1, 5 + 15 + 5);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side, so that the one-pixel outline falls on whole pixels
        // and is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(m_showing ? withOpacity(m_tint, 0.45) : withOpacity(primary(this), 0.05), 1));
        painter.setBrush(withOpacity(primary(this), 0.05));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QColor color = m_showing ? m_tint : secondary(this);
        drawSymbol(painter, QRectF(9, 0, 9, height()),
                   m_showing ? QStringLiteral("chevron.left") : QStringLiteral("chart.xyaxis.line"), 9, color, this);
        painter.setFont(systemFont(11.5, QFont::DemiBold));
        painter.setPen(color);
        painter.drawText(QRectF(9 + 9 + 5, 0, width(), height()), Qt::AlignVCenter, text());
        // Where the switch is, for drivers from outside the program; noted as drawn, so it follows every move.
        const QPoint centre = mapTo(window(), rect().center());
        Diagnostics::note(QStringLiteral("composer ") + text(), QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y()));
    }

private:
    bool m_showing;
    QColor m_tint;
};

// Notes where a control of the bar is drawn, for drivers from outside the
// program; noted as drawn, so it follows every move.
class ComposerBarPlace : public QObject {
public:
    // Both uses in this bar pass the watched widget as the parent, so the filter is deleted
    // together with it. Install it on widgets and nothing else, since eventFilter casts without a
    // check.
    ComposerBarPlace(QString key, QObject* parent) : QObject(parent), m_key(std::move(key)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter runs ahead of the widget's own paint handler, and returning false lets that
        // painting go on.
        if (event->type() == QEvent::Paint)
            Diagnostics::notePlace(m_key, *static_cast<QWidget*>(watched));
        return false;
    }

private:
    QString m_key;
};

// Where the row of controls is short of room for every label, the brain chip
// gives way to its disc (its tooltip still says what it is), so that the model
// chip keeps its name. Decided again when the row's room changes and when one
// of its chips asks for another width (the model's name after a turn).
class BrainChipYield : public QObject {
public:
    // `area` holds the row laid out by `row`.
    // It goes with the chip, when the controls are made again.
    BrainChipYield(HarnessChip* brain, QWidget* area, const QLayout* row)
        : QObject(brain)
        , m_brain(brain)
        , m_area(area)
        , m_row(row)
    {
        // A change of room arrives as a Resize of the area, and a chip asking for another width as
        // a LayoutRequest to the widget the row lays out. In the plain bar these are one widget.
        // In the design strip they are the scroll area and its content, so both are watched.
        area->installEventFilter(this);
        if (row->parentWidget() && row->parentWidget() != area)
            row->parentWidget()->installEventFilter(this);
        // An area without width has no room to compare with yet, so the decision is left to its
        // first resize.
        if (area->width() > 0)
            yield();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            yield();
        return false;
    }

    // Works out how wide the row would be with the label showing, whatever the chip shows now, so
    // the answer does not depend on the last one and cannot flicker between the two.
    void yield()
    {
        // Takes the chip's present width out of the row and puts the labelled width in. With a row
        // of 300, a chip now 26 and a label width of 70, that is 344: an area of 340 makes the
        // chip compact, one of 344 keeps the label.
        const int labelled = m_row->sizeHint().width() - m_brain->sizeHint().width() + m_brain->labelledWidth();
        m_brain->setCompact(labelled > m_area->contentsRect().width());
    }

private:
    HarnessChip* m_brain;
    QWidget* m_area;
    const QLayout* m_row;
};

} // namespace

// The main model picker and the Claude model list share this pointer, and the close callback of
// either clears it.
bool HarnessComposer::isShowingModels() const
{
    return m_modelPopover != nullptr;
}

// The attach button reads this while painting, through the function given to it in
// makeAttachButton.
bool HarnessComposer::isShowingAttach() const
{
    return m_attachPopover != nullptr;
}

ComposerPopover* HarnessComposer::modelPopover() const
{
    return m_modelPopover;
}

ComposerPopover* HarnessComposer::attachPopover() const
{
    return m_attachPopover;
}

// The narrowest the composer can be with the brain chip reduced to its disc. With a bar of 400, a
// chip of 70, a disc of 26 and side margins of 10 each, it is 400 - 44 + 20 = 376. The browser and
// design layouts leave m_brainChip null, so there the bar's own hint counts in full.
int HarnessComposer::leastWidth() const
{
    const QMargins margins = m_stack->contentsMargins();
    const int yielded = m_brainChip ? m_brainChip->sizeHint().width() - m_brainChip->compactWidth() : 0;
    return m_bar->layout()->sizeHint().width() - yielded + margins.left() + margins.right();
}

// Makes the parts that last as long as the composer: the bar, its row, the send button and two
// shortcuts. It has to run before refreshBar, which uses all of the first three and puts the
// button into the row. m_stack must exist already.
void HarnessComposer::buildBar()
{
    m_bar = new QWidget(this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_sendButton = new ComposerSendButton(m_in.tint, m_bar);
    m_sendButton->installEventFilter(new ComposerBarPlace(QStringLiteral("place.composer.send"), m_sendButton));
    // What a click does is decided at the click, not at the last refresh, so a turn that has ended
    // in between is not interrupted by mistake.
    connect(m_sendButton, &QAbstractButton::clicked, this, [this] {
        if (showsStop())
            m_session.interrupt();
        else
            submit();
    });
    auto* attachShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_U), this);
    // The shortcut works while the focus is in the composer or one of its children, so it does not
    // take the keys from the rest of the window. The same holds for the one below.
    attachShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(attachShortcut, &QShortcut::activated, this, &HarnessComposer::pickFile);
    auto* interruptShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this);
    interruptShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(interruptShortcut, &QShortcut::activated, this, [this] {
        // Outside a busy session that has a browserStateURL, the key does nothing.
        if (m_session.isBusy() && m_session.browserStateURL)
            m_session.interrupt();
    });
    m_stack->addWidget(m_bar);
}

// The flag is part of refreshBar's signature, so changing it here is enough to have the trajectory
// button made anew with the other label.
void HarnessComposer::setShowingTrajectory(bool showing)
{
    if (showing == m_in.isShowingTrajectory)
        return;
    m_in.isShowingTrajectory = showing;
    refreshBar();
}

// Works in two stages. The send button is brought up to date on every call, while the controls
// around it are torn down and rebuilt when their signature has changed, which keeps frequent calls
// cheap and leaves an open menu's anchor in place.
void HarnessComposer::refreshBar()
{
    const bool busy = m_session.isBusy();
    const bool blocked = m_session.textImports().isBlocked(m_session.draft());
    const bool ready = isReady();
    const bool stop = showsStop();
    ComposerSendButton::Face face;
    // Stop wins over the other symbols. A busy browser session that cannot be stopped from here
    // shows the clock, since a message sent now is queued, and everything else shows the arrow.
    face.filled = ready || stop;
    face.symbol = stop ? QStringLiteral("stop.fill")
                : busy && m_session.isBrowserAgent() ? QStringLiteral("clock")
                                                     : QStringLiteral("arrow.up");
    face.busy = busy;
    m_sendButton->setFace(face);
    // Stopping a turn never waits for an import of the draft.
    m_sendButton->setEnabled(stop || (!blocked && ready));
    const QString help = stop ? QStringLiteral("Interrupt the current turn")
                       : busy ? QStringLiteral("Queue the message (↩)")
                              : QStringLiteral("Send (↩)");
    m_sendButton->setToolTip(help);
    m_sendButton->setAccessibleName(stop ? QStringLiteral("Interrupt the current turn")
                                    : busy ? QStringLiteral("Queue message")
                                           : QStringLiteral("Send message"));

    // The controls are made again only when what they show changes.
    const auto selected = m_session.selectedMainRole();
    // Both roles go into the signature below: the selected one labels the model control, the
    // effective one labels the chip of a thread with a parent.
    const ThreadRole effective = m_session.effectiveRole();
    // The browser agent's controls follow the conversation themselves.
    const QString signature = m_session.isBrowserAgent() && !m_session.isDesignAgent ? QStringLiteral("browser") : QStringList {
        QString::number(m_session.isBrowserAgent()), QString::number(m_session.isDesignAgent),
        QString::number(m_session.parentID.has_value()), QString::number(m_session.canChooseMainModel()),
        toString(m_session.provider()), toString(m_session.model()), QString::number(busy),
        selected.stored(), effective.stored(), QString::number(m_in.isShowingTrajectory),
    }.join(QLatin1Char('|'));
    // A new control that shows some further piece of state needs that state in the signature, or
    // it keeps its old look until something else forces a rebuild. The plain browser agent has one
    // constant signature, so its controls are built once and stay.
    if (signature == m_barSignature)
        return;
    m_barSignature = signature;
    auto* row = static_cast<QHBoxLayout*>(m_bar->layout());
    // The send button and the host's view outlive the controls made around them.
    m_sendButton->setParent(m_bar);
    if (m_in.providerAccessory)
        m_in.providerAccessory->setParent(m_bar);
    // The two kept widgets may sit in this row or deeper, in the design strip or the browser
    // controls. Taking them back as children of the bar frees them from the nested case, and
    // removing them from the row frees them from the direct one. Without both steps the loop below
    // would delete them.
    row->removeWidget(m_sendButton);
    if (m_in.providerAccessory)
        row->removeWidget(m_in.providerAccessory);
    // takeAt hands over the layout item, which is deleted at once. The widget goes through
    // deleteLater, because the rebuild may have been started by a click on that very widget.
    // Spacers and stretches have no widget.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Out of the bar at once, so that showAttachMenu, which looks the attach button up by
            // name among the bar's children, cannot find the old one before it is deleted.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The chips they pointed to are on their way out. The layouts below set them again where they
    // have such a chip, and the pickers return early while m_modelChip is null.
    m_modelChip = nullptr;
    m_brainChip = nullptr;
    const bool hasParent = m_session.parentID.has_value();
    // Here the browser controls take the whole width and receive the attach and send buttons to
    // place themselves.
    if (m_session.isBrowserAgent() && !m_session.isDesignAgent) {
        row->addWidget(new BrowserComposerControls(*this, makeAttachButton(), m_sendButton, m_bar), 1);
        return;
    }
    // The design agent's chips go into a strip that scrolls sideways, while the attach and send
    // buttons stay fixed at its two ends.
    if (m_session.isDesignAgent) {
        row->addWidget(makeAttachButton());
        auto* strip = new QScrollArea(m_bar);
        strip->setFrameShape(QFrame::NoFrame);
        strip->setFixedHeight(32);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the content grow to the strip's width, so that the stretch at its end keeps the
        // chips to the left when there is room to spare.
        strip->setWidgetResizable(true);
        strip->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget(strip);
        auto* chips = new QHBoxLayout(content);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(6);
        if (m_in.providerAccessory)
            chips->addWidget(m_in.providerAccessory);
        // A session with a parent had its role set when it was opened, so it gets the read-only
        // thread chip in place of the brain and model chips.
        HarnessChip* brain = hasParent ? nullptr : makeRolesChip();
        if (brain) {
            chips->addWidget(brain);
            chips->addWidget(makeModelControl());
        } else {
            chips->addWidget(makeThreadChip());
        }
        chips->addStretch(1);
        strip->setWidget(content);
        // Measured against the strip, which is the visible room. The content may be wider than
        // that, because it scrolls.
        if (brain)
            new BrainChipYield(brain, strip, chips);
        // The scroll area makes its widget paint a background, which would box the chips in.
        content->setAutoFillBackground(false);
        row->addWidget(strip, 1);
        row->addWidget(m_sendButton);
        return;
    }
    row->addWidget(makeAttachButton());
    // The brain chip is kept in the member here, unlike in the design strip, because leastWidth
    // counts on it being able to shrink.
    if (!hasParent) {
        m_brainChip = makeRolesChip();
        row->addWidget(m_brainChip);
    }
    if (m_in.onToggleTrajectory)
        row->addWidget(makeTrajectoryButton());
    // A fixed gap that remains when the stretch after it has shrunk to nothing.
    row->addSpacing(8);
    row->addStretch(1);
    if (m_in.providerAccessory)
        row->addWidget(m_in.providerAccessory);
    row->addWidget(hasParent ? makeThreadChip() : makeModelControl());
    row->addWidget(m_sendButton);
    // Made last, because its constructor may measure the row straight away and needs every control
    // to be in it.
    if (m_brainChip)
        new BrainChipYield(m_brainChip, m_bar, row);
}

// The object name is what showAttachMenu searches for, so it must stay the same in both places.
QWidget* HarnessComposer::makeAttachButton()
{
    auto* button = new ComposerAttachButton(
        m_session.isBrowserAgent() ? QStringLiteral("paperclip") : QStringLiteral("plus"),
        [this] { return isShowingAttach(); }, m_bar);
    button->setObjectName(QStringLiteral("attachButton"));
    connect(button, &QAbstractButton::clicked, this, &HarnessComposer::showAttachMenu);
    return button;
}

// The button is looked up on each call because refreshBar replaces it. The search covers nested
// children too, and with no button there is nothing to hang the menu on.
void HarnessComposer::showAttachMenu()
{
    QWidget* anchor = m_bar->findChild<QWidget*>(QStringLiteral("attachButton"));
    if (!anchor)
        return;
    auto* menu = new QWidget;
    menu->setFixedWidth(236);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto* add = new ComposerMenuRow(QStringLiteral("paperclip"), QStringLiteral("Add attachment"),
                                    QKeySequence(Qt::CTRL | Qt::Key_U).toString(QKeySequence::NativeText),
                                    std::nullopt, menu);
    auto* root = new ComposerMenuRow(QStringLiteral("folder"), QStringLiteral("Reference project root"), std::nullopt,
                                     std::nullopt, menu);
    column->addWidget(add);
    column->addWidget(root);
    m_attachPopover = new ComposerPopover(menu, anchor, [this, anchor] {
        m_attachPopover.clear();
        anchor->update();
    });
    // The menu is closed before the file chooser comes up, so it does not stay open behind it. The
    // row below follows the same order before it inserts text.
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (m_attachPopover)
            m_attachPopover->close();
        pickFile();
    });
    connect(root, &QAbstractButton::clicked, this, [this] {
        if (m_attachPopover)
            m_attachPopover->close();
        // With a project at /home/me/app the draft receives "@/home/me/app".
        insert(QStringLiteral("@") + m_session.projectPath);
    });
    m_attachPopover->present();
    // The popover pointer is set by now, so this repaint draws the disc in its open shade. The
    // close callback clears the pointer first and then repaints for the same reason.
    anchor->update();
}

// Serves both the menu row and the Ctrl+U shortcut. Without a chooseFiles hook it does nothing,
// and an empty answer adds nothing.
void HarnessComposer::pickFile()
{
    if (!chooseFiles)
        return;
    for (const QString& path : chooseFiles(m_session.projectPath))
        add(HarnessAttachment::make(QUrl::fromLocalFile(path)));
}

// The fixed size policy keeps the row from squeezing the chip. It becomes narrower through
// BrainChipYield alone, which changes its size hint.
HarnessChip* HarnessComposer::makeRolesChip()
{
    auto* chip = new HarnessChip(QStringLiteral("brain"), QStringLiteral("Brain"), QColor(88, 86, 214), true,
                                 std::nullopt, m_bar);
    chip->setToolTip(QStringLiteral("Which model thinks with which part"));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chip->installEventFilter(new ComposerBarPlace(QStringLiteral("place.composer.brain"), chip));
    connect(chip, &QAbstractButton::clicked, this, [this, chip] {
        if (!m_in.brainPresentation)
            return;
        // The chip's rectangle in window coordinates, stored before the project ID is set, so that
        // it is in place for whatever reacts to the ID.
        m_in.brainPresentation->source = QRect(chip->mapTo(chip->window(), QPoint(0, 0)), chip->size());
        m_in.brainPresentation->setProjectID(m_session.projectID);
    });
    return chip;
}

// Three cases, tested in this order: a session free to choose gets a chip opening the main model
// picker, another engine than Claude gets a label that opens nothing, and Claude gets a chip
// opening its list of models. showModels tests in the same order and should be changed along with
// this.
QWidget* HarnessComposer::makeModelControl()
{
    const HarnessProvider provider = m_session.provider();
    if (m_session.canChooseMainModel()) {
        const ThreadRole role = m_session.selectedMainRole();
        const bool busy = m_session.isBusy();
        m_modelChip = new HarnessChip(QString(), roleLabel(role), {}, !busy, provider, m_bar);
        // Busy is part of the bar's signature, so the chip is made again, enabled, once the turn
        // is over.
        m_modelChip->setEnabled(!busy);
        connect(m_modelChip, &QAbstractButton::clicked, this, &HarnessComposer::showMainModels);
        return m_modelChip;
    }
    // m_modelChip stays null in this case, as the chip is no anchor for a picker. The arrow cursor
    // tells the same to the person.
    if (provider != HarnessProvider::claude) {
        auto* chip = new HarnessChip(QString(), composerEngineName(provider), {}, true, provider, m_bar);
        chip->setToolTip(QStringLiteral("Runs on the ") + composerCLIWord(provider)
                         + QStringLiteral(" CLI. Its model is set in Settings."));
        chip->setCursor(Qt::ArrowCursor);
        return chip;
    }
    m_modelChip = new HarnessChip(QString(), label(m_session.model()), {}, true, HarnessProvider::claude, m_bar);
    m_modelChip->setToolTip(detailText(m_session.model()));
    connect(m_modelChip, &QAbstractButton::clicked, this, &HarnessComposer::showClaudeModels);
    return m_modelChip;
}

// A label without a click handler. A Claude role that names no model is described as opus.
QWidget* HarnessComposer::makeThreadChip()
{
    const ThreadRole role = m_session.effectiveRole();
    auto* chip = new HarnessChip(QString(), roleLabel(role), {}, true, role.provider, m_bar);
    if (role.provider == HarnessProvider::claude)
        chip->setToolTip(detailText(role.claudeModel().value_or(HarnessModel::opus))
                         + QStringLiteral(" Set when the thread was opened."));
    else
        chip->setToolTip(QStringLiteral("Runs on the ") + composerCLIWord(role.provider)
                         + QStringLiteral(" CLI. Set when the thread was opened."));
    chip->setCursor(Qt::ArrowCursor);
    return chip;
}

// The click tells the host and leaves the flag alone. The label changes once setShowingTrajectory
// is called with the new state.
QWidget* HarnessComposer::makeTrajectoryButton()
{
    auto* button = new ComposerTrajectoryButton(m_in.isShowingTrajectory, m_in.tint, m_bar);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_in.onToggleTrajectory)
            m_in.onToggleTrajectory();
    });
    return button;
}

// Opens the picker that fits the session, as a click on the model chip would. For another engine
// whose model cannot be chosen it does nothing.
void HarnessComposer::showModels()
{
    if (m_session.canChooseMainModel())
        showMainModels();
    else if (m_session.provider() == HarnessProvider::claude)
        showClaudeModels();
}

// Busy is tested here as well as on the chip, because showModels gets here without going through
// the disabled button.
void HarnessComposer::showMainModels()
{
    if (!m_modelChip || m_session.isBusy())
        return;
    const ThreadRole selected = m_session.selectedMainRole();
    HarnessMainModelPicker::Inputs inputs;
    inputs.projectID = m_session.projectID;
    inputs.selected = selected;
    // The picker closes first, since chooseModel may put up a notice or a question of its own.
    inputs.select = [this](const ThreadRole& role) {
        if (m_modelPopover)
            m_modelPopover->close();
        chooseModel(role);
    };
    // Locked for a plain browser agent and for a design agent with a remote link. A design agent
    // without one may change engine, which is the case where chooseModel asks first, and sessions
    // that are not browser agents are never locked here.
    inputs.providerLocked = m_session.isBrowserAgent() && !(m_session.isDesignAgent && !m_session.remoteLink);
    inputs.isDesignAgent = m_session.isDesignAgent;
    inputs.codexHome = m_session.codexModelHome();
    inputs.geminiProfileID = m_session.launchProfileID(HarnessProvider::gemini);
    inputs.provider = selected.provider;
    m_modelPopover = new ComposerPopover(new HarnessMainModelPicker(std::move(inputs)), m_modelChip,
                                         [this] { m_modelPopover.clear(); });
    m_modelPopover->present();
}

// Lists every HarnessModel, using its toString form as the row's ID, which the callback turns back
// into a model.
void HarnessComposer::showClaudeModels()
{
    if (!m_modelChip)
        return;
    std::vector<HarnessOptionPicker::Option> options;
    for (const HarnessModel model : allCases<HarnessModel>())
        options.push_back({toString(model), label(model), detailText(model), symbol(model), modelTint(model)});
    auto* picker = new HarnessOptionPicker(
        QStringLiteral("Which model answers"), std::move(options), toString(m_session.model()),
        [this](const QString& id) {
            // An ID that matches no model changes nothing, but the list closes all the same.
            if (const auto model = enumFromString<HarnessModel>(id))
                m_session.setModel(*model);
            if (m_modelPopover)
                m_modelPopover->close();
        },
        defaultsNote());
    m_modelPopover = new ComposerPopover(picker, m_modelChip, [this] { m_modelPopover.clear(); });
    m_modelPopover->present();
}

// Names the last part of the project path, so /home/me/app gives "app". The path should not end in
// a slash, for which fileName() is empty.
QString HarnessComposer::defaultsNote() const
{
    return QStringLiteral("Kept as the default for ") + QFileInfo(m_session.projectPath).fileName()
         + QStringLiteral(". New sessions here start this way.");
}

// Applies a picked role. Most picks go straight to the session, while a design agent without a
// remote link that moves to another engine is asked first, and its role is set in the callback.
void HarnessComposer::chooseModel(const ThreadRole& role)
{
    // Picking again answers a refused choice's note.
    if (m_noticeUntilPicked)
        showNotice({});
    if (m_session.isDesignAgent && !m_session.remoteLink && role.provider != m_session.provider()) {
        // The question finishes later: the composer may be gone by then.
        const QPointer<HarnessComposer> composer(this);
        EngineProfileSwitch::select(
            composerEngineName(role.provider), false, role.provider,
            [composer] { return composer ? EngineProfileSwitchImpact::designEngine(composer->m_session) : std::nullopt; },
            {}, [composer, role] {
                // The weak pointer is tested in both callbacks, because either may run after the
                // composer has been destroyed.
                if (!composer)
                    return;
                // The engine is changed with no account named, and then the role is set. A refusal
                // of the role is shown just as on the direct path.
                composer->m_session.chooseBrowserAccount(role.provider, std::nullopt);
                if (const std::optional<QString> problem = composer->m_session.chooseMainRole(role))
                    composer->refuseChoice(*problem);
            });
        // Nothing has been chosen at this point. Until the callback runs, the session keeps its
        // present engine and role.
        return;
    }
    if (const std::optional<QString> problem = m_session.chooseMainRole(role))
        refuseChoice(*problem);
}

// `problem` is the text chooseMainRole returned. The flag lets the next pick in chooseModel clear
// the note.
void HarnessComposer::refuseChoice(const QString& problem)
{
    // Messages keep going to the engine still chosen: the note says why until the person picks again.
    showNotice(problem);
    m_noticeUntilPicked = true;
}

} // namespace mirovanti
