#pragma once

#include "core/app_icons/kind_glyph.h"

#include <QtQml/qqmlregistration.h>

// The line icons of the settings page, painted on a 24-unit grid: "chevronRight", "close",
// "cloudOff", "accountCircle", "verifiedUser", "badge", "globe", "visibilityOff", "edit",
// "arrowDropDown", "volumeUp" and "stopCircle".
class SettingsGlyph : public KindGlyph {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SettingsGlyph(QQuickItem *parent = nullptr);

protected:
    void paintKind(QPainter *painter, const QString &kind, const QColor &color) const override;
};
