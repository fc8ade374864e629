/*
 * Shows the searchable grid of catalog tools and a form for a custom one, as two pages of a stack.
 * The model holds the query, the form's values and which page is open: edits and clicks go to it,
 * and its changed signal runs refresh, which copies the state back and rebuilds the grid if its
 * facts differ. For a local project each showing also starts a background scan for installed
 * commands, whose result feeds the same grid. Whenever the widget shows, moves or gets new tiles,
 * the places of its controls are reported to Diagnostics.
 */
#include "app/Views/ProjectSettings/ProjectSettingsCLIsCatalog.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/CLI/CLICatalog.h"
#include "core/CLI/ProjectCLIStatusProbe.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/CLI/ProjectSettingsCLIsModel.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/ServiceLogo.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SearchWell.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

// Colours the custom form's warning, where name() turns it into "#ff9500" for the style sheet.
const QColor kCatalogOrange(255, 149, 0);

// One catalog tool: its logo, name, subtitle and badge; the whole box answers clicks.
class CLICatalogTile : public QAbstractButton {
public:
    CLICatalogTile(const CLICatalogEntry& entry, const QString& subtitle, const QString& badge, bool dimmed,
                   QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        const bool supported = entry.isSupported();
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto* logo = new ServiceLogo(entry.icon, entry.name, 28);
        logo->setDesaturated(!supported);
        row->addWidget(logo, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_name = projectSettingsPlainLabel(entry.name, 12.5, QFont::Normal, !supported);
        m_name->setMinimumWidth(40);
        // With an Ignored width the layout disregards how long the text is, so a long name cannot
        // widen the tile; resizeEvent cuts it to the room it gets.
        m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The label's own text gets replaced by its cut form, so the whole name is kept here for
        // the next resize.
        m_fullName = entry.name;
        texts->addWidget(m_name);
        m_subtitle = projectSettingsPlainLabel(subtitle, 10.5, QFont::Normal, true);
        if (supported)
            m_subtitle->setFont(monospacedFont(10.5));
        m_subtitle->setMinimumWidth(40);
        m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_fullSubtitle = subtitle;
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        if (!badge.isEmpty())
            row->addWidget(settingsLabel(badge, 10.5, QFont::Normal, true), 0, Qt::AlignVCenter);
        // Lets clicks and hovering on the logo and labels reach the button beneath. It must follow
        // the last addWidget and addLayout, since findChildren sees only widgets that already
        // belong to the tile.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (dimmed) {
            // The effect covers the tile with its children, so logo, texts and badge fade
            // together. setGraphicsEffect hands its ownership to the tile.
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.45);
            setGraphicsEffect(dim);
        }
    }

    // Only the height comes from the layout. The constant widths keep the tool's texts out of the
    // column sizes, and with the Fixed vertical policy this height is the one the tile gets.
    QSize sizeHint() const override { return {220, layout()->sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {120, layout()->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        // One line each, cut at the end, so two columns fit a narrow panel.
        m_subtitle->setText(m_subtitle->fontMetrics().elidedText(m_fullSubtitle, Qt::ElideRight, m_subtitle->width()));
        // Cutting starts from the stored full name and not from the label's present text, so a
        // tile that grows wider gets its missing letters back.
        m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideRight, m_name->width()));
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset centres the one-pixel outline on the pixels, which keeps its
        // straight sides sharp and inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        box.addRoundedRect(frame, 9, 9);
        const QColor ink = labelColor(LabelLevel::primary, palette());
        if (underMouse() && isEnabled())
            painter.fillPath(box, withOpacity(ink, 0.04));
        // Keyboard focus shows only in the outline, whose opacity goes from 0.05 to 0.30.
        painter.setPen(QPen(withOpacity(ink, 0.05 + (hasFocus() ? 0.25 : 0)), 1));
        painter.drawPath(box);
    }

private:
    QLabel* m_name;
    QString m_fullName;
    QLabel* m_subtitle;
    QString m_fullSubtitle;
};

// A borderless title after an optional symbol: in the accent colour, or secondary.
class CLICatalogLink : public QAbstractButton {
public:
    CLICatalogLink(const QString& symbol, const QString& title, bool accent, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        // The button never paints this text, as the label below shows the title; it leaves the
        // title readable as the button's text, for instance to accessibility tools.
        setText(title);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(5);
        if (!symbol.isEmpty()) {
            auto* icon = new SymbolView(symbol, 13);
            if (accent)
                icon->setTint(Brand::accent);
            row->addWidget(icon);
        }
        QLabel* label = settingsLabel(title, 12, accent ? QFont::Medium : QFont::Normal, !accent);
        if (accent)
            label->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::accent.darker(115).name()));
        row->addWidget(label);
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so a body is required; the symbol and label
    // children draw themselves.
    void paintEvent(QPaintEvent*) override {}
};

