#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <utility>

// Replaces every "{name}" in pattern by its value, in one pass, so a value that itself contains
// braces or "%1" is inserted as it stands. Unknown names stay as written.
QString fillPlaceholders(QStringView pattern, std::initializer_list<std::pair<QStringView, QString>> values);
