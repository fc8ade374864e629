#pragma once

#include "app/Design/DesignMigration.h"

#include <QDialog>
#include <QUuid>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class Defaults;
class DesignWorkspace;

// "New Project": a name and a starting template and, for the app-level
// designs, the folder the design goes into and the folders its agent may
// read. Creates through the workspace's store under one id made with the
// sheet, so a retry after a failure makes the same project; closes only on
// Cancel or a creation that succeeded.
class DesignNewProjectSheet : public QDialog {
    Q_OBJECT
public:
    DesignNewProjectSheet(DesignWorkspace& workspace, std::function<void(const DesignProject&)> onCreate,
                          Defaults& defaults, QWidget* parent = nullptr);

    const QUuid& projectID() const { return m_projectID; }
    const std::optional<QString>& parentFolder() const { return m_parent; }
    const QStringList& linkedFolders() const { return m_linked; }
    bool isCreating() const { return m_creating; }
    // The folder the new design gets, with the home folder as "~"; app-level only.
    QString destination() const;
    void chooseParent();
    void chooseLinkedFolders();
    void create();

    QLineEdit* nameField() const { return m_name; }
    QComboBox* templatePicker() const { return m_template; }
    QLabel* errorLine() const { return m_errorLine; }
    QLabel* destinationLine() const { return m_destination; }
    QWidget* locationSection() const { return m_location; }
    QWidget* linkedSection() const { return m_linkedSection; }
    QPushButton* createButton() const { return m_create; }
    QAbstractButton* defaultLocationButton() const { return m_defaultLocation; }
    QAbstractButton* chosenLocationButton() const { return m_chosenLocation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void rebuildLinked();
    void fail(const QString& message);
    void finish(const DesignProject& project);

    DesignWorkspace& m_workspace;
    std::function<void(const DesignProject&)> m_onCreate;
    Defaults& m_defaults;
    const QUuid m_projectID = QUuid::createUuid();
    std::optional<QString> m_parent;
    QStringList m_linked;
    bool m_creating = false;

    QLineEdit* m_name;
    QWidget* m_location = nullptr;
    QAbstractButton* m_defaultLocation = nullptr;
    QAbstractButton* m_chosenLocation = nullptr;
    QLabel* m_destination = nullptr;
    QWidget* m_linkedSection = nullptr;
    QScrollArea* m_linkedScroll = nullptr;
    QVBoxLayout* m_linkedRows = nullptr;
    QComboBox* m_template;
    QLabel* m_errorLine;
    QPushButton* m_create;
};

} // namespace mirovanti
