/*
 * Moves keychain items from the unprotected side to the protected one, one at a time, with two
 * user defaults entries as its memory: a decision that ends the migration and a marker for the
 * copy under way. pending() works out what is left from both sides and these entries; move() and
 * signInAgain() finish by writing the decision, after which pending() returns nothing.
 */
#include "core/Security/KeychainMigration.h"

#include "core/Foundation/Defaults.h"

#include <QSet>

namespace mirovanti {

std::optional<KeychainItem> KeychainMigration::inFlight() const
{
    const QVariant stored = m_defaults.value(inFlightKey);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    try {
        const Json json = parseJson(stored.toByteArray());
        return JsonDecoder(json).decode<KeychainItem>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::vector<KeychainItem> KeychainMigration::pending() const
{
    if (!m_store.protected_() || m_defaults.value(decisionKey).typeId() == QMetaType::QString)
        return {};
    const std::optional<KeychainItem> interrupted = inFlight();
    std::vector<KeychainItem> out;
    for (const QString& service : services) {
        QSet<KeychainItem> copied;
        for (const KeychainItem& item : m_store.backend().items(service, true))
            copied.insert(item);
        // An item already on the protected side is skipped, unless it is the interrupted one,
        // whose copy was never confirmed.
        for (const KeychainItem& item : m_store.backend().items(service, false))
            if (!copied.contains(item) || item == interrupted)
                out.push_back(item);
    }
    return out;
}

void KeychainMigration::move() const
{
    KeychainBackend& backend = m_store.backend();
    for (const KeychainItem& item : pending()) {
        const std::optional<QByteArray> value = backend.read(item, false);
        if (!value)
            continue;
        // The marker is set before the write and cleared after the check, so a crash or throw in
        // between leaves the item pending.
        m_defaults.setValue(inFlightKey, dumpJson(item.toJson()));
        backend.write(*value, item, true);
        if (backend.read(item, true) != value)
            throw KeychainStore::Failure::invalidData();
        m_defaults.remove(inFlightKey);
        try {
            backend.remove(item, false);
        } catch (const KeychainStore::Failure&) {
            // The copy is safe; a leftover original is no longer offered.
        }
    }
    m_defaults.setValue(decisionKey, QStringLiteral("moved"));
}

void KeychainMigration::signInAgain() const
{
    if (const std::optional<KeychainItem> item = inFlight()) {
        m_store.backend().remove(*item, true);
        m_defaults.remove(inFlightKey);
    }
    m_defaults.setValue(decisionKey, QStringLiteral("signInAgain"));
}

} // namespace mirovanti
