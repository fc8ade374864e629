#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace mirovanti {

class SymbolButton;

// The page control of a preview header: a reload button and a button with
// the current page's name that opens the design's page menu.
class DesignPagePill : public QWidget {
    Q_OBJECT
public:
    DesignPagePill(std::function<void(const QString&)> select, std::function<void()> reload, QWidget* parent = nullptr);

    // The design root, its artboard names and the one shown (none while there are none).
    void setPages(const QString& root, const QStringList& artboards, const std::optional<QString>& current);
    QString pageName() const;
    SymbolButton* reloadButton() const { return m_reload; }
    QToolButton* pageButton() const { return m_page; }
    QMenu* menu() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> m_select;
    SymbolButton* m_reload;
    QToolButton* m_page;
    QMenu* m_menu;
};

} // namespace mirovanti
