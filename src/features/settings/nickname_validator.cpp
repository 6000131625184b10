/*
 * Cuts an over-long edit back to the limit by comparing it with the text kept from the previous
 * call, and accepts the result, so typing is trimmed rather than rejected.
 */
#include "features/settings/nickname_validator.h"

#include "core/text_fit.h"
#include "data/repositories/profile_repository.h"

NicknameValidator::NicknameValidator(QObject *parent)
    : QValidator(parent), m_maximumUnits(int(ProfileRepository::kMaxNicknameLength)) {}

void NicknameValidator::setMaximumUnits(int units) {
    if (units == m_maximumUnits)
        return;
    m_maximumUnits = units;
    emit maximumUnitsChanged();
    emit changed();
}

QValidator::State NicknameValidator::validate(QString &input, int &pos) const {
    if (input.size() > m_maximumUnits) {
        const FittedEdit fitted = fitEdit(m_last, input, m_maximumUnits);
        input = fitted.text;
        pos = int(fitted.cursor);
    }
    // Kept after the cut, so the next edit is compared with what the field really holds.
    m_last = input;
    return Acceptable;
}
