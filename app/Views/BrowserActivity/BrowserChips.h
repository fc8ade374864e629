#pragma once

#include <QAbstractButton>
#include <QUuid>
#include <functional>

namespace mirovanti {

class GlobalBrowser;

// A numbered citation under a reply: the cited tab's dot and its number; a
// press makes that tab the selected tab of the app-wide browser.
class BrowserCiteChip : public QAbstractButton {
    Q_OBJECT
public:
    BrowserCiteChip(int n, const QUuid& tabID, const QString& host, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid m_tabID;
    GlobalBrowser& m_browser;
};

// "Using skill" with a skill's name, under a message that called it; a press runs `onOpen`.
class BrowserSkillChip : public QAbstractButton {
    Q_OBJECT
public:
    BrowserSkillChip(const QString& name, std::function<void()> onOpen, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
};

} // namespace mirovanti
