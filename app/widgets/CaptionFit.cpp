// SPDX-License-Identifier: MIT
#include "CaptionFit.h"

#include "WindowStyle.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolButton>
#include <algorithm>
#include <deque>

namespace {
// Narrower than this a caption no longer reads well.
constexpr int narrowestStretch = 75;

QString captionOf(const QWidget* w) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(w))
        return box->title();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    return {};
}

// From the control's left edge to the first control beside it on the right, less a pixel; -1
// with none there.
int roomBeside(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return -1;
    int room = -1;
    const QRect r = w->geometry();
    for (const QObject* o : parent->children()) {
        const auto* other = qobject_cast<const QWidget*>(o);
        if (!other || other == w || other->isHidden() || other->isWindow())
            continue;
        // A control in the same row, starting in this one's right half or past it; labels, which
        // size themselves, take no room from one another.
        if (qobject_cast<const QLabel*>(other))
            continue;
        const QRect g = other->geometry();
        const int common = std::min(g.bottom(), r.bottom()) - std::max(g.top(), r.top()) + 1;
        if (g.left() >= r.left() + r.width() / 2 &&
            2 * common >= std::min(g.height(), r.height())) {
            const int beside = g.left() - r.left() - 1;
            room = room < 0 ? beside : std::min(room, beside);
        }
    }
    return room;
}
// A text's width and ink in one font, measured once: several controls share a caption and its
// font ("DELETE", "クリップボードへ"), and a control is measured again after a change of font.
class TextMeasures {
public:
    struct Measure {
        int advance;
        QRect ink;
    };
    const Measure& of(const QFont& font, const QString& text) {
        for (const Entry& entry : entries_)
            if (entry.text == text && entry.font == font)
                return entry.measure;
        const QFontMetrics metrics(font);
        entries_.push_back(
            {font, text, {metrics.horizontalAdvance(text), metrics.tightBoundingRect(text)}});
        return entries_.back().measure;
    }

private:
    struct Entry {
        QFont font;
        QString text;
        Measure measure;
    };
    std::deque<Entry> entries_;
};

// Whether a label's or group box's letters reach down to a control under them, as a face with
// taller letters than the designed one makes them.
bool reachesControlBelow(const QWidget* w, const QString& text, TextMeasures& measures) {
    const auto* box = qobject_cast<const QGroupBox*>(w);
    if (!box && !qobject_cast<const QLabel*>(w))
        return false;
    const QFontMetrics metrics(w->font());
    const TextMeasures::Measure& measure = measures.of(w->font(), text);
    const QRect& ink = measure.ink;
    // As WindowStyle::inkBelowLineTop sets a group box's caption.
    const int top = box && !text.isEmpty() ? -(metrics.ascent() + ink.top()) : 0;
    QRect letters(0, top + metrics.ascent() + ink.top(), measure.advance, ink.height());
    letters.translate(box ? WindowStyle::captionIndent : 0, 0);
    // Under a group box's caption lie its own controls; under a label, its neighbours.
    const QWidget* container = box ? w : w->parentWidget();
    if (!container)
        return false;
    const QRect onContainer = box ? letters : letters.translated(w->pos());
    for (const QObject* o : container->children()) {
        const auto* other = qobject_cast<const QWidget*>(o);
        if (!other || other == w || other->isHidden() || other->isWindow() ||
            qobject_cast<const QLabel*>(other))
            continue;
        if (other->geometry().intersects(onContainer))
            return true;
    }
    return false;
}

// The widest stretch from 100 down to narrowestStretch + 1 at which text fits room in font, the
// narrowest of them where none does. A width shrinks with the stretch, so the search starts at
// the stretch the full width asks for: each stretch is a font of its own to load.
int fittingStretch(QFont font, const QString& text, int room, TextMeasures& measures) {
    const auto fits = [&](int stretch) {
        font.setStretch(stretch);
        return measures.of(font, text).advance <= room;
    };
    constexpr int narrowest = narrowestStretch + 1;
    if (fits(100))
        return 100;
    font.setStretch(100);
    const int full = std::max(1, measures.of(font, text).advance);
    int stretch = std::clamp(100 * room / full, narrowest, 99);
    if (fits(stretch)) {
        while (stretch < 99 && fits(stretch + 1))
            ++stretch;
        return stretch;
    }
    while (stretch > narrowest)
        if (fits(--stretch))
            return stretch;
    return narrowest;
}

void fitLabelToLetters(QLabel* label, TextMeasures& measures) {
    const QString text = label->text();
    if (text.isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText)
        return;
    label->setContentsMargins(0, 0, 0, 0);
    label->adjustSize();
    const QFontMetrics metrics = label->fontMetrics();
    const QRect ink = measures.of(label->font(), text).ink;
    // Letters that rise above the line start a pixel or two lower; the label reaches down to the
    // lowest of them.
    const int above = std::max(0, -(metrics.ascent() + ink.top()));
    const int below = metrics.ascent() + ink.bottom() + 1;
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    label->setContentsMargins(0, above, 0, 0);
    label->resize(label->width(), above + std::max(label->height(), below));
}
} // namespace

int captionRoom(const QWidget* w) {
    if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w))
        return w->width() - 2 * (WindowStyle::buttonEdge + 1);
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(w);
        const auto element = qobject_cast<const QCheckBox*>(w) ? QStyle::SE_CheckBoxContents
                                                               : QStyle::SE_RadioButtonContents;
        const int start = w->style()->subElementRect(element, &option, w).left();
        const int beside = roomBeside(w);
        return std::min(w->width() - 1, beside < 0 ? w->width() - 1 : beside) - start;
    }
    // A label sizes itself to its text; it ends a pixel before the control beside it.
    if (qobject_cast<const QLabel*>(w))
        return roomBeside(w);
    if (qobject_cast<const QGroupBox*>(w))
        return w->width() - WindowStyle::captionIndent - 3;
    return -1;
}

void fitLabelToLetters(QLabel* label) {
    TextMeasures measures;
    fitLabelToLetters(label, measures);
}

void fitCaptions(QWidget* root) {
    const auto controls = root->findChildren<QWidget*>();
    // Controls in layouts (the radio group's rows) get their places first.
    for (QWidget* w : controls)
        if (w->layout())
            w->layout()->activate();
    TextMeasures measures;
    for (QWidget* w : controls) {
        const QString text = captionOf(w);
        if (text.isEmpty())
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap())
            continue;
        const int room = captionRoom(w);
        const bool wide = room >= 0 && measures.of(w->font(), text).advance > room;
        if (!wide && !reachesControlBelow(w, text, measures))
            continue;
        QFont font = w->font();
        font.setPixelSize(font.pixelSize() - 1);
        if (wide)
            font.setStretch(fittingStretch(font, text, room, measures));
        w->setFont(font);
        // Letters whose descenders still reach the control under them: one pixel more.
        if (reachesControlBelow(w, text, measures)) {
            font.setPixelSize(font.pixelSize() - 1);
            w->setFont(font);
        }
    }
    for (QLabel* label : root->findChildren<QLabel*>())
        fitLabelToLetters(label, measures);
}
