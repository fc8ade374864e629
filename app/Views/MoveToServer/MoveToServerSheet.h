#pragma once

#include "app/Host/HostRecord.h"
#include "app/Host/MovePlan.h"
#include "app/Host/MoveResult.h"
#include "app/Models/Project.h"
#include "app/Views/Settings/HostPickerRow.h"
#include "app/Views/Sheets/SheetOverlay.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;

namespace mirovanti {

class HostRegistry;
class HostdClient;
class MoveProgressView;
class MoveResultView;
class ProjectMover;
class ProjectStore;
class SettingsModalEscape;
class SymbolView;

// The card that moves a local project to a server: it counts the folder, lets
// the person choose the server and the folder there, runs the move with its
// phases, and ends on what was moved, with the install commands to run there.
// The folder on this computer is never changed.
class MoveToServerSheet : public QWidget {
public:
    MoveToServerSheet(Project project, ProjectStore& store, HostRegistry& registry, std::function<void()> dismiss,
                      QWidget* parent = nullptr);
    ~MoveToServerSheet() override;

    // "12.3 s" under a minute, else "2 min 05 s".
    static QString duration(double seconds);
    // The daemon client of the host's live connection; none while it is not connected.
    static std::shared_ptr<HostdClient> client(const HostRegistry& registry, const QString& hostID);

    ProjectMover& mover() const { return *m_mover; }
    const std::optional<QString>& hostID() const { return m_hostID; }
    void chooseHost(const QString& id);
    const std::optional<MovePlan>& plan() const { return m_plan; }
    const std::optional<MoveResult>& result() const { return m_result; }
    bool canMove() const;
    void move();

    QLabel* titleLabel() const { return m_title; }
    QComboBox* hostPicker() const { return m_hostRow->picker(); }
    QLabel* hostStatusLabel() const { return m_hostRow->statusLabel(); }
    QAbstractButton* connectButton() const { return m_hostRow->connectButton(); }
    SymbolView* connectedMark() const { return m_hostRow->connectedMark(); }
    QLineEdit* destinationField() const { return m_destination; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* excludedLabel() const { return m_excluded; }
    QWidget* warningsBox() const { return m_warnings; }
    QLabel* noteLabel() const { return m_note; }
    QWidget* form() const { return m_form; }
    MoveProgressView* progressView() const { return m_progress; }
    MoveResultView* resultView() const { return m_resultView; }
    QLabel* errorLabel() const { return m_error; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* moveButton() const { return m_moveButton; }
    QAbstractButton* doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const HostRecord* selected() const;
    HostConnectionState::Kind selectedState() const;
    QString prefillKey() const;
    void refresh();
    void refreshPlan();
    void prefill();
    void submit();
    void close();

    Project m_project;
    ProjectStore& m_store;
    HostRegistry& m_registry;
    std::function<void()> m_dismiss;
    std::unique_ptr<ProjectMover> m_mover;
    std::optional<QString> m_hostID;
    bool m_destinationEdited = false;
    std::optional<MovePlan> m_plan;
    std::optional<QString> m_errorText;
    std::optional<MoveResult> m_result;
    bool m_shown = false;
    std::optional<QString> m_prefilledFor;
    int m_prefillRun = 0;

    QLabel* m_title;
    QWidget* m_form;
    HostPickerRow* m_hostRow;
    QLineEdit* m_destination;
    QWidget* m_counting;
    QLabel* m_summary;
    QLabel* m_excluded;
    QWidget* m_warnings;
    QLabel* m_note;
    MoveProgressView* m_progress;
    MoveResultView* m_resultView = nullptr;
    QLabel* m_error;
    QAbstractButton* m_cancel;
    QAbstractButton* m_moveButton;
    QAbstractButton* m_done;
    std::unique_ptr<SettingsModalEscape> m_escape;
};

// The move card over the main window while the store holds a project to move.
class MoveToServerOverlay : public SheetOverlay {
public:
    MoveToServerOverlay(ProjectStore& store, HostRegistry& registry, QWidget* host);

    MoveToServerSheet* sheet() const { return static_cast<MoveToServerSheet*>(SheetOverlay::sheet()); }
};

} // namespace mirovanti
