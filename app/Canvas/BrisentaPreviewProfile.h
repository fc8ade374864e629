#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QWebEngineProfile;

namespace mirovanti {

class DesignPreviewProfile;
namespace DesignRuntime {
class SchemeHandler;
}

// The one off-the-record web profile of a canvas design folder, shared by
// its live artboards and its shots and never by the browser or another
// project. The five scripts its pages name are answered from the copies
// shipped with the program; Google Fonts stylesheets still go out.
class BrisentaPreviewProfile {
public:
    static std::shared_ptr<BrisentaPreviewProfile> forDesignDir(const QString& designDir);
    // The folder the shipped scripts are read from by the profiles made from
    // now on; none restores the installed one.
    static void useScripts(const std::optional<QString>& directory);

    explicit BrisentaPreviewProfile(const QString& designDir);
    ~BrisentaPreviewProfile();

    QWebEngineProfile* profile() const;
    DesignRuntime::SchemeHandler* handler() const;
    // Every address answered from a shipped copy, in order.
    const QList<QUrl>& redirected() const;
    // Every address outside the page's own scheme that went out unchanged.
    const QList<QUrl>& passed() const;

private:
    class Interceptor;

    QString m_designDir;
    std::unique_ptr<DesignPreviewProfile> m_design;
    std::unique_ptr<Interceptor> m_interceptor;
};

} // namespace mirovanti