// The search row's faint rounded box.
class CLISearchRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(box, withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    }
};

// Returns the captioned box for the caller's layout and hands the line edit back through the
// reference, which is how the form's members get set. The caption is a separate label, so the
// field also takes it as its accessible name.
QWidget* cliCatalogField(const QString& label, const QString& placeholder, QLineEdit*& field)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(settingsLabel(label, 11, QFont::Normal, true));
    field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    field->setFont(systemFont(12.5));
    field->setMinimumHeight(26);
    column->addWidget(field);
    return box;
}

} // namespace

ProjectSettingsCLIsCatalog::ProjectSettingsCLIsCatalog(ProjectSettingsCLIsModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_stack(new QStackedWidget)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The order fixes the page numbers refresh relies on: 0 is the browser, 1 the custom form.
    // Both pages must be built before refresh runs, because it reads the search field, the form's
    // fields and the Add button.
    m_stack->addWidget(makeBrowser());
    m_stack->addWidget(makeCustomForm());
    column->addWidget(m_stack);
    connect(&model, &ProjectSettingsCLIsModel::changed, this, [this] { refresh(); });
    refresh();
}

// Picks the first that applies: why the tool is unsupported, its sign-in command, "Paste token",
// or nothing. A command list of "tool" and "login" reads "tool login".
QString ProjectSettingsCLIsCatalog::subtitle(const CLICatalogEntry& entry)
{
    if (entry.isolation.unsupportedReason)
        return *entry.isolation.unsupportedReason;
    if (const QStringList command = entry.signInCommand(); !command.isEmpty())
        return command.join(QLatin1Char(' '));
    return entry.signIn.kind == CLISignIn::Kind::pasteToken ? QStringLiteral("Paste token") : QString();
}

QWidget* ProjectSettingsCLIsCatalog::makeBrowser()
{
    auto* browser = new QWidget;
    auto* column = new QVBoxLayout(browser);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* searchRow = new CLISearchRow;
    searchRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* search = new QHBoxLayout(searchRow);
    search->setContentsMargins(8, 4, 8, 4);
    search->setSpacing(6);
    search->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), 13));
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search CLIs"));
    m_search->setAccessibleName(QStringLiteral("Search CLIs"));
    makeClearField(*m_search);
    m_search->setFont(systemFont(12.5));
    // Turns off the macOS focus ring, which would otherwise be drawn within the rounded box of the
    // search row.
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Only the user's typing reaches the model; refresh writes to the field with setText, which
    // does not emit textEdited, so no loop arises.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setQuery(text); });
    search->addWidget(m_search, 1);
    column->addWidget(searchRow);

    m_gridBox = new QWidget;
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(6);
    m_grid->setVerticalSpacing(6);
    // Equal stretch shares spare width evenly between the two columns that rebuildGrid fills.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    column->addWidget(m_gridBox);
    m_empty = settingsLabel(QStringLiteral("No CLIs match your search."), 12, QFont::Normal, true);
    column->addWidget(m_empty);

    m_customLink = new CLICatalogLink(QStringLiteral("terminal"), QStringLiteral("Custom CLI…"), true);
    // Changes the model alone. The page turns in refresh, which reads custom(), so the stack and
    // the model cannot disagree for longer than one change signal.
    connect(m_customLink, &QAbstractButton::clicked, this, [this] { m_model.setCustom(true); });
    column->addWidget(m_customLink, 0, Qt::AlignLeft);
    column->addStretch(1);
    return browser;
}

QWidget* ProjectSettingsCLIsCatalog::makeCustomForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(cliCatalogField(QStringLiteral("Name"), QStringLiteral("My CLI"), m_name), 1);
    QWidget* command = cliCatalogField(QStringLiteral("Command"), QStringLiteral("mycli"), m_command);
    command->setFixedWidth(150);
    first->addWidget(command);
    column->addLayout(first);
    column->addWidget(cliCatalogField(QStringLiteral("Sign-in command"), QStringLiteral("mycli login"), m_signIn));
    column->addWidget(
        cliCatalogField(QStringLiteral("Where it keeps its login"), QStringLiteral("MYCLI_CONFIG_DIR"), m_variable));
    // These connections need the pointers that the cliCatalogField calls above filled in, so they
    // cannot move ahead of them.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setName(text); });
    connect(m_command, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setCommand(text); });
    connect(m_signIn, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setSignInCommand(text); });
    connect(m_variable, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.setConfigEnvVar(text); });

    QLabel* help = settingsLabel(QStringLiteral("The environment variable that moves this CLI's config folder. Use a "
                                                "tool that supports a separate login directory."),
                                 10.5, QFont::Normal, true);
    help->setWordWrap(true);
    column->addWidget(help);
    QLabel* warning = settingsLabel(
        QStringLiteral("Custom CLI: only its config folder is isolated; inherited credentials are not removed."), 10.5,
        QFont::Normal, false);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(kCatalogOrange.name()));
    column->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* backButton = new CLICatalogLink(QString(), QStringLiteral("‹ Back to the list"), false);
    connect(backButton, &QAbstractButton::clicked, this, [this] { m_model.setCustom(false); });
    buttons->addWidget(backButton);
    buttons->addStretch(1);
    m_cancel = new ProjectSettingsPillButton(QStringLiteral("Cancel"));
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_model.setCustom(false); });
    buttons->addWidget(m_cancel);
    m_add = new ProjectSettingsPillButton(QStringLiteral("Add"), QString(), Brand::accent);
    // Validity is asked again at the click, so adding does not depend on the enabled state that
    // the last refresh left on the button.
    connect(m_add, &QAbstractButton::clicked, this, [this] {
        if (m_model.validCustom())
            m_model.addCustom();
    });
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    column->addStretch(1);
    return form;
}

