#pragma once

#include <QObject>

namespace mirovanti {

// The user default "readingEmphasis" (false when absent), which Markdown views
// observe: writers go through setValue so every view redraws at once.
class ReadingEmphasisSetting : public QObject {
    Q_OBJECT
public:
    static ReadingEmphasisSetting& shared();

    bool value() const { return m_value; }
    void setValue(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    ReadingEmphasisSetting();
    bool m_value;
};

} // namespace mirovanti
