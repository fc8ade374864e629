#pragma once

// A canvas project of its own for the screen's tests: a folder, the
// workspace over it with its shots and memory, a picker, and publishing and
// the account against the loopback stand-in of the design service.

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaPublish.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaShots.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Views/Canvas/BrisentaCanvasView.h"
#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/Brisenta/BrisentaPicker.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Security/KeychainStore.h"
#include "tests/app/Canvas/CanvasPages.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QBuffer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace mirovanti::test {

// A board that renders without the network.
inline const QString plainBoard = QStringLiteral(R"TSX(export default function Screen() {
  return <div style={{height: 300, background: '#eee'}}>Hello</div>;
}
)TSX");

// A shot that looks like a screen: a header in the colour, a headline and
// blocks of content, drawn at the shot's own width.
inline QImage mockScreen(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 248));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = size.width() / 100.0;
    painter.fillRect(QRectF(0, 0, size.width(), 9 * unit), colour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 46));
    painter.drawRoundedRect(QRectF(6 * unit, 16 * unit, 52 * unit, 6 * unit), unit, unit);
    painter.setBrush(QColor(150, 150, 160));
    painter.drawRoundedRect(QRectF(6 * unit, 25 * unit, 70 * unit, 2.5 * unit), unit, unit);
    painter.drawRoundedRect(QRectF(6 * unit, 29 * unit, 60 * unit, 2.5 * unit), unit, unit);
    painter.setBrush(colour.lighter(160));
    for (double y = 38 * unit; y + 24 * unit < size.height(); y += 30 * unit) {
        painter.drawRoundedRect(QRectF(6 * unit, y, 42 * unit, 24 * unit), 2 * unit, 2 * unit);
        painter.drawRoundedRect(QRectF(52 * unit, y, 42 * unit, 24 * unit), 2 * unit, 2 * unit);
    }
    return image;
}

class CanvasScreenFixture : public ::testing::Test {
protected:
    BuiltCanvasScripts scripts;
    QTemporaryDir folder;
    QString base = QDir(folder.path()).canonicalPath();
    BrisentaStore store {base + QStringLiteral("/app.db")};
    BrisentaProjects projects {store};
    BrisentaWorkspace workspace {projects};
    BrisentaShots shots {workspace};
    BrisentaIndex index;
    BrisentaPicker picker;
    IngestStandIn standIn;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    KeychainStore keys {keychain, false};
    Defaults defaults {QStringLiteral("test.canvas-screen")};
    BrisentaPublish publish {standIn.url(""), keys, defaults};
    BrisentaCloud cloud {standIn.url(""), keys, defaults};
    BrisentaDesignTerminals terminals;

    CanvasScreenFixture() { clearDefaults(defaults); }
    ~CanvasScreenFixture() override { clearDefaults(defaults); }

    BrisentaProject project(const std::optional<QString>& workspaceID = std::nullopt)
    {
        const QString path = base + QStringLiteral("/menu");
        QDir().mkpath(path + QStringLiteral("/.mirovanti/design/_design"));
        return {QStringLiteral("p1"), QStringLiteral("Menu"), path, 0, 0, workspaceID};
    }
    QString design() const { return base + QStringLiteral("/menu/.mirovanti/design"); }
    void put(const QString& name, const QString& text)
    {
        QDir().mkpath(QFileInfo(design() + QLatin1Char('/') + name).absolutePath());
        QFile file(design() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // A PNG shot of the size, stored as the shots queue stores one of that
    // code, so the queue takes it as current.
    void putShot(const QString& name, int width, QSize size, const QString& code = plainBoard,
                 const std::optional<QString>& library = std::nullopt, QColor colour = QColor(200, 80, 60))
    {
        QImage image = mockScreen(size, colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        HostFiles files(LocalHost::shared(), BrisentaDesign::projectOf(design()));
        BrisentaFiles::saveShot(design(), name, width, QString::fromLatin1(png.toBase64()),
                                BrisentaShots::stamp(code, library), files);
    }
    // A board file with current shots at every width, so nothing is captured.
    void putBoard(const QString& name, const QString& code = plainBoard, QSize shot = QSize(1200, 1500),
                  const std::optional<QString>& library = std::nullopt, QColor colour = QColor(52, 120, 246))
    {
        put(name + QStringLiteral(".tsx"), code);
        for (int width : BrisentaShots::widths)
            putShot(name, width, QSize(width, shot.height() * width / shot.width()), code, library, colour);
    }

    std::unique_ptr<BrisentaCanvasView> screen(const BrisentaProject& project, QSize size = QSize(1200, 800))
    {
        auto made = std::make_unique<BrisentaCanvasView>(
            project, BrisentaCanvasView::Services {workspace, shots, index, picker, publish, cloud, terminals});
        made->resize(size);
        QSignalSpy reloads(made.get(), &BrisentaCanvasView::reloaded);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        // The design folder is read off the window's thread.
        EXPECT_TRUE(test::waitUntil([&] { return reloads.count() > 0; }));
        return made;
    }
    // Reads the design folder again and waits until its answer is shown.
    static bool reloaded(BrisentaCanvasView& view)
    {
        QSignalSpy reloads(&view, &BrisentaCanvasView::reloaded);
        view.reload();
        return test::waitUntil([&] { return reloads.count() > 0; });
    }
};

inline void click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, QPoint at = {})
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, button, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
}

// The first visible button of the root with that tooltip.
template <typename Button = QAbstractButton>
Button* buttonWithTip(QWidget& root, const QString& tip)
{
    for (Button* button : root.findChildren<Button*>())
        if (button->toolTip() == tip && button->isVisibleTo(&root))
            return button;
    return nullptr;
}

} // namespace mirovanti::test