// Null while the custom form is open and for an id without a tile in the current search. A
// returned pointer holds only until the next rebuild, which replaces the tiles.
QAbstractButton* ProjectSettingsCLIsCatalog::tile(const QString& id) const
{
    return m_model.custom() ? nullptr : m_tiles.value(id);
}

void ProjectSettingsCLIsCatalog::refresh()
{
    const int current = m_model.custom() ? 1 : 0;
    // The stack already stands at page 0 when first refreshed, so the index test alone would skip
    // the size policies. An unset m_gridShape marks that first pass, before rebuildGrid has stored
    // a shape.
    if (m_stack->currentIndex() != current || !m_gridShape) {
        m_stack->setCurrentIndex(current);
        // The stack is as tall as the page it shows, not as its tallest one.
        for (int index = 0; index < m_stack->count(); ++index)
            m_stack->widget(index)->setSizePolicy(index == current ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                                  index == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        m_stack->updateGeometry();
    }
    // Writing equal text would still move the cursor to the end, which would disturb typing in the
    // middle of a word. The form's fields below are compared for the same reason.
    if (m_search->text() != m_model.query())
        m_search->setText(m_model.query());
    const std::pair<QLineEdit*, QString> fields[] = {{m_name, m_model.name()},
                                                     {m_command, m_model.command()},
                                                     {m_signIn, m_model.signInCommand()},
                                                     {m_variable, m_model.configEnvVar()}};
    for (const auto& [field, value] : fields)
        if (field->text() != value)
            field->setText(value);
    m_add->setEnabled(m_model.validCustom());
    rebuildGrid();
}

// Gathers what each matching tile would show, joins it into one string and stops if that equals
// the last one. Model changes that do not touch the tiles thus leave them in place, with their
// focus and hover.
void ProjectSettingsCLIsCatalog::rebuildGrid()
{
    const std::vector<const CLICatalogEntry*> entries = CLICatalog::search(m_model.query());
    QSet<QString> added;
    // A project the store does not know leaves the set empty, so no tile is marked as added.
    if (const std::optional<Project> project = m_model.clis().project(m_model.project().id))
        for (const ProjectCLIRecord& record : project->clis)
            added.insert(record.id);
    const bool remote = m_model.project().isRemote();

    struct Facts {
        const CLICatalogEntry* entry;
        bool added;
        bool notInstalled;
        bool enabled;
    };
    std::vector<Facts> facts;
    QStringList shape;
    for (const CLICatalogEntry* entry : entries) {
        const bool isAdded = added.contains(entry->id);
        // A remote project goes by the status the model reports, and anything but NotInstalled
        // gives no such badge. A local one goes by the set that the last scan stored.
        const bool notInstalled = remote ? std::holds_alternative<ProjectCLIStatus::NotInstalled>(
                                               m_model.status(entry->id).value)
                                         : !m_installed.contains(entry->id);
        const bool enabled = m_model.canAdd(*entry);
        facts.push_back({entry, isAdded, notInstalled, enabled});
        // The flags follow the id in a fixed order: a tool "abc" that is added, installed and
        // cannot be added again gives "abc:100". Anything new that alters a tile between refreshes
        // has to join this string, or the early return below will hide the change.
        shape << entry->id + QLatin1Char(':') + QString::number(isAdded) + QString::number(notInstalled)
                     + QString::number(enabled);
    }
    const QString joined = shape.join(QLatin1Char(','));
    // The first build gets past this even when the search finds nothing, because an unset optional
    // differs from an empty string.
    if (joined == m_gridShape)
        return;
    m_gridShape = joined;
    clearProjectSettingsLayout(m_grid);
    // The map holds plain pointers to the tiles just cleared from the layout, so it is emptied
    // together with them.
    m_tiles.clear();
    m_gridBox->setVisible(!entries.empty());
    m_empty->setVisible(entries.empty());
    int index = 0;
    for (const Facts& fact : facts) {
        const CLICatalogEntry& entry = *fact.entry;
        const bool supported = entry.isSupported();
        // "Added" wins over "Not installed", and an unsupported tool that is not added gets no
        // badge, since its subtitle gives the reason.
        const QString badge = fact.added                     ? QStringLiteral("Added")
                            : supported && fact.notInstalled ? QStringLiteral("Not installed")
                                                             : QString();
        auto* tile = new CLICatalogTile(entry, subtitle(entry), badge, fact.added || !supported);
        tile->setEnabled(fact.enabled);
        // The tooltip falls back from the unsupported reason to the entry's note and then to its
        // name.
        tile->setToolTip(plainTooltip(entry.isolation.unsupportedReason.value_or(
            entry.note().value_or(entry.name))));
        tile->setAccessibleName(supported ? QStringLiteral("Add ") + entry.name
                                                + (fact.added ? QStringLiteral(", already added") : QString())
                                          : entry.name + QStringLiteral(", not available: ")
                                                + *entry.isolation.unsupportedReason);
        const QString id = entry.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { m_model.add(id, std::nullopt); });
        // Fills row by row in two columns: the fifth tile has index 4 and goes to row 2, column 0.
        m_grid->addWidget(tile, index / 2, index % 2);
        m_tiles.insert(id, tile);
        ++index;
    }
    QStringList shown;
    for (const Facts& fact : facts)
        shown << fact.entry->id;
    Diagnostics::note(QStringLiteral("cliCatalog"), shown.join(QStringLiteral(", ")));
    // The build in the constructor comes before the widget shows, and showEvent reports the places
    // then.
    if (isVisible())
        notePlaces();
}

