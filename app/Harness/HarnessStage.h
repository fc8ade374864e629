#pragma once

#include <QObject>
#include <QString>

namespace mirovanti {

struct Project;

// What a project shows on the stage beside its chat: nothing, or a browser.
// One stage per project; the thread views of its conversations follow it.
class HarnessStage : public QObject {
    Q_OBJECT
public:
    enum class Kind { none, browser };

    // The project's stage, made on first use and made anew (the old one
    // closed) when the project's folder has changed.
    static HarnessStage& stage(const Project& project);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

Q_SIGNALS:
    void kindChanged();

private:
    explicit HarnessStage(QString path);

    QString m_path;
    Kind m_kind = Kind::none;
};

} // namespace mirovanti
