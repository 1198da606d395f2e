// SPDX-License-Identifier: MIT
#include "Controls.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace style {
// Supplies the window's text styles, widget helpers and group box drawing on top of Qt. Text looks
// are TextStyle values that reach a widget through applyStyle(), which turns them into a font and
// palette colours. Key presses and tool tips are caught by event filters that are children of the
// widget they watch, so they are destroyed with it. Group boxes are drawn by a proxy over Fusion,
// whose geometry and painting must agree on where the caption stands.
const QColor navy(0, 0, 128);
const QColor blue(0, 0, 255);
const QColor aqua(0, 255, 255);
TextStyle black() {
    return {};
}
TextStyle windowFont() {
    return {};
}
TextStyle heading() {
    TextStyle s;
    s.color = blue;
    s.pixelSize = 15;
    s.bold = true;
    return s;
}
TextStyle navyText() {
    TextStyle s;
    s.color = navy;
    return s;
}
TextStyle blueText() {
    TextStyle s;
    s.color = blue;
    return s;
}
// Changes its own by-value copy, so calls can nest, as in withPixels(withBold(navyText()), 15),
// and leave the argument alone.
TextStyle withBold(TextStyle s) {
    s.bold = true;
    return s;
}
TextStyle withPixels(TextStyle s, int pixelSize) {
    s.pixelSize = pixelSize;
    return s;
}
} // namespace style

QFont windowFont() {
    QFont f;
    // The families are tried in this order; the style hint below guides Qt when none of them is
    // installed.
    f.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                   QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP")});
    f.setStyleHint(QFont::SansSerif);
    // Pixels, not points: place() sets controls at fixed pixel positions, so the text must not
    // grow with the screen's DPI setting.
    f.setPixelSize(12);
    return f;
}

QFont fontFor(const TextStyle& s) {
    QFont f = windowFont();
    f.setPixelSize(s.pixelSize);
    f.setBold(s.bold);
    f.setItalic(s.italic);
    f.setUnderline(s.underline);
    f.setStrikeOut(s.strikeOut);
    return f;
}

void applyStyle(QWidget* w, const TextStyle& s) {
    w->setFont(fontFor(s));
    QPalette p = w->palette();
    // Different widget classes read different roles: labels WindowText, entry fields Text, push
    // buttons ButtonText. The palette starts as the widget's own, so a background set earlier by
    // setBackground() stays.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, s.color);
    w->setPalette(p);
}

void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    // Entry fields paint their background from Base, plain widgets from Window, and the latter
    // only while autoFillBackground is on.
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void place(QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
}

void setRadioChecked(QRadioButton* button, bool checked) {
    if (checked || !button->isChecked()) {
        button->setChecked(checked);
        return;
    }
    // Qt refuses to clear the checked button of an exclusive group, so exclusivity is lifted for
    // this one call and then put back as it was found.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setSpacing(0);
    for (const QString& text : items) {
        // Radio buttons with the same parent exclude each other by default, so checking one clears
        // the rest. Their order in buttons_ is the item index.
        auto* b = new QRadioButton(text, this);
        layout->addWidget(b);
        buttons_.append(b);
    }
}

int TRadioGroup::ItemIndex() const {
    for (int i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return i;
    return -1;
}

void TRadioGroup::setItemIndex(int index) {
    if (buttons_.isEmpty())
        return;
    // With three items, 7 becomes 2, while -1 stays negative and clears every button below.
    index = std::min(index, int(buttons_.size()) - 1);
    if (index < 0) {
        for (QRadioButton* b : buttons_)
            setRadioChecked(b, false);
        return;
    }
    buttons_[index]->setChecked(true);
}

namespace {
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject* parent, KeyPressHandler handler)
        : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        QChar key;
        // Both Enter keys are reported as character 13, whatever text the event carries.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (!ke->text().isEmpty())
            key = ke->text().at(0);
        else
            return false; // not a character key
        // The handler gets the key by reference. If it sets it to null, the filter returns true
        // and the widget never sees the press; any other change is lost, since the widget still
        // receives the original event.
        handler_(watched, key);
        return key.isNull();
    }

private:
    KeyPressHandler handler_;
};
} // namespace

void onKeyPress(QWidget* w, KeyPressHandler handler) {
    w->installEventFilter(new KeyPressFilter(w, std::move(handler)));
}

QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    items.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QStringList itemsOf(const QListWidget* list) {
    QStringList items;
    items.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

void setItems(QComboBox* box, const QStringList& items) {
    // Refilling the box disturbs its edit text, and adding to an empty box selects the first
    // entry. The text is therefore saved here and put back last, with no entry selected.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

void setItems(QListWidget* list, const QStringList& items) {
    list->clear();
    list->addItems(items);
}

int selectedIndex(const QListWidget* list) {
    // Asks for the selection, not the current row: a list can have a current row while nothing is
    // selected.
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

namespace {
class PlainToolTipFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        auto* he = static_cast<QHelpEvent*>(event);
        // Left alone, Qt guesses whether a tool tip is markup. Escaping the text inside markup of
        // our own settles that: "<b>" shows as three characters, and "pre" keeps spaces and line
        // breaks.
        QToolTip::showText(he->globalPos(),
                           QStringLiteral("<p style='white-space:pre'>") +
                               w->toolTip().toHtmlEscaped() + QStringLiteral("</p>"),
                           w);
        // Stops the widget's own handling, which would show the tip again as Qt reads it.
        return true;
    }
};
} // namespace

void setPlainToolTip(QWidget* w, const QString& text) {
    w->setToolTip(text);
    w->installEventFilter(new PlainToolTipFilter(w));
}

namespace {
class WindowStyle : public QProxyStyle {
    static constexpr int captionIndent = 6;

public:
    WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
        if (cc != CC_GroupBox)
            return r;
        if (sc == SC_GroupBoxLabel)
            return r.translated(captionIndent, 0);
        if (sc == SC_GroupBoxFrame) {
            // The frame starts at half the caption's height: a caption on rows 0 to 15 puts the
            // top line at row 7. Without a caption the frame starts at 0.
            const QRect label = QProxyStyle::subControlRect(cc, opt, SC_GroupBoxLabel, widget);
            r = opt->rect;
            r.setTop(label.isEmpty() ? 0 : label.center().y());
        }
        return r;
    }

    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* widget) const override {
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (cc != CC_GroupBox || !box || box->text.isEmpty()) {
            QProxyStyle::drawComplexControl(cc, opt, p, widget);
            return;
        }
        // An etched frame whose top line runs through the caption, cut where the caption stands.
        const QRect label = subControlRect(cc, opt, SC_GroupBoxLabel, widget).adjusted(-2, 0, 2, 0);
        if (box->subControls & SC_GroupBoxFrame) {
            p->save();
            // The caption's rectangle, two pixels wider on each side, is cut out of the clip, so
            // the line breaks there and nothing needs painting over. save() and restore() keep
            // this clip from the caption drawn next.
            p->setClipRegion(QRegion(opt->rect).subtracted(QRegion(label)));
            qDrawShadeRect(p, subControlRect(cc, opt, SC_GroupBoxFrame, widget), opt->palette, true,
                           1, 0);
            p->restore();
        }
        // This copy asks the base style for the caption alone; otherwise it would add its own
        // frame to the one just drawn.
        QStyleOptionGroupBox labelOnly(*box);
        labelOnly.subControls = SC_GroupBoxLabel;
        QProxyStyle::drawComplexControl(cc, &labelOnly, p, widget);
    }
};
} // namespace

QStyle* createWindowStyle() {
    return new WindowStyle;
}
