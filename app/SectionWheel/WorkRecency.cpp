/*
 * Keeps a time stamp per project id and turns the stamps into sort keys. The constructor loads the
 * saved map; watch() follows a store's selection, and a newly selected id goes through note(),
 * which stamps it and saves the whole map. rank() reads the stamps without changing them.
 */
#include "app/SectionWheel/WorkRecency.h"

#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <QVariantMap>

namespace mirovanti {

namespace {

const QString recencyKey = QStringLiteral("notchSwitcherWorkRecency");

// Times are stored as seconds since the reference date, as the defaults keep no dates of their own.
bool isTime(const QVariant& value)
{
    // Integers count beside doubles, so a whole number of seconds is accepted; a string or a bool
    // is not.
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::ULongLong
        || type == QMetaType::Int;
}

} // namespace

WorkRecency& WorkRecency::shared()
{
    static WorkRecency recency(Defaults::standard());
    return recency;
}

WorkRecency::WorkRecency(Defaults& defaults, std::function<QDateTime()> now)
    : m_defaults(defaults)
    , m_now(std::move(now))
{
    const QVariant stored = m_defaults.value(recencyKey);
    // A record that is ignored, here or below, leaves the stamps empty, and the next note() then
    // overwrites it.
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = stored.toMap();
    // One value that is no time and the whole record is ignored.
    for (const QVariant& value : map)
        if (!isTime(value))
            return;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        if (const std::optional<QUuid> id = parseUuid(entry.key()))
            m_stamps.insert(*id, fromReferenceSeconds(entry.value().toDouble()));
}

WorkRecency::~WorkRecency()
{
    // The connection hangs on the store and its handler uses this object, so it must not outlive
    // it.
    QObject::disconnect(m_selection);
}

void WorkRecency::watch(ProjectStore& store)
{
    // The guarded pointer turns null when its store is destroyed, so a new store at the same
    // address is not taken for the old one.
    if (m_watched == &store)
        return;
    QObject::disconnect(m_selection);
    m_watched = &store;
    // Forgotten so that the new store's selection is stamped even if it is the project last seen
    // in the old one.
    m_lastSelected.reset();
    const auto selected = [this, watched = QPointer<ProjectStore>(&store)] {
        if (!watched)
            return;
        const std::optional<QUuid> id = watched->selectedProjectID();
        if (!id || id == m_lastSelected)
            return;
        m_lastSelected = id;
        note(*id);
    };
    m_selection = QObject::connect(&store, &ProjectStore::selectedProjectIDChanged, &store, selected);
    selected();
}

QDateTime WorkRecency::rank(const QUuid& id, const std::optional<QUuid>& selected) const
{
    // Later than a stamp from any ordinary clock, so the selected project sorts as the most
    // recent.
    static const QDateTime distantFuture(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
    if (selected == id)
        return distantFuture;
    return m_stamps.value(id, distantPast());
}

void WorkRecency::note(const QUuid& id)
{
    m_stamps.insert(id, m_now());
    QVariantMap stored;
    for (auto stamp = m_stamps.cbegin(); stamp != m_stamps.cend(); ++stamp)
        stored.insert(uuidText(stamp.key()), referenceSeconds(stamp.value()));
    m_defaults.setValue(recencyKey, stored);
}

} // namespace mirovanti
