#pragma once

#include "core/Design/DesignExport.h"
#include "core/Design/WorkDesignContext.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <variant>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mirovanti {

class DesignWorkspaceServices;
class ProjectHost;

// "Export to Project": pick the destination, the format, the theme switch and
// the pages, see every file that will be written, then write them. A design of
// this machine plans at every change and writes itself into its linked or
// chosen folder; a design of a Work project plans and writes through its
// host's design services, into the Work folder only.
class DesignExportSheet : public QDialog {
    Q_OBJECT
public:
    DesignExportSheet(QString root, QStringList linkedFolders, std::optional<WorkDesignContext> context,
                      std::shared_ptr<ProjectHost> host, QWidget* parent = nullptr);
    ~DesignExportSheet() override;

    // The folders the export may write into, in the picker's order.
    QStringList allowed() const;
    const DesignExport::Options& options() const { return m_options; }
    const std::optional<DesignExport::Report>& report() const { return m_report; }
    // Runs the export of the shown plan, as the export button does.
    void exportFiles();

Q_SIGNALS:
    // A planning run published its plan or its failure.
    void planned();
    void exported();

protected:
    void changeEvent(QEvent* event) override;

private:
    using PlanResult = std::variant<DesignExportPlan, QString>; // the plan or its failure
    std::optional<PlanResult> plan() const;
    void choose();
    void togglePage(const QString& artboard, bool on);
    void setOptions(const DesignExport::Options& options);
    void startPlanning();
    std::unique_ptr<DesignWorkspaceServices> services() const;
    void reveal();
    void showReport(const DesignExport::Report& report);
    void refresh();
    void rebuildPages();

    QString m_root;
    QStringList m_linked;
    std::optional<WorkDesignContext> m_context;
    std::shared_ptr<ProjectHost> m_host;

    std::optional<QString> m_destination;
    std::optional<QString> m_chosen;
    DesignExport::Options m_options;
    QStringList m_artboards;
    std::optional<DesignExport::Report> m_report;
    std::optional<QString> m_error;
    std::optional<PlanResult> m_servicePlan;
    std::optional<DesignExportPlan> m_shownPlan;
    int m_planRun = 0; // a newer run makes the older ones publish nothing
    // Whether a planning run has ticked every page yet.
    bool m_pagesOffered = false;

    QStackedWidget* m_views;
    QComboBox* m_picker;
    QButtonGroup* m_format;
    QCheckBox* m_theme;
    QVBoxLayout* m_pages;
    QVBoxLayout* m_files;
    QLabel* m_errorLine;
    QPushButton* m_exportButton;
    QLabel* m_summary;
    QVBoxLayout* m_doneRows;
    QScrollArea* m_doneList;
};

namespace DesignExportActions {

// Asks where to save the design as a zip and makes it; an alert tells a failure.
void saveZip(const QString& root, const QString& name, QWidget* parent = nullptr);

} // namespace DesignExportActions

} // namespace mirovanti
