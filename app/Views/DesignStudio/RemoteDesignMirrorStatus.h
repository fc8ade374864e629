#pragma once

// The notice over a server design's studio while its local mirror is behind
// the server; hidden otherwise.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mirovanti {

class RemoteDesignMirror;

class RemoteDesignMirrorStatus : public QWidget {
    Q_OBJECT
public:
    explicit RemoteDesignMirrorStatus(RemoteDesignMirror& mirror, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
};

} // namespace mirovanti
