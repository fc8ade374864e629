#pragma once

#include <QWidget>

namespace mirovanti {

// A service's mark on a rounded tile: its initials in a colour of its own,
// taken from the service's slug, so every service keeps one look.
class ServiceLogo : public QWidget {
public:
    ServiceLogo(const QString& slug, const QString& title, int size, QWidget* parent = nullptr);

    // One or two letters of the title: the first letters of its first two words.
    static QString initials(const QString& title);
    // Grey instead of the service's colour, for a service that cannot be chosen.
    void setDesaturated(bool desaturated);
    bool isDesaturated() const { return m_desaturated; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_slug;
    QString m_title;
    int m_size;
    bool m_desaturated = false;
};

} // namespace mirovanti
