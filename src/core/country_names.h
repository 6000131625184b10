#pragma once

#include <QList>
#include <QString>

// Country names from ICU's locale data, in the language of a language code ("en", "zh").
struct CountryEntry {
    QString code; // two capital letters
    QString name;
};

// The localised name of a two-letter code; the code itself when the data has no name for it.
QString countryDisplayName(const QString &code, const QString &languageCode);

// Every ISO 3166 country ICU knows, sorted by its localised name in that language.
QList<CountryEntry> countryList(const QString &languageCode);
