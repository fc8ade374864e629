#pragma once

#include "app/Design/DesignArtboardView.h"
#include "core/Design/DesignDevice.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QScrollArea;

namespace mirovanti {

class DesignPagePill;
class DesignPhoneFrame;

// A value the host keeps and the pane reads and writes.
template <typename T>
struct DesignBinding {
    std::function<T()> get;
    std::function<void(T)> set;
};

// One page of a design shown live at 100 %: at the pane's full width for
// desktop, 768 points for tablet (centred, or scrolling sideways), or on the
// screen of the phone frame. A header holds the host's leading view, the
// page pill, the device picker with its size label, the reduced-motion
// toggle and the host's accessory; the pane reads nothing from the design
// folder itself. Device, refresh key and measured width are its own state.
class DesignLivePreview : public QWidget {
    Q_OBJECT
public:
    DesignLivePreview(QString root, QStringList artboards, DesignBinding<std::optional<QString>> selected,
                      DesignBinding<bool> reducedMotion, DesignDevice initialDevice,
                      std::function<void(const DesignArtboardView::Status&)> onStatus = {},
                      QWidget* accessory = nullptr, QWidget* leading = nullptr, QWidget* parent = nullptr);

    // The host's list changed.
    void setArtboards(const QStringList& artboards);
    // The host's bindings changed: the page follows.
    void refresh();

    const QString& root() const { return m_root; }
    const QStringList& artboards() const { return m_artboards; }
    std::optional<QString> current() const;
    DesignDevice device() const { return m_device; }
    void setDevice(DesignDevice device);
    int refreshKey() const { return m_refreshKey; }
    double availableWidth() const { return m_availableWidth; }
    // The size label's number: the measured width truncated on desktop, else the device's width.
    static int shownWidth(DesignDevice device, double availableWidth);
    QString sizeText() const;
    int viewportWidth() const;

    DesignArtboardView* artboardView() const { return m_view; }
    DesignPhoneFrame* phoneFrame() const { return m_phone; }
    QScrollArea* scroller() const { return m_scroller; }
    DesignPagePill* pill() const { return m_pill; }
    QAbstractButton* deviceButton(DesignDevice device) const;
    QLabel* sizeLabel() const { return m_sizeLabel; }
    QAbstractButton* reducedMotionToggle() const { return m_reducedMotion; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* header() const { return m_header; }
    // How many rows the header takes at the pane's width: one when everything
    // fits, up to four in a narrow pane.
    int headerRows() const { return m_headerRows; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void rebuildContent();
    void placeContent();
    void layoutHeader();
    DesignArtboardView::Value viewValue() const;
    void updateHeader();
    void applyColours();

    QString m_root;
    QStringList m_artboards;
    DesignBinding<std::optional<QString>> m_selected;
    DesignBinding<bool> m_reducedMotionBinding;
    std::function<void(const DesignArtboardView::Status&)> m_onStatus;
    DesignDevice m_device;
    int m_refreshKey = 0;
    double m_availableWidth = 0;

    QWidget* m_header;
    // The host may take these back, or delete them, first.
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_accessory;
    DesignPagePill* m_pill;
    QWidget* m_devicePicker;
    QButtonGroup* m_devices;
    QLabel* m_sizeLabel;
    QWidget* m_toggle;
    QAbstractButton* m_reducedMotion;
    QWidget* m_divider;
    QWidget* m_content;
    QLabel* m_empty;
    QScrollArea* m_scroller = nullptr;
    QWidget* m_stage = nullptr; // the scrolled content
    DesignPhoneFrame* m_phone = nullptr;
    QPointer<DesignArtboardView> m_view;
    std::optional<QString> m_viewArtboard;
    int m_headerRows = 1;
};

} // namespace mirovanti
