// SPDX-License-Identifier: MIT
#pragma once
// Fusion with the metrics of the classic Windows controls at 96 dpi, which the window's places and
// sizes were designed for, so that every caption fits its control: 13-pixel check box and radio
// button squares with the caption close beside them, push button captions inside a two-pixel
// edge, and group box captions set in from the left with the frame's top line running through
// their middle, so controls placed just under the caption stay inside the frame.

#include <QFontMetrics>
#include <QProxyStyle>
#include <QString>

class WindowStyle : public QProxyStyle {
public:
    WindowStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget) const override;

    // How far below the top of its line a text's ink begins; negative where it rises above it. A
    // group box's caption is set that much higher (or lower), so its letters start at the box's
    // top edge in any face: a face whose line is taller than its letters (Noto Sans CJK) would
    // set them lower, into the controls under them, and the tops of tall letters would be cut
    // in another.
    static int inkBelowLineTop(const QFontMetrics& metrics, const QString& text);

    // The side of a check box's or radio button's square.
    static constexpr int indicatorSize = 13;
    // Between the square and the caption.
    static constexpr int captionGap = 3;
    // The raised edge of a push button; its caption is centred inside it.
    static constexpr int buttonEdge = 2;
    // From a group box's left edge to its caption.
    static constexpr int captionIndent = 8;
};
