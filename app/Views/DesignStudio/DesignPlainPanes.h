#pragma once

// Plain stand-ins for the design section's projects list, studio pane and
// new-design sheet, until the design tab's own views take their places.

#include <QDialog>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

class DesignLivePreview;
class DesignPickerOverlay;
class DesignSectionView;
class DesignWorkspace;

// The workspace's designs as a list of names; a click opens one.
class DesignPlainProjects : public QWidget {
public:
    explicit DesignPlainProjects(DesignSectionView& section, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void open(const QUuid& id);

    DesignSectionView& m_section;
    QVBoxLayout* m_list;
};

// The presented design's live preview, with the pick overlay over it;
// "Choose a design to open its studio." while none is presented.
class DesignPlainStudio : public QWidget {
public:
    explicit DesignPlainStudio(DesignWorkspace& workspace, QWidget* parent = nullptr);

    DesignLivePreview* preview() const { return m_preview; }
    DesignPickerOverlay* overlay() const { return m_overlay; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    DesignWorkspace& m_workspace;
    std::optional<QString> m_root;
    QStringList m_artboards;
    bool m_reducedMotion = false;
    QLabel* m_empty;
    DesignLivePreview* m_preview = nullptr;
    DesignPickerOverlay* m_overlay;
};

// A name and Create: makes the design in the workspace and selects it.
class DesignPlainNewProjectSheet : public QDialog {
public:
    DesignPlainNewProjectSheet(DesignWorkspace& workspace, std::function<void(const QUuid&)> onCreate,
                               QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLabel* errorLabel() const { return m_error; }

private:
    void create();

    DesignWorkspace& m_workspace;
    std::function<void(const QUuid&)> m_onCreate;
    QLineEdit* m_name;
    QLabel* m_error;
    bool m_creating = false;
};

} // namespace mirovanti
