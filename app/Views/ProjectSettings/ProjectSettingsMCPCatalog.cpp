/*
 * Shows the built-in server catalog as two-column grids of tiles for one engine and hands a chosen
 * server to the host through the m_add callback. The search text and the state pushed in by
 * setState() both end in rebuild(), which throws the tiles away and makes new ones, so a tile
 * pointer does not survive either change. A click runs choose(), which adds the server directly or
 * swaps the browsing area for a token prompt. closePrompt() swaps back after Back or a successful
 * add, and m_prompt is null while browsing.
 */
#include "app/Views/ProjectSettings/ProjectSettingsMCPCatalog.h"

#include "app/Diagnostics/Diagnostics.h"
#include "core/Agent/EngineMCPServers.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCPLogin.h"
#include "app/Style/ServiceLogo.h"
#include "app/Widgets/SettingsBlocks.h"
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
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Stands in as the reason when an entry has no support record for the engine; a record that says
// unsupported brings its own reason.
const QString kNotSupported = QStringLiteral("Not supported by this engine");

// What a tile shows and whether it can be clicked, worked out apart from the widget. An unusable
// entry has the reason in both caption and hint.
struct CatalogTileFacts {
    bool usable = false;
    bool added = false;
    QString caption;
    QString hint;
};

// The memory entry may be listed under "memory-reference" instead of its id, so both names count
// as added: with added = {"memory-reference"}, the entry "memory" gets added = true. For other
// entries the two lookups are the same. The support record may be absent, so it is tested before
// its kind or reason is read.
CatalogTileFacts catalogTileFacts(const MCPCatalogEntry& entry, HarnessProvider provider, const QSet<QString>& added)
{
    CatalogTileFacts facts;
    const auto support = entry.support(provider);
    facts.usable = support && support->kind != MCPCatalogSupport::Kind::unsupported;
    const QString serverName = entry.id == QLatin1String("memory") ? QStringLiteral("memory-reference") : entry.id;
    facts.added = added.contains(entry.id) || added.contains(serverName);
    const QString reason = support ? support->reason : kNotSupported;
    facts.caption = facts.usable ? entry.caption(provider) : reason;
    facts.hint = facts.usable ? entry.auth.help : reason;
    return facts;
}

// One catalog server: its logo, name, "Added" and what it takes for this engine.
class CatalogTile : public QAbstractButton {
public:
    // Reads the entry and facts during construction and keeps no reference to them; rebuild()
    // makes a new tile when the facts change.
    CatalogTile(const MCPCatalogEntry& entry, const CatalogTileFacts& facts, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_usable(facts.usable)
    {
        setAccessibleName(QStringLiteral("Add ") + entry.name);
        setToolTip(plainTooltip(facts.hint));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(64);
        // Narrower than its one-line texts when the panel is: they wrap.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(10);
        row->addWidget(new ServiceLogo(entry.icon, entry.name, 28), 0, Qt::AlignVCenter);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* title = new QHBoxLayout;
        title->setSpacing(6);
        QLabel* name = projectSettingsPlainLabel(entry.name, 12, QFont::Medium, false);
        name->setWordWrap(true);
        title->addWidget(name, 1);
        if (facts.added) {
            QLabel* badge = settingsLabel(QStringLiteral("Added"), 9, QFont::Normal, false);
            badge->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::accent.darker(130).name()));
            title->addWidget(badge, 0, Qt::AlignTop);
        }
        text->addLayout(title);
        QLabel* caption = projectSettingsPlainLabel(facts.caption, 10.5, QFont::Normal, true);
        caption->setWordWrap(true);
        text->addWidget(caption);
        row->addLayout(text, 1);
        // The labels and logo cover most of the button, so they let the mouse through for clicks
        // and hover to reach it. This has to follow addLayout(text), because widgets in a nested
        // layout become children of the tile once that layout joins the tile's own.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Dimming marks what the engine cannot use. A tile that is merely added or held back by a
        // busy model is disabled by rebuild() but keeps full opacity here.
        if (!m_usable) {
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.5);
            setGraphicsEffect(dim);
        }
    }

protected:
    // QAbstractButton leaves painting to its subclasses. The hover shade needs an enabled tile, so
    // a tile that cannot be clicked does not react to the pointer.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        const bool hovered = underMouse() && isEnabled();
        painter.fillPath(box, withOpacity(labelColor(LabelLevel::primary, palette()), hovered ? 0.09 : 0.05));
    }

private:
    bool m_usable;
};

} // namespace

ProjectSettingsMCPCatalog::ProjectSettingsMCPCatalog(HarnessProvider provider, bool remote, Add add, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_remote(remote)
    , m_add(std::move(add))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // Search field, error and grids share one widget so that choose() can hide them together while
    // the prompt takes their place in the outer column.
    m_browsing = new QWidget;
    auto* browsing = new QVBoxLayout(m_browsing);
    browsing->setContentsMargins(0, 0, 0, 0);
    browsing->setSpacing(10);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Search servers"));
    m_search->setAccessibleName(QStringLiteral("Search servers"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(28);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    browsing->addWidget(m_search);
    m_error = projectSettingsPlainLabel({}, 11, QFont::Normal, false);
    m_error->setStyleSheet(QStringLiteral("color: #dc3545;"));
    m_error->setWordWrap(true);
    m_error->hide();
    browsing->addWidget(m_error);
    auto* grids = new QWidget;
    m_grids = new QVBoxLayout(grids);
    m_grids->setContentsMargins(0, 0, 0, 0);
    m_grids->setSpacing(10);
    browsing->addWidget(grids);
    column->addWidget(m_browsing);
    // Runs last because it reads m_search and fills m_grids.
    rebuild();
}

void ProjectSettingsMCPCatalog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Where the search field is, for drivers from outside the program, once laid out.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ProjectSettingsMCPCatalog>(this)] {
            // The call is queued, so the pane may have been hidden again before it runs.
            if (self && self->isVisible())
                Diagnostics::noteControl(QStringLiteral("place.projectSettings.mcpSearch"), self->m_search);
        },
        Qt::QueuedConnection);
}

