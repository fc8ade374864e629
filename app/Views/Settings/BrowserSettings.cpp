/*
 * Edits the browser settings, shows how much history and how many bookmarks are stored, and
 * imports both from other browsers. Settings go through AppSettings and are reloaded by
 * showSettings, while the counts come from BrowserStore and the list of sources from the Importer
 * passed in. Each time the pane is shown, the history count and the source rows are fetched anew.
 * An import reads on a worker thread and merges back on the pane's own thread, with m_importing
 * allowing one at a time.
 */
#include "app/Views/Settings/BrowserSettings.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Web/BrowserStore.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Each item keeps its stored value as item data beside its label, so handlers write the data and
// showSettings finds the item by it, whatever the label says.
QComboBox* browserSettingsPicker(const QList<std::pair<QString, QVariant>>& items)
{
    auto* picker = new QComboBox;
    picker->setFixedWidth(260);
    for (const auto& [label, value] : items)
        picker->addItem(label, value);
    return picker;
}

} // namespace

BrowserSettings::Importer BrowserSettings::installedBrowsers()
{
    // Both reads happen in one call, so a single background task yields the whole pair. This
    // function runs off the main thread and must not touch widgets or the pane's state.
    return {&BrowserImporter::availableSources, [](const ImportSource& source) {
                return Read(BrowserImporter::bookmarks(source), BrowserImporter::history(source, 1500));
            }};
}

BrowserSettings::BrowserSettings(AppSettings& settings, BrowserStore& store, Importer importer, QWidget* parent)
    : SettingsForm(parent)
    , m_settings(settings)
    , m_store(store)
    , m_importer(std::move(importer))
{
    auto* search = new SettingsGroup;
    m_engine = browserSettingsPicker({{QStringLiteral("Google"), QStringLiteral("google")},
                               {QStringLiteral("DuckDuckGo"), QStringLiteral("duckduckgo")},
                               {QStringLiteral("Bing"), QStringLiteral("bing")},
                               {QStringLiteral("Brave"), QStringLiteral("brave")}});
    connect(m_engine, &QComboBox::activated, this,
            [this](int index) { m_settings.setSearchEngineName(m_engine->itemData(index).toString()); });
    search->addLabeled(QStringLiteral("Search engine"), m_engine);
    search->addWidget(settingsCaption(QStringLiteral("Anything in the address bar that isn't a URL is searched here.")));
    addSection(search);

    auto* memory = new SettingsGroup(QStringLiteral("Memory"));
    // The item data is the number of minutes, with 0 for never; one hour is therefore stored as
    // 60.
    m_unload = browserSettingsPicker({{QStringLiteral("Never"), 0},
                               {QStringLiteral("After 5 min"), 5},
                               {QStringLiteral("After 15 min"), 15},
                               {QStringLiteral("After 30 min"), 30},
                               {QStringLiteral("After 1 hour"), 60}});
    connect(m_unload, &QComboBox::activated, this,
            [this](int index) { m_settings.setIdleTabDiscardMinutes(m_unload->itemData(index).toInt()); });
    memory->addLabeled(QStringLiteral("Unload background tabs"), m_unload);
    m_pinned = memory->addToggle(QStringLiteral("Reload pinned apps when memory runs low"));
    connect(m_pinned, &QAbstractButton::toggled, this, [this](bool on) { m_settings.setRecyclePinnedUnderPressure(on); });
    memory->addWidget(settingsCaption(QStringLiteral(
        "A background page keeps its whole DOM in memory. Unloading frees it; the tab reloads when you return.")));
    addSection(memory);

    auto* data = new SettingsGroup;
    m_history = settingsLabel(QString(), 13, QFont::Normal, true);
    data->addLabeled(QStringLiteral("History"), m_history);
    m_bookmarks = settingsLabel(QString(), 13, QFont::Normal, true);
    data->addLabeled(QStringLiteral("Bookmarks"), m_bookmarks);
    auto* clear = new QPushButton(QStringLiteral("Clear History"));
    QPalette red = clear->palette();
    red.setColor(QPalette::ButtonText, QColor(0xff, 0x3b, 0x30));
    clear->setPalette(red);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        m_store.clearHistory();
        // showCounts prints the cached number and does not ask the store for it, so the cache has
        // to be reset by hand before the label is redrawn.
        m_historyCount = 0;
        showCounts();
    });
    m_clear = clear;
    auto* clearRow = new QWidget;
    auto* clearLayout = new QHBoxLayout(clearRow);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(clear);
    clearLayout->addStretch();
    data->addWidget(clearRow);
    addSection(data);

    auto* imports = new SettingsGroup(QStringLiteral("Import bookmarks & history"));
    auto* sources = new QWidget;
    m_sourceRows = new QVBoxLayout(sources);
    m_sourceRows->setContentsMargins(0, 0, 0, 0);
    m_sourceRows->setSpacing(12);
    imports->addWidget(sources);
    m_status = settingsCaption(QString());
    m_status->hide();
    imports->addWidget(m_status);
    imports->addWidget(settingsCaption(QStringLiteral("Reads Chrome, Brave, Edge, Vivaldi and friends. Nothing is written back.")));
    addSection(imports);

    showSettings();
    // The history count is still its initial 0 at this point. The real one is read in showEvent,
    // before the pane is first seen.
    showCounts();
    connect(&m_settings, &AppSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("searchEngine") || key == QLatin1String("idleTabDiscardMinutes")
            || key == QLatin1String("recyclePinnedUnderPressure"))
            showSettings();
    });
    // A change in the store refreshes the bookmark figure, which is read on the spot, while the
    // history figure is repeated from m_historyCount.
    connect(&m_store, &BrowserStore::changed, this, &BrowserSettings::showCounts);
}

