#pragma once

// A design folder for image jobs, pictures in the formats the engines write,
// and a stand-in for a job's child process.

#include "app/Agent/DesignTeamRunner.h"
#include "core/Design/DesignFiles.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <vector>

namespace mirovanti::test {

inline const QString codexModel = QStringLiteral("codex/gpt-6-astra/");
inline const QString teamBrief = QStringLiteral("A quiet harbour at dawn, for the landing page");

// Image bytes of the size in a format Qt writes ("PNG", "JPG").
inline QByteArray picture(int width, int height, const char* format, QColor color = QColor(40, 90, 160))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// A one-pixel GIF, which no engine is asked for.
inline QByteArray gifPicture()
{
    return QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
}

// A job's process that only records what the runner asks of it.
class FakeJobProcess : public DesignJobProcess {
public:
    DesignJob job;
    ThreadRole role;
    bool started = false;
    int terminated = 0;
    std::optional<DesignJobResult> reportOnStart;

    void start() override
    {
        started = true;
        if (reportOnStart)
            onFinish(*reportOnStart);
    }
    void terminate() override { ++terminated; }
    void report(const DesignJobResult& result) { onFinish(result); }
};

// A design root.
struct DesignFolder {
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    DesignFiles files {root};

    DesignFolder() { files.writeText(QStringLiteral("{}"), QStringLiteral("theme.json")); }
};

} // namespace mirovanti::test
