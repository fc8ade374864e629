#include "core/Tasks/TaskText.h"

#include <QList>
#include <algorithm>

namespace mirovanti::TaskText {

namespace {

// Below U+00C0 no character decomposes or combines, so such a text is its
// own composed form and plain comparison is exact.
bool isComposedAlready(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xC0)
            return false;
    return true;
}

} // namespace

QString key(const QString& text)
{
    return isComposedAlready(text) ? text : text.normalized(QString::NormalizationForm_C);
}

bool same(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isComposedAlready(a) && isComposedAlready(b))
        return false;
    return key(a) == key(b);
}

int compare(const QString& a, const QString& b)
{
    if (isComposedAlready(a) && isComposedAlready(b))
        return std::clamp(a.compare(b), -1, 1);
    const QString left = key(a);
    const QString right = key(b);
    // UTF-16 units order surrogates below U+E000..U+FFFF; code points do not.
    const auto leftPoints = left.toUcs4();
    const auto rightPoints = right.toUcs4();
    const auto mismatch = std::mismatch(leftPoints.begin(), leftPoints.end(), rightPoints.begin(), rightPoints.end());
    if (mismatch.first == leftPoints.end())
        return mismatch.second == rightPoints.end() ? 0 : -1;
    if (mismatch.second == rightPoints.end())
        return 1;
    return *mismatch.first < *mismatch.second ? -1 : 1;
}

} // namespace mirovanti::TaskText
