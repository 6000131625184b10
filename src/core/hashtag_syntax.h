#pragma once

#include <QChar>
#include <QRegularExpression>
#include <QString>

// The one definition of what a hashtag is, shared by the task repository's tag parser, the
// highlighting of title fields and the tag autocompletion, so that they never disagree.
//
// Tag characters: the ASCII letters of both cases, the ASCII digits, "_", "-" and the CJK unified
// ideographs U+4E00 to U+9FFF. Nothing else (accented letters, kana, emoji, punctuation). A
// hashtag is "#" followed by one or more tag characters, at the start of the text or right after
// one white-space character.
namespace hashtag {

// One tag character.
bool isTagChar(QChar c);

// White space in front of a "#": ASCII white space, the Unicode space separators, the line and
// paragraph separators and U+FEFF (QRegularExpression's \s is ASCII only, so the set is spelled
// out).
bool isSpace(QChar c);

// The white-space set above as a regular-expression character class.
const QString &spaceClass();

// The tag characters as a regular-expression character class.
const QString &tagCharClass();

// A hashtag with the white space in front of it (when there is one): the whole match is what a
// field draws in the tag style.
const QRegularExpression &pattern();

// The same with the tag's characters (without "#") as capture group 1, for the parser.
const QRegularExpression &capturePattern();

} // namespace hashtag
