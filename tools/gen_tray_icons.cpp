// Draws the 27 tray images into a folder: the idle tomato, a tomato inside a ring of twelve
// segments for each step of a focus period, a cup inside the same ring for each step of a break,
// and a completion image for each phase. Run it after changing the painted icons or the design
// below, and commit the result:
//
//   build/tools/gen_tray_icons assets/tray

#include "core/app_icons/app_icon_image.h"
#include "core/app_icons/app_icon_painters.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <functional>

namespace {

// Tray hosts scale the image down to their own size (16 to 48 pixels); 64 leaves room for high
// density panels while staying small.
constexpr int kSize = 64;
constexpr int kSteps = 12;

// Ring: twelve arcs around the picture, one per step, with small gaps so that the steps can be
// counted even at panel size.
constexpr qreal kRingRadius = 28.0; // centre line of the ring
constexpr qreal kRingWidth = 6.5;
constexpr qreal kGapDegrees = 7.0;
// The picture sits inside the ring.
constexpr qreal kPictureBox = 42.0;
// The completion images drop the ring and show the picture larger, with a check badge.
constexpr qreal kFlashPictureBox = 56.0;

// Colours. The track is a neutral grey at partial opacity, so the unfilled ring shows on light and
// dark panels alike.
constexpr QRgb kTrack = 0x70A0A0A0;
constexpr QRgb kWorkFill = 0xFFE5483B;  // the tomato's red
constexpr QRgb kBreakFill = 0xFF43A047; // the calyx green
constexpr QRgb kBadgeFill = 0xFF2E7D32;
constexpr QRgb kBadgeRim = 0xFFFFFFFF;
constexpr QRgb kCheck = 0xFFFFFFFF;

using PictureFn = std::function<void(QPainter &, const QSizeF &)>;

QImage blankImage() {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void drawPicture(QPainter &p, const PictureFn &picture, qreal box) {
    p.save();
    const qreal offset = (kSize - box) / 2;
    p.translate(offset, offset);
    picture(p, QSizeF(box, box));
    p.restore();
}

// Segment i (0 = the one starting at twelve o'clock), running clockwise like a clock hand.
void drawSegment(QPainter &p, int i, QRgb colour) {
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    const QRectF rect(centre.x() - kRingRadius, centre.y() - kRingRadius, 2 * kRingRadius, 2 * kRingRadius);
    const qreal span = 360.0 / kSteps;
    // QPainterPath angles run counter-clockwise from three o'clock.
    const qreal start = 90.0 - i * span - kGapDegrees / 2;
    const qreal sweep = -(span - kGapDegrees);
    QPainterPath arc;
    arc.arcMoveTo(rect, start);
    arc.arcTo(rect, start, sweep);
    p.strokePath(arc, QPen(QColor::fromRgba(colour), kRingWidth, Qt::SolidLine, Qt::FlatCap));
}

// Step k shows k of the twelve segments filled: the share of the period that has passed.
QImage progressImage(const PictureFn &picture, QRgb fill, int step) {
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kSteps; ++i)
        drawSegment(p, i, i < step ? fill : kTrack);
    drawPicture(p, picture, kPictureBox);
    return image;
}

// The period is over: the whole picture, larger, with a check badge at the lower right.
QImage completionImage(const PictureFn &picture) {
    QImage image = blankImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawPicture(p, picture, kFlashPictureBox);

    const QPointF badge(kSize - 13.0, kSize - 13.0);
    const qreal radius = 11.5;
    p.setPen(QPen(QColor::fromRgba(kBadgeRim), 2.5));
    p.setBrush(QColor::fromRgba(kBadgeFill));
    p.drawEllipse(badge, radius, radius);

    QPainterPath check;
    check.moveTo(badge + QPointF(-5.5, 0.5));
    check.lineTo(badge + QPointF(-1.5, 4.5));
    check.lineTo(badge + QPointF(5.5, -4.0));
    p.strokePath(check, QPen(QColor::fromRgba(kCheck), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return image;
}

// The application's icon at tray size.
QImage idleImage() {
    return appIconImage(kSize);
}

QString stepName(const QString &prefix, int step) {
    return prefix + QStringLiteral("_%1").arg(step, 2, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: gen_tray_icons <output-dir>\n";
        return 2;
    }
    QDir dir(args.at(1));
    if (!dir.mkpath(QStringLiteral("."))) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }

    QList<std::pair<QString, QImage>> images;
    images.append({QStringLiteral("idle"), idleImage()});
    for (int step = 0; step < kSteps; ++step) {
        images.append(
            {stepName(QStringLiteral("work"), step), progressImage(paintTomatoIcon, kWorkFill, step)});
        images.append(
            {stepName(QStringLiteral("break"), step), progressImage(paintCupIcon, kBreakFill, step)});
    }
    images.append({stepName(QStringLiteral("work"), kSteps), completionImage(paintTomatoIcon)});
    images.append({stepName(QStringLiteral("break"), kSteps), completionImage(paintCupIcon)});

    for (const auto &[name, image] : images) {
        const QString path = dir.filePath(name + QStringLiteral(".png"));
        // Straight alpha in the file; maximum compression, since these ship inside the binary.
        if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 0)) {
            err << "cannot write " << path << "\n";
            return 1;
        }
    }
    QTextStream(stdout) << "wrote " << images.size() << " images to " << dir.path() << "\n";
    return 0;
}
