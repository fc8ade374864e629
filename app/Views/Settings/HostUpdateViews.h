#pragma once

// What the user sees of the host daemon updates: the status line of a host
// row in the Hosts settings, the update dialog, and the banner over the main
// window that announces the first pending notice and presents the dialog.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace mirovanti {

class HostRegistry;
class HostUpdates;
class SettingsModalSurface;

struct HostUpdateStatus {
    std::optional<QString> version;
    QString message;
    bool canUpdate = false;
    std::function<void()> action;
};

// "Hostd <version>" over the status line, and "Update Host…" when offered.
class HostUpdateStatusView : public QWidget {
public:
    explicit HostUpdateStatusView(QWidget* parent = nullptr);
    void setStatus(HostUpdateStatus status);

    QLabel* versionLabel() const { return m_version; }
    QLabel* messageLabel() const { return m_message; }
    QAbstractButton* updateButton() const { return m_update; }

protected:
    void changeEvent(QEvent* event) override;

private:
    HostUpdateStatus m_status;
    QLabel* m_version;
    QLabel* m_message;
    QAbstractButton* m_update;
};

// The update dialog of the selected host.
class HostUpdateSheet : public QWidget {
public:
    static constexpr int sheetWidth = 520;

    HostUpdateSheet(HostUpdates& updates, HostRegistry& registry, QWidget* parent = nullptr);

    QLabel* versionsLabel() const { return m_versions; }
    QLabel* workingLabel() const { return m_working; }
    QLabel* unknownLabel() const { return m_unknown; }
    QWidget* progress() const { return m_progress; }
    QPlainTextEdit* logView() const { return m_log; }
    QAbstractButton* closeButton() const { return m_close; }
    QAbstractButton* updateButton() const { return m_update; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    HostUpdates& m_updates;
    HostRegistry& m_registry;
    QLabel* m_versions;
    QLabel* m_working;
    QLabel* m_unknown;
    QWidget* m_progress;
    QPlainTextEdit* m_log;
    QAbstractButton* m_close;
    QAbstractButton* m_update;
};

// Lays the banner over the top centre of its host widget while the first
// notice's host is connected with its release on offer, and presents the
// dialog while a host is selected.
class HostUpdateOverlay : public QObject {
public:
    HostUpdateOverlay(HostUpdates& updates, HostRegistry& registry, QWidget* host);

    // The banner; hidden while there is nothing to announce.
    QWidget* banner() const { return m_banner; }
    QLabel* bannerText() const { return m_text; }
    QAbstractButton* bannerUpdateButton() const { return m_bannerUpdate; }
    QAbstractButton* bannerCloseButton() const { return m_bannerClose; }
    HostUpdateSheet* sheet() const { return m_sheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeBanner();

    HostUpdates& m_updates;
    HostRegistry& m_registry;
    QPointer<QWidget> m_host;
    QWidget* m_banner;
    QLabel* m_text;
    QAbstractButton* m_bannerUpdate;
    QAbstractButton* m_bannerClose;
    QString m_bannerHost;
    QPointer<SettingsModalSurface> m_surface;
    QPointer<HostUpdateSheet> m_sheet;
};

} // namespace mirovanti
