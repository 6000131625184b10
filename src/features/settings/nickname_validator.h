#pragma once

#include <QValidator>
#include <QtQml/qqmlregistration.h>

// The nickname field's limit: at most `maximumUnits` UTF-16 units, kept on whole characters. An
// edit that would pass the limit keeps only the whole characters of its insertion that fit, so a
// character that does not fit is refused whole (19 letters and a tomato emoji stay 19 letters),
// and the field never holds half of one.
class NicknameValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int maximumUnits READ maximumUnits WRITE setMaximumUnits NOTIFY maximumUnitsChanged)

public:
    explicit NicknameValidator(QObject *parent = nullptr);

    int maximumUnits() const { return m_maximumUnits; }
    void setMaximumUnits(int units);

    State validate(QString &input, int &pos) const override;

signals:
    void maximumUnitsChanged();

private:
    int m_maximumUnits;
    // The field's text after the last edit, to tell what an edit inserted.
    mutable QString m_last;
};
