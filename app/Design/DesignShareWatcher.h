#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace mirovanti {

class FileWatch;

// Tells a shared design's controller that its root, artboards/, assets/ or
// fonts/ folder changed (an entry added, removed or renamed, or the folder
// itself deleted or moved). Each event rescans which of the four folders exist
// and then calls `onChange`, on the main thread; debouncing is the caller's.
class DesignShareWatcher : public QObject {
public:
    DesignShareWatcher(QString root, std::function<void()> onChange, QObject* parent = nullptr);
    ~DesignShareWatcher() override;

    void stop();
    // The folders the last scan found, in the order root, artboards, assets, fonts.
    const QStringList& watched() const { return m_watched; }

private:
    void watch();

    QString m_root;
    std::function<void()> m_onChange;
    std::vector<std::unique_ptr<FileWatch>> m_sources;
    QStringList m_watched;
};

} // namespace mirovanti
