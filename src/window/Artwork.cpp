/*
 * Draws each of the program's icons with QPainter into transparent pixmaps. Single pixmaps (power,
 * document, menu glyphs) are painted at fixed pixel coordinates. The tray and program icons are
 * drawn in a fixed design square, 16 or 64 units, scaled to each listed pixel size, and the
 * pixmaps are gathered into one QIcon so Qt can pick the closest size. OffAirIcon repaints any
 * given icon, faded, at each size and adds a red badge.
 */
#include "window/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>

namespace quindra {

namespace {

QPixmap canvas(int size) {
    // A new QPixmap's contents are undefined, so it is filled with transparent; otherwise the
    // corners outside the drawn shapes would show whatever the memory held.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

QIcon PowerIcon() {
    QPixmap pm = canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 60, 50), 3.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree. The arc starts at 120° and sweeps 300°
    // counter-clockwise, ending at 60°, which leaves a gap at the top; the line at x 16 runs down
    // into that gap.
    p.drawArc(QRectF(6, 7, 20, 20), 120 * 16, 300 * 16);
    p.drawLine(QPointF(16, 4), QPointF(16, 15));
    return QIcon(pm);
}

QIcon DocumentIcon() {
    QPixmap pm = canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.setBrush(QColor(245, 245, 240));
    QPainterPath page;
    page.moveTo(8, 4);
    page.lineTo(20, 4);
    // The cut from (20,4) to (25,9) leaves the page's top-right corner folded.
    page.lineTo(25, 9);
    page.lineTo(25, 28);
    page.lineTo(8, 28);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(70, 110, 170), 1.5));
    // Four text lines, at y 12, 16, 20 and 24.
    for (int y = 12; y <= 24; y += 4)
        p.drawLine(11, y, 22, y);
    return QIcon(pm);
}

namespace {

// The tray's speaker, drawn on a 16-unit square scaled to the pixmap, so the
// icon is sharp at every size a panel asks for.
constexpr std::array kTraySizes{16, 22, 24, 32, 48};
const QColor kSpeakerInk(40, 90, 160);

void paintSpeaker(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kSpeakerInk);
    QPainterPath speaker;
    speaker.moveTo(1, 6);
    speaker.lineTo(4, 6);
    speaker.lineTo(8, 2);
    speaker.lineTo(8, 14);
    speaker.lineTo(4, 10);
    speaker.lineTo(1, 10);
    speaker.closeSubpath();
    p.drawPath(speaker);
}

