#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace mirovanti {

// The user defaults: one JSON file per domain in the user's configuration
// folder, read and written through QSettings so booleans, numbers, data and
// dictionaries keep their types. Keys are used exactly as the features name them.
class Defaults {
public:
    // The application's own domain (AppPaths::bundleID).
    static Defaults& standard();

    explicit Defaults(const QString& domain);
    ~Defaults();

    // File of a domain; whether it exists.
    static QString domainPath(const QString& domain);
    static bool domainExists(const QString& domain);

    bool contains(const QString& key) const;
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    // The value under the key when it has that type; a value of another type
    // reads as missing, as if nothing were stored.
    std::optional<bool> storedBool(const QString& key) const;
    std::optional<qint64> storedInteger(const QString& key) const;
    std::optional<double> storedDouble(const QString& key) const; // any number
    std::optional<QString> storedString(const QString& key) const;
    // A dictionary whose values are all texts.
    std::optional<QVariantMap> storedStringMap(const QString& key) const;
    QStringList keys() const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    // Where a file that could not be read was kept (it started fresh); the
    // launch says so once and clears it.
    QString unreadableFile;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace mirovanti
