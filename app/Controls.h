// SPDX-License-Identifier: MIT
#pragma once
// Small stand-ins for the few behaviours of the original widget set that the window relies on
// and Qt does not give as such: group boxes with an integer tag, a radio group that can have no
// item selected, key-press handlers that may swallow the key, and per-control fonts and colours.

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStringList>
#include <functional>

class QLabel;

// How one control writes its text: the window font with a few changes.
struct TextStyle {
    QColor color = Qt::black;
    int pixelSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

namespace style {
extern const QColor navy;
extern const QColor blue;
extern const QColor aqua;
TextStyle black();
TextStyle windowFont();
TextStyle heading();
TextStyle navyText();
TextStyle blueText();
TextStyle withBold(TextStyle s);
TextStyle withPixels(TextStyle s, int pixelSize);
} // namespace style

// The window font: "ＭＳ Ｐゴシック" where it exists, else a proportional Japanese gothic.
QFont windowFont();
// Every attribute is set explicitly so that nothing is inherited from a styled container.
QFont fontFor(const TextStyle& s);
void applyStyle(QWidget* w, const TextStyle& s);
void setBackground(QWidget* w, const QColor& c);
void place(QWidget* w, int x, int y, int width, int height);

class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
    int Tag = 0;
};

// A radio button in an exclusive group cannot be cleared by setChecked(false).
void setRadioChecked(QRadioButton* button, bool checked);

// A one-column radio group whose selection may be empty (ItemIndex -1).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    // Values below -1 select nothing and values past the last item select the last one.
    void setItemIndex(int index);
    QRadioButton* item(int index) const { return buttons_.value(index); }
    int count() const { return int(buttons_.size()); }

private:
    QList<QRadioButton*> buttons_;
};

// Calls handler(sender, key) for each character typed into w; a handler that sets the key to the
// null character swallows it.
using KeyPressHandler = std::function<void(QObject* sender, QChar& key)>;
void onKeyPress(QWidget* w, KeyPressHandler handler);

// Item lists of the history controls as plain string lists.
QStringList itemsOf(const QComboBox* box);
QStringList itemsOf(const QListWidget* list);
void setItems(QComboBox* box, const QStringList& items);
void setItems(QListWidget* list, const QStringList& items);
// The selected entry of a list box, or -1 when none is selected.
int selectedIndex(const QListWidget* list);

// Sets a tool tip that is shown exactly as it stands, even when it looks like markup.
void setPlainToolTip(QWidget* w, const QString& text);

// Fusion with group boxes drawn the classic way: the frame's top line runs through the middle of
// the caption, so controls placed just under the caption stay inside the frame.
class QStyle;
QStyle* createWindowStyle();
