/*
 * Scans the pattern once, left to right, and looks up in the value list the text between an
 * opening brace and the next closing one.
 */
#include "l10n/placeholders.h"

QString fillPlaceholders(QStringView pattern, std::initializer_list<std::pair<QStringView, QString>> values) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == u'{') {
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            // Without a closing brace indexOf gives -1 and the brace is copied as text.
            if (close > i) {
                const QStringView name = pattern.mid(i + 1, close - i - 1);
                const auto *hit = std::find_if(values.begin(), values.end(),
                                               [&](const auto &v) { return v.first == name; });
                if (hit != values.end()) {
                    out += hit->second;
                    i = close + 1;
                    continue;
                }
            }
        }
        out += pattern[i];
        ++i;
    }
    return out;
}
