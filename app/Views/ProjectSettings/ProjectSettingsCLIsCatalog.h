#pragma once

#include <QSet>
#include <QWidget>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace mirovanti {

class ProjectSettingsCLIsModel;
class ProjectSettingsPillButton;
struct CLICatalogEntry;

// The built-in tools as a searchable two-column grid of tiles, marking those
// the project has, those not installed here and those that cannot be kept
// apart per project; a link switches to the form of a custom tool. Every
// value that outlives the view is the pane model's.
class ProjectSettingsCLIsCatalog : public QWidget {
public:
    explicit ProjectSettingsCLIsCatalog(ProjectSettingsCLIsModel& model, QWidget* parent = nullptr);

    // The subtitle of a tile: why it cannot be used, its sign-in command, or "Paste token".
    static QString subtitle(const CLICatalogEntry& entry);

    // Catalog ids whose command the last scan found; a remote project is never scanned.
    const QSet<QString>& installed() const { return m_installed; }
    bool scanned() const { return m_scans > 0; }

    QLineEdit* searchField() const { return m_search; }
    // The tile of a catalog id while the grid shows it.
    QAbstractButton* tile(const QString& id) const;
    QLabel* emptyMessage() const { return m_empty; }
    QAbstractButton* customLink() const { return m_customLink; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* commandField() const { return m_command; }
    QLineEdit* signInField() const { return m_signIn; }
    QLineEdit* variableField() const { return m_variable; }
    ProjectSettingsPillButton* addButton() const { return m_add; }
    ProjectSettingsPillButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeBrowser();
    QWidget* makeCustomForm();
    void refresh();
    void rebuildGrid();
    void scan();
    void notePlaces();

    ProjectSettingsCLIsModel& m_model;
    QSet<QString> m_installed;
    int m_scans = 0;
    std::optional<QString> m_gridShape; // what the grid was built for
    QStackedWidget* m_stack;
    QLineEdit* m_search = nullptr;
    QWidget* m_gridBox = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_empty = nullptr;
    QAbstractButton* m_customLink = nullptr;
    QHash<QString, QAbstractButton*> m_tiles;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_command = nullptr;
    QLineEdit* m_signIn = nullptr;
    QLineEdit* m_variable = nullptr;
    ProjectSettingsPillButton* m_add = nullptr;
    ProjectSettingsPillButton* m_cancel = nullptr;
};

} // namespace mirovanti
