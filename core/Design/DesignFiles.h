#pragma once

#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mirovanti {

// File access confined to one design root. Paths are relative to the root;
// absolute paths, "~", ".." and escapes through symbolic links are refused,
// also when a folder is swapped for a link between the check and the access:
// every access walks down from the real root without following a link.
// Keeps no state; any thread may use it.
class DesignFiles {
public:
    // A refused path, carrying it as the caller gave it.
    class Failure : public Error {
    public:
        enum class Kind { invalidPath, outsideRoot };
        static Failure invalidPath(const QString& path);
        static Failure outsideRoot(const QString& path);
        // Outside, through a link on the way or at the file.
        static Failure link(const QString& path);

        Kind kind() const { return m_kind; }
        bool throughLink() const { return m_link; }
        const QString& path() const { return m_path; }
        bool operator==(const Failure& other) const { return m_kind == other.m_kind && m_path == other.m_path; }

    private:
        Failure(Kind kind, const QString& path, const QString& sentence)
            : Error(sentence)
            , m_kind(kind)
            , m_path(path)
        {
        }
        Kind m_kind;
        QString m_path;
        bool m_link = false;
    };

    explicit DesignFiles(QString root)
        : m_root(std::move(root))
    {
    }

    // The most a design file (a page, a shot, a token file) is read to.
    static constexpr qint64 readLimit = 64'000'000;

    const QString& root() const { return m_root; }
    // The path under the root as named, no link followed.
    QString url(const QString& path) const;
    // False for a refused path.
    bool exists(const QString& path) const;
    // A regular file of at most readLimit bytes.
    QByteArray read(const QString& path) const;
    // Throws "<path> is not UTF-8 text." for other bytes.
    QString readText(const QString& path) const;
    // Replaces the file atomically, creating its folders (and the root).
    void write(const QByteArray& bytes, const QString& path) const;
    void writeText(const QString& text, const QString& path) const;
    // Writes a new file, creating its folders; refuses one that exists.
    void create(const QByteArray& bytes, const QString& path) const;
    // Removes a file, or a folder that is empty.
    void remove(const QString& path) const;

private:
    struct Confined {
        QString named;
        QString realRoot; // the root's real path
        QStringList inner; // the real location's components below the real root
    };
    Confined confine(const QString& path) const;

    QString m_root;
};

} // namespace mirovanti
