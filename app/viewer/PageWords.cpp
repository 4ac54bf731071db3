/*
 * Builds a page's word list from Poppler's text boxes. It answers which word a point hits or lies
 * nearest to, and gives the text and per-line areas of a run of words. Text and Rects rebuild
 * lines from each word's lineEnd and spaceAfter flags.
 */
#include "viewer/PageWords.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far a point lies from a rectangle; 0 inside it.
double Distance(const QRectF &rect, QPointF point) {
    // For a rectangle from (0,0) to (10,10) and the point (13,14): dx is 3, dy is 4, and the
    // distance is 5.
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

} // namespace

PageWords::PageWords(const Poppler::Page &page, StopQuery stop, const QVariant &closure) {
    // Boxes come unrotated. Null boxes are skipped, and a box without a next word ends its line.
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes =
        page.textList(Poppler::Page::Rotate0, stop, closure);
    m_Words.reserve(boxes.size());
    for (const std::unique_ptr<Poppler::TextBox> &box : boxes) {
        if (!box)
            continue;
        m_Words.push_back(
            {box->boundingBox(), box->text(), box->hasSpaceAfter(), box->nextWord() == nullptr});
    }
}

int PageWords::WordAt(QPointF point) const {
    // Returns the first word in reading order whose box holds the point.
    for (int index = 0; index < count(); ++index)
        if (m_Words[size_t(index)].rect.contains(point))
            return index;
    return -1;
}

int PageWords::WordNear(QPointF point) const {
    // On the height of a line, the nearest word of that line: past its end, its last word.
    int nearest = -1;
    double across = std::numeric_limits<double>::infinity();
    for (int index = 0; index < count(); ++index) {
        const QRectF &rect = m_Words[size_t(index)].rect;
        // Only words whose top-to-bottom span holds the point's y are weighed in this pass; on a
        // tie, the earlier word wins.
        if (point.y() < rect.top() || point.y() > rect.bottom())
            continue;
        const double distance = Distance(rect, point);
        if (distance < across) {
            across = distance;
            nearest = index;
        }
    }
    if (nearest >= 0)
        return nearest;
    // With no line at that height, returns the nearest word anywhere, stopping at the first word
    // that holds the point.
    double best = std::numeric_limits<double>::infinity();
    for (int index = 0; index < count(); ++index) {
        const double distance = Distance(m_Words[size_t(index)].rect, point);
        if (distance < best) {
            best = distance;
            nearest = index;
            if (distance == 0)
                break;
        }
    }
    return nearest;
}

QString PageWords::Text(int first, int last) const {
    // Indices are put in order and clamped to the words; with no words, last is -1 and the text is
    // empty. For example, Hello (space after), world (line end) and next give "Hello world", a
    // line break, then "next".
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    QString text;
    for (int index = first; index <= last; ++index) {
        const Word &word = m_Words[size_t(index)];
        text += word.text;
        // No separator is added after the last word.
        if (index == last)
            break;
        // A line end wins over a space.
        if (word.lineEnd)
            text += QLatin1Char('\n');
        else if (word.spaceAfter)
            text += QLatin1Char(' ');
    }
    return text;
}

std::vector<QRectF> PageWords::Rects(int first, int last) const {
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    // One area per line: its words and the gaps between them.
    std::vector<QRectF> rects;
    QRectF line;
    for (int index = first; index <= last; ++index) {
        const Word &word = m_Words[size_t(index)];
        // Each word widens the line's area. The area closes at a line end or at the last word, so
        // a run starting mid-line covers only its own words.
        line = line.isNull() ? word.rect : line.united(word.rect);
        if (word.lineEnd || index == last) {
            rects.push_back(line);
            line = QRectF();
        }
    }
    return rects;
}
