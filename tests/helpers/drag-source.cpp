// A window of another application that drags a text, for the end-to-end runs
// that check what the program takes from outside it. Started with the text, the
// window's place and a file; pressed and moved, it drags the text and writes to
// the file how the drop ended ("taken" or "refused").

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

namespace {

class DragSource : public QLabel {
public:
    DragSource(const QString& text, const QString& resultPath)
        : QLabel(text)
        , m_text(text)
        , m_resultPath(resultPath)
    {
        setWindowTitle(QStringLiteral("drag source"));
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setText(m_text);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        QFile result(m_resultPath);
        if (result.open(QIODevice::WriteOnly | QIODevice::Truncate))
            result.write(action == Qt::IgnoreAction ? "refused\n" : "taken\n");
    }

private:
    QString m_text;
    QString m_resultPath;
    QPoint m_pressedAt;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    DragSource source(arguments[1], arguments[4]);
    source.setGeometry(arguments[2].toInt(), arguments[3].toInt(), 320, 120);
    source.show();
    return app.exec();
}
