#pragma once

#include "core/Models/TintColor.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace mirovanti {

class SymbolButton;
class WebController;

// The stage's toolbar over one page: back, forward, reload or stop, the
// address field, open in the person's browser and close, with a progress
// line along its bottom edge while the page loads. The address field keeps
// what the person types while it has focus; otherwise it follows the page.
class StageToolbar : public QWidget {
    Q_OBJECT
public:
    // `openExternal` is handed an http or https address only.
    StageToolbar(WebController& controller, TintColor tint, std::function<void()> onClose,
                 std::function<void(const QUrl&)> openExternal, QWidget* parent = nullptr);

    // The progress line's width, none while the page is not loading.
    std::optional<qreal> progressWidth() const;
    // A load that has just started already shows 3 %.
    static std::optional<qreal> progressLine(bool isLoading, double progress, qreal width);
    // The colour back and forward are drawn in, enabled or not.
    static QColor buttonColour(bool enabled, const QPalette& palette);
    // The address to open outside from the page's address text; none unless http or https.
    static std::optional<QUrl> externalAddress(const QString& address);

    SymbolButton* backButton() const { return m_back; }
    SymbolButton* forwardButton() const { return m_forward; }
    // The third button: "xmark" (stop) while the page loads, else "arrow.clockwise" (reload).
    SymbolButton* reloadButton() const;
    QString reloadSymbol() const;
    QLineEdit* addressField() const { return m_address; }
    SymbolButton* openButton() const { return m_open; }
    SymbolButton* closeButton() const { return m_close; }

Q_SIGNALS:
    // The field's text on Return, exactly as typed; the controller loads it.
    void loadRequested(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void recolour();

    QPointer<WebController> m_controller;
    TintColor m_tint;
    std::function<void(const QUrl&)> m_openExternal;
    SymbolButton* m_back;
    SymbolButton* m_forward;
    SymbolButton* m_reload;
    SymbolButton* m_stop;
    QLineEdit* m_address;
    SymbolButton* m_open;
    SymbolButton* m_close;
    QString m_shownAddress;
};

} // namespace mirovanti
