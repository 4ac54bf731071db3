// The words of one PDF page in reading order, for selecting text with the pointer: the word a point falls
// on (or lies nearest to), and the plain text and the areas (one per line) of a run of words.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <vector>

namespace Poppler {
class Page;
}

class PageWords {
public:
    struct Word {
        QRectF rect; // in points, origin at the top left
        QString text;
        bool spaceAfter = false;
        bool lineEnd = false; // the last word of its line
    };

    PageWords() = default;
    // Asks `stop` with `closure` now and then while it reads; once told to stop, it holds some words only.
    using StopQuery = bool (*)(const QVariant &closure);
    PageWords(const Poppler::Page &page, StopQuery stop, const QVariant &closure);

    const std::vector<Word> &words() const { return m_Words; }
    int count() const { return int(m_Words.size()); }
    // The word whose box holds the point (in points); -1 when none does.
    int WordAt(QPointF point) const;
    // The word whose box holds the point (in points), else the one nearest to it; -1 without words.
    int WordNear(QPointF point) const;
    // The words from `first` to `last` (in any order): a space between words of a line, a line break
    // after the last of each line.
    QString Text(int first, int last) const;
    // The areas of those words, one per line.
    std::vector<QRectF> Rects(int first, int last) const;

private:
    std::vector<Word> m_Words;
};
