#pragma once

#include "app/Widgets/ToolbarPopoverButton.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

namespace mirovanti {

class DesignPagePicker;
class SymbolButton;

// The page control of a preview header: a reload button and a button with
// the current page's name that opens the page picker below the pill. The
// owner keeps the selection: it hands in the artboards (names without
// ".tsx") and the one shown, and gets the person's choice back.
class DesignPagePill : public QWidget {
    Q_OBJECT
public:
    DesignPagePill(std::function<void(const QString&)> select, std::function<void()> reload, QWidget* parent = nullptr);

    // The design root, its artboard names and the one shown (none while there are none).
    void setPages(const QString& root, const QStringList& artboards, const std::optional<QString>& current);
    // The shown page's listed name, else its file name; "No pages" without one.
    QString pageName() const;
    SymbolButton* reloadButton() const { return m_reload; }
    QAbstractButton* pageButton() const { return m_page; }
    bool isOpen() const { return m_presenter.isShown(); }
    // The open popover's picker; none while closed.
    DesignPagePicker* picker() const;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void refresh();

    std::function<void(const QString&)> m_select;
    QString m_root;
    QStringList m_artboards;
    std::optional<QString> m_current;
    bool m_hovering = false;
    SymbolButton* m_reload;
    QAbstractButton* m_page;
    ToolbarPopoverPresenter m_presenter;
};

} // namespace mirovanti