// Runs at each showing. Installing the same event filter again does not double it in Qt, so
// repeated showings are harmless, and the walk up the parents stops below the window, whose own
// moves leave the places within it unchanged.
void ProjectSettingsCLIsCatalog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The catalog keeps its place in its card while the card moves in the window: the page's list of the
    // project's own CLIs above fills in after it shows, and the page scrolls.
    for (QWidget* box = parentWidget(); box && !box->isWindow(); box = box->parentWidget())
        box->installEventFilter(this);
    // A new scan per showing picks up tools installed or removed since the last one.
    scan();
    notePlaces();
}

// Covers moves within the direct parent only; moves of the boxes further out arrive through
// eventFilter.
void ProjectSettingsCLIsCatalog::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    notePlaces();
}

bool ProjectSettingsCLIsCatalog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move)
        notePlaces();
    // Only listens: the event goes on to the watched box unless the base class stops it.
    return QWidget::eventFilter(watched, event);
}

// The queued call runs after control returns to the event loop, when new tiles can have been
// placed, instead of reading positions in the middle of a rebuild.
void ProjectSettingsCLIsCatalog::notePlaces()
{
    // Where the search field and the tiles are, for drivers from outside the program, once laid out.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ProjectSettingsCLIsCatalog>(this)] {
            // By the time the queued call runs the widget may be deleted or hidden; the QPointer
            // turns null in the first case.
            if (!self || !self->isVisible())
                return;
            Diagnostics::noteControl(QStringLiteral("place.projectSettings.cliSearch"), self->m_search);
            for (auto tile = self->m_tiles.cbegin(); tile != self->m_tiles.cend(); ++tile)
                Diagnostics::noteControl(QStringLiteral("place.projectSettings.cli.") + tile.key(), tile.value());
        },
        Qt::QueuedConnection);
}

// Looks for the catalog's commands on a worker thread, so the interface does not wait for the
// lookups, and stores the result back in the widget.
void ProjectSettingsCLIsCatalog::scan()
{
    // This machine's path says nothing about a remote host, whose tools rebuildGrid judges by the
    // model's status.
    if (m_model.project().isRemote())
        return;
    // Read before the worker starts and copied into it. The worker fills a set of its own and
    // touches no member of the widget.
    const QString path = ShellEnvironment::availablePath();
    QPointer<ProjectSettingsCLIsCatalog> self(this);
    receivedBy(this, QtConcurrent::run([path] {
        QSet<QString> found;
        for (const CLICatalogEntry& entry : CLICatalog::entries())
            if (ProjectCLIStatusProbe::installed(entry.command, path))
                found.insert(entry.id);
        return found;
    })).then(this, [self](const QSet<QString>& found) {
        if (!self)
            return;
        // The result replaces the old set instead of adding to it, so a removed tool drops out.
        self->m_installed = found;
        ++self->m_scans;
        // Only the installed set has changed, so the full refresh is not needed; if the scan found
        // nothing new, the shape is equal and the tiles stay.
        self->rebuildGrid();
    });
}

} // namespace mirovanti