// Looks for the query as one piece, ignoring case, in id, name and keywords joined by spaces. Two
// words therefore match when they stand next to each other in that text, not when they are
// scattered over it. The result points into the catalog's own list, which has to stay in place as
// long as tiles refer to it.
std::vector<const MCPCatalogEntry*> ProjectSettingsMCPCatalog::matching(const QString& query)
{
    std::vector<const MCPCatalogEntry*> out;
    for (const MCPCatalogEntry& entry : MCPCatalog::entries()) {
        const QString text = (QStringList {entry.id, entry.name} + entry.keywords).join(QLatin1Char(' '));
        if (query.isEmpty() || text.contains(query, Qt::CaseInsensitive))
            out.push_back(&entry);
    }
    return out;
}

// An unchanged state returns early, which spares the tiles a needless rebuild. Both flags disable
// the tiles, but only `disabled` dims the whole pane.
void ProjectSettingsMCPCatalog::setState(const QSet<QString>& added, bool disabled, bool busy)
{
    if (added == m_added && disabled == m_disabled && busy == m_busy)
        return;
    m_added = added;
    m_disabled = disabled;
    m_busy = busy;
    auto* dim = m_disabled ? new QGraphicsOpacityEffect(this) : nullptr;
    if (dim)
        dim->setOpacity(0.5);
    // The widget owns its effect and deletes the previous one here; null removes the dimming.
    setGraphicsEffect(dim);
    rebuild();
}

QWidget* ProjectSettingsMCPCatalog::tile(const QString& id) const
{
    return m_tiles.value(id);
}

// Asks isHidden() rather than isVisible(), so an error still counts while the pane itself is not
// on screen.
std::optional<QString> ProjectSettingsMCPCatalog::error() const
{
    return m_error->isHidden() ? std::nullopt : std::optional(m_error->text());
}

void ProjectSettingsMCPCatalog::rebuild()
{
    // Emptied along with the grids, so tile() cannot return a widget of the old set.
    m_tiles.clear();
    clearProjectSettingsLayout(m_grids);
    std::vector<const MCPCatalogEntry*> others;
    std::vector<const MCPCatalogEntry*> cloudflare;
    for (const MCPCatalogEntry* entry : matching(m_search->text()))
        (entry->id.startsWith(QLatin1String("cloudflare")) ? cloudflare : others).push_back(entry);
    // Fills row by row in two equal columns: index 3 lands in row 1, column 1.
    const auto addGrid = [this](const std::vector<const MCPCatalogEntry*>& entries) {
        auto* grid = new QWidget;
        auto* layout = new QGridLayout(grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->setColumnStretch(0, 1);
        layout->setColumnStretch(1, 1);
        for (size_t i = 0; i < entries.size(); ++i) {
            const MCPCatalogEntry& entry = *entries[i];
            const CatalogTileFacts facts = catalogTileFacts(entry, m_provider, m_added);
            auto* tile = new CatalogTile(entry, facts);
            tile->setEnabled(!m_disabled && !m_busy && !facts.added && facts.usable);
            // The captured reference is to the catalog's entry, not to the local pointer list, so
            // it stays usable after rebuild() returns.
            connect(tile, &QAbstractButton::clicked, this, [this, &entry] { choose(entry); });
            layout->addWidget(tile, int(i / 2), int(i % 2));
            m_tiles.insert(entry.id, tile);
        }
        m_grids->addWidget(grid);
    };
    if (!others.empty())
        addGrid(others);
    if (!cloudflare.empty()) {
        m_grids->addWidget(settingsLabel(QStringLiteral("Cloudflare"), 12, QFont::DemiBold, true));
        addGrid(cloudflare);
    }
    if (others.empty() && cloudflare.empty())
        m_grids->addWidget(settingsLabel(QStringLiteral("No matching servers"), 12, QFont::Normal, true));
}

// A token or a placeholder value has to be asked for first, so such entries go through the prompt;
// the others are built with empty values and added at once.
void ProjectSettingsMCPCatalog::choose(const MCPCatalogEntry& entry)
{
    m_error->hide();
    if (entry.authentication(m_provider).needsToken() || !entry.placeholders.empty()) {
        m_browsing->hide();
        m_prompt = new ProjectSettingsMCPTokenPrompt(
            entry, m_provider, m_remote, [this] { closePrompt(); },
            [this](const ClaudeMCPServers::Server& server) {
                // Closes the prompt on success and passes the result on, because the prompt waits
                // for it to unlock its fields. A refused add leaves the prompt open with what was
                // typed.
                return receivedBy(this, m_add(server)).then(this, [this](bool added) {
                    if (added)
                        closePrompt();
                    return added;
                });
            });
        layout()->addWidget(m_prompt);
        m_prompt->setFocus();
        return;
    }
    // An exception from building the server or from the callback itself becomes the error text;
    // the result inside the returned future is not read here.
    try {
        m_add(entry.server(m_provider, {}, {}));
    } catch (const std::exception& error) {
        m_error->setText(QString::fromUtf8(error.what()));
        m_error->show();
    }
}

void ProjectSettingsMCPCatalog::closePrompt()
{
    if (!m_prompt)
        return;
    m_prompt->hide();
    // Deleted later because this can run from the prompt's own Back click or while its submit is
    // being answered. Hiding it first frees the space for the browsing area at once.
    m_prompt->deleteLater();
    m_prompt = nullptr;
    m_browsing->show();
}

} // namespace mirovanti