template <typename Paint>
QIcon trayIcon(Paint paint) {
    QIcon icon;
    for (int size : kTraySizes) {
        QPixmap pm = canvas(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // At 24 pixels the factor is 1.5, so the speaker's tip at x 8 lands on pixel 12.
        p.scale(size / 16.0, size / 16.0);
        paint(p);
        // The painter is ended before the icon takes the pixmap, so the pixmap is no longer being
        // painted on when it is added.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

QIcon TrayIconFrame(int frame) {
    // A speaker with one, two or three waves: the three frames of the icon.
    return trayIcon([frame](QPainter& p) {
        paintSpeaker(p);
        p.setPen(QPen(kSpeakerInk, 1.2));
        p.setBrush(Qt::NoBrush);
        // frame % 3 sets the last wave, so frame 4 gives 1 and draws two waves. A negative frame
        // gives a remainder of zero or less: -1 draws no waves and -3 draws one.
        for (int i = 0; i <= frame % 3; ++i) {
            // The radii are 3, 5.5 and 8 around (8,8). Each arc spans from -45° through 90°, the
            // quarter facing right, and the largest reaches the square's edge at x 16.
            const qreal r = 3 + 2.5 * i;
            p.drawArc(QRectF(8 - r, 8 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
        }
    });
}

// The frame is unused: every frame gives the same icon.
QIcon OffAirTrayIcon(int) {
    // The same speaker, silenced: a red cross where the waves were, outlined
    // in white so it reads on a dark panel as on a light one.
    return trayIcon([](QPainter& p) {
        paintSpeaker(p);
        const QLineF strokes[] = {{9.8, 4.8, 15.0, 11.2}, {15.0, 4.8, 9.8, 11.2}};
        // The white pass at 3.4 goes under the red pass at 2.0, leaving a white edge of 0.7 units
        // on each side of the red strokes.
        p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLines(strokes, 2);
        p.setPen(QPen(QColor(200, 20, 30), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLines(strokes, 2);
    });
}

void PaintProgramIcon(QPainter& p, qreal size) {
    // Saving and restoring keeps the scale, pen and brush from leaking into the caller's painter.
    // At size 16 the 64-unit design is scaled by 0.25.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(75, 85, 99));
    tile.setColorAt(1, QColor(47, 53, 64));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    const QColor ink(120, 180, 240);
    QPainterPath speaker;
    speaker.moveTo(12, 25);
    speaker.lineTo(20, 25);
    speaker.lineTo(31, 14);
    speaker.lineTo(31, 50);
    speaker.lineTo(20, 39);
    speaker.lineTo(12, 39);
    speaker.closeSubpath();
    p.setBrush(ink);
    p.drawPath(speaker);
    p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const qreal r = 7 + 7 * i;
        // The waves have radii 7, 14 and 21 around (31,32), the speaker's right edge.
        p.drawArc(QRectF(31 - r, 32 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
    p.restore();
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is painted separately from the vector design, never scaled from one bitmap.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pm = canvas(size);
        QPainter p(&pm);
        PaintProgramIcon(p, size);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon OffAirIcon(const QIcon& icon) {
    QIcon marked;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm = canvas(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The on-air picture faded, so the badge is seen even at 16 pixels.
        p.setOpacity(0.55);
        icon.paint(&p, QRect(0, 0, size, size));
        p.setOpacity(1.0);
        // The badge is a circle 62% of the side, set in the bottom-right corner. At 32 pixels d is
        // 19.84, so it spans from 12.16 to 32 and has a white outline 2 pixels wide.
        const qreal d = size * 0.62;
        const QRectF badge(size - d, size - d, d, d);
        p.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
        p.setBrush(QColor(200, 20, 30));
        p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The bar is at least 2 pixels high: d*0.22 is about 2.2 at 16 pixels and about 35 at 256.
        // It is 60% of the badge wide and starts at 20%, so it sits centred.
        const qreal barH = std::max(2.0, d * 0.22);
        p.drawRect(QRectF(badge.left() + d * 0.2, badge.center().y() - barH / 2, d * 0.6, barH));
        p.end();
        marked.addPixmap(pm);
    }
    return marked;
}

QIcon MenuGlyph(int glyph) {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(50, 60, 75);
    // Any glyph other than 0, 1 and 2 draws the book.
    switch (glyph) {
        case 0:  // a window restored to its full size
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::white);
            // The half-pixel coordinates put the 1-pixel outline on pixel centres, so it stays
            // sharp without scaling.
            p.drawRect(QRectF(2.5, 3.5, 11, 9));
            p.fillRect(QRectF(3, 4, 10, 2.5), QColor(40, 90, 160));
            break;
        case 1:  // a window folded down to a bar
            p.fillRect(QRectF(3, 11, 10, 2.5), ink);
            break;
        case 2:  // the power sign of the header's button
            p.setPen(QPen(QColor(220, 60, 50), 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(QRectF(3, 3.5, 10, 10), 120 * 16, 300 * 16);
            p.drawLine(QPointF(8, 2), QPointF(8, 8));
            break;
        default: {  // an open book
            p.setPen(QPen(ink, 1));
            p.setBrush(QColor(245, 245, 240));
            QPainterPath book;
            book.moveTo(8, 4.5);
            book.cubicTo(6, 3, 3, 3, 1.5, 4);
            book.lineTo(1.5, 13);
            book.cubicTo(3, 12, 6, 12, 8, 13.5);
            book.cubicTo(10, 12, 13, 12, 14.5, 13);
            book.lineTo(14.5, 4);
            book.cubicTo(13, 3, 10, 3, 8, 4.5);
            book.closeSubpath();
            p.drawPath(book);
            p.drawLine(QPointF(8, 4.5), QPointF(8, 13.5));
            break;
        }
    }
    return QIcon(pm);
}

}  // namespace quindra
