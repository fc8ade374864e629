#pragma once

// A state folder like the one the design-knowledge server keeps after a sync:
// 2,000 documentation pages (1,000 each of GSAP and Motion) of several
// sections, with a fresh stamp, in a support folder of its own.

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace mirovanti::bench {

class KnowledgeCorpus {
public:
    KnowledgeCorpus()
    {
        QRandomGenerator random(163);
        QStringList words;
        for (const char* api : {"ScrollTrigger", "useScroll", "stagger", "timeline", "animate", "spring", "layout",
                                "scroll", "pin", "tween", "ease", "gesture", "drag", "variants", "transition"})
            words << QString::fromLatin1(api);
        static const char* syllables[] = {"ka", "lo", "mi", "ren", "tu", "sa", "vel", "or", "qui", "na", "pe", "dro"};
        while (words.size() < 3000) {
            QString word;
            for (int i = 0, n = 2 + int(random.bounded(3)); i < n; ++i)
                word += QString::fromLatin1(syllables[random.bounded(12)]);
            words << word;
        }
        for (int page = 0; page < 2000; ++page) {
            const bool gsap = page % 2 == 0;
            QByteArray text = "---\ntitle: Page " + QByteArray::number(page) + " | Docs\ndescription: About "
                + words[random.bounded(words.size())].toUtf8() + "\n---\n# Page " + QByteArray::number(page) + "\n\n";
            for (int section = 0, sections = 3 + int(random.bounded(4)); section < sections; ++section) {
                text += "## " + words[random.bounded(words.size())].toUtf8() + "\n\n";
                for (int w = 0; w < 110; ++w)
                    text += words[random.bounded(words.size())].toUtf8() + (w % 14 == 13 ? ".\n" : " ");
                text += "\n\n```js\ngsap.to(\".box\", { x: 100 });\n```\n\n";
            }
            const QString file = corpus() + (gsap ? QStringLiteral("/gsap/docs/v3/page-%1.md") : QStringLiteral("/motion/docs/page-%1.md")).arg(page);
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            if (out.open(QIODevice::WriteOnly))
                out.write(text);
        }
        QFile stamp(root() + QStringLiteral("/synced-at"));
        if (stamp.open(QIODevice::WriteOnly))
            stamp.close();
    }

    // The XDG data folder whose Mirovanti support folder holds the state folder.
    QString data() const { return m_folder.path(); }
    QString root() const { return data() + QStringLiteral("/Mirovanti/design-knowledge"); }
    QString corpus() const { return root() + QStringLiteral("/corpus"); }
    // The curated guides of the build.
    static QString guides() { return QStringLiteral(MIROVANTI_BINARY_DIR "/Mirovanti_MirovantiCore.resources/DesignKnowledge"); }

private:
    QTemporaryDir m_folder;
};

} // namespace mirovanti::bench
