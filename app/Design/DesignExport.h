#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace mirovanti {

// A design's export into a folder: what the export sheet plans and the
// person confirms, then writes. The design export installs its implementation
// at launch; until then an export is unavailable.
class DesignExport {
public:
    struct Options {
        QString format;
        bool includeTheme = true;
        QStringList pages;
    };
    struct Report {
        QStringList written;
        QStringList skipped;
    };
    struct Plan {
        QString root; // the design folder
        QString destination;
        Options options;
        QStringList files;
    };

    virtual ~DesignExport() = default;
    // Writes nothing.
    virtual Plan plan(const QString& root, const QString& destination, const Options& options) = 0;
    // Refuses a destination that is not one of the allowed folders.
    virtual Report run(const Plan& plan, const QStringList& allowed) = 0;

    static std::shared_ptr<DesignExport>& installed();
};

using DesignExportPlan = DesignExport::Plan;

} // namespace mirovanti