void BrowserSettings::showEvent(QShowEvent* event)
{
    SettingsForm::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They skip the count and the rebuilding of the source rows.
    if (event->spontaneous())
        return;
    m_historyCount = m_store.historyCount();
    showCounts();
    showSources();
}

void BrowserSettings::showSettings()
{
    // A stored value not offered selects nothing.
    m_engine->setCurrentIndex(m_engine->findData(m_settings.searchEngineName()));
    m_unload->setCurrentIndex(m_unload->findData(m_settings.idleTabDiscardMinutes()));
    // The note records the label on display, which is empty when the stored engine matches none of
    // the items.
    Diagnostics::note(QStringLiteral("browserSearchEngine"), m_engine->currentText());
    const QSignalBlocker quiet(m_pinned);
    m_pinned->setChecked(m_settings.recyclePinnedUnderPressure());
}

void BrowserSettings::showCounts()
{
    m_history->setText(QString::number(m_historyCount) + QStringLiteral(" pages"));
    m_bookmarks->setText(QString::number(m_store.bookmarks().size()));
}

void BrowserSettings::showSources()
{
    // takeAt hands over the layout item but not the widget inside it, so both are deleted.
    // Deleting the widgets at once relies on this method being called from showEvent and not from
    // the click of a button in one of these rows.
    while (QLayoutItem* item = m_sourceRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old buttons were deleted with their rows, and setImporting walks this list, so stale
    // pointers must be gone before new buttons are added.
    m_importButtons.clear();
    const QList<ImportSource> sources = m_importer.sources();
    if (sources.isEmpty())
        m_sourceRows->addWidget(settingsCaption(QStringLiteral("No Chrome-family browser found on this computer.")));
    for (const ImportSource& source : sources) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* name = settingsLabel(source.name, 13, QFont::Normal, false);
        layout->addWidget(name, 1);
        auto* button = new QPushButton(QStringLiteral("Import"));
        button->setAccessibleName(QStringLiteral("Import from ") + source.name);
        QFont small = button->font();
        // Scales the button text in proportion to the default font: a 13 point font becomes 11
        // points.
        small.setPointSizeF(small.pointSizeF() * 11 / 13);
        button->setFont(small);
        // The rows can be rebuilt while an import is running, for example when the pane is hidden
        // and shown again. The new buttons then start disabled until setImporting(false) reaches
        // them.
        button->setEnabled(!m_importing);
        // The source is captured by value because the list it comes from ends with this method,
        // long before a click.
        connect(button, &QAbstractButton::clicked, this, [this, source] { importFrom(source); });
        layout->addWidget(button);
        m_sourceRows->addWidget(row);
        m_importButtons.append(button);
    }
}

void BrowserSettings::setImporting(bool importing)
{
    m_importing = importing;
    for (QAbstractButton* button : m_importButtons)
        button->setEnabled(!importing);
}

void BrowserSettings::importFrom(const ImportSource& source)
{
    // Disabled buttons already prevent a second click; this check keeps the rule of one import at
    // a time for any other call.
    if (m_importing)
        return;
    setImporting(true);
    m_status->setText(QStringLiteral("Importing from ") + source.name + QStringLiteral("\u2026"));
    m_status->show();
    // The pane owns the watcher, so if the pane is destroyed during a read the watcher goes too
    // and the handler below never runs on a dead object.
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcher<Read>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Read read = watcher->result();
        const BrowserStore::ImportResult added = m_store.merge(read.first, read.second);
        // The merge may have added pages, so the cached count is read again before showCounts
        // prints it.
        m_historyCount = m_store.historyCount();
        showCounts();
        // One new entry of either kind is enough for the first message: 0 bookmarks and 12 pages
        // reads \"Imported 0 bookmarks and 12 pages.\"
        m_status->setText(added.bookmarks + added.pages > 0
                              ? QStringLiteral("Imported %1 bookmarks and %2 pages.").arg(added.bookmarks).arg(added.pages)
                              : QStringLiteral("Nothing new to import."));
        setImporting(false);
    });
    // The future is set after finished is connected, so even a very quick read is reported. The
    // read function and the source are copied into the task, which therefore holds no reference to
    // the pane.
    watcher->setFuture(QtConcurrent::run(m_importer.read, source));
}

} // namespace mirovanti
