#pragma once

// Where a wrapped Text item breaks its lines, found by laying its text out again as the item
// does (its font, wrap mode and width), so that a test can tell which words share a line.

#include <QFont>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

// The index of the first character of each line, in order.
inline QList<int> lineStartsOf(const QQuickItem *text) {
    QString s = text->property("text").toString();
    s.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(s, text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapMode(text->property("wrapMode").toInt()));
    layout.setTextOption(option);
    const qreal width =
        text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
    QList<int> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

// The line (from 0) on which the character at `position` stands.
inline int lineOfChar(const QList<int> &starts, int position) {
    int line = 0;
    while (line + 1 < starts.size() && starts.at(line + 1) <= position)
        ++line;
    return line;
}
