// SPDX-License-Identifier: MIT
// The window's looks: each control's font and colours, and its captions fitted to the face in
// use. A page gets them before it is first shown: the first page with the window, the others
// after the window's first frame, one page per idle turn, or earlier when one is shown first.
// Built with the window, the four later pages' made the start 1.24 times the bare window's
// instead of 1.16 (bench_window). Together in one turn they held a key or click that came just
// after the first frame for about 3.4 ms; one page a turn, 0.5 to 0.7 ms, the settings page's
// 1.5 ms.

#include "Unit1.h"

#include <app/widgets/CaptionFit.h>
#include <app/widgets/TextStyle.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {
// A new font lays out a list box's or combo box's whole list again: these get their looks
// before their lists are filled.
bool holdsList(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
}
} // namespace

void TForm1::startLooks() {
    unfinishedPages_ = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet5};
    applyLooks(holdsList);
    for (QWidget* page : std::as_const(unfinishedPages_))
        if (page != TabSheet1)
            page->installEventFilter(this);
}

void TForm1::finishPage(QWidget* page) {
    if (!unfinishedPages_.removeOne(page))
        return;
    page->removeEventFilter(this);
    applyLooks([page](const QWidget* w) { return !holdsList(w) && page->isAncestorOf(w); });
    fitCaptions(page);
    if (page == TabSheet5)
        fitMakersPanel();
}

void TForm1::finishNextPage() {
    if (!unfinishedPages_.isEmpty())
        finishPage(unfinishedPages_.first());
    // What the user did meanwhile comes before the next one.
    if (!unfinishedPages_.isEmpty())
        QTimer::singleShot(0, this, &TForm1::finishNextPage);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Shown, not yet painted: its controls take their fonts before anyone sees them.
    if (event->type() == QEvent::Show)
        if (auto* page = qobject_cast<QWidget*>(watched))
            finishPage(page);
    return QWidget::eventFilter(watched, event);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The first frame is on its way to the screen: the other pages follow in the next idle turns.
    if (!unfinishedPages_.isEmpty() && !pagesPending_) {
        pagesPending_ = true;
        QTimer::singleShot(0, this, &TForm1::finishNextPage);
    }
}

void TForm1::applyLooks(const std::function<bool(const QWidget*)>& wanted) {
    // Fonts and colours by control. The form files would store font sizes in points; the window
    // was designed in pixels. Controls not named here take the window font, set before they
    // were made.
    const TextStyle black = style::black();
    const TextStyle bold = style::withBold(black);
    const TextStyle heading = style::heading();
    const TextStyle navy = style::navyText();
    const TextStyle blue = style::blueText();
    TextStyle italic = black, underline = black, strikeOut = black;
    italic.italic = true;
    underline.underline = true;
    strikeOut.strikeOut = true;
    struct Look {
        const char* name;
        TextStyle text;
        QColor background = {};
    };
    const Look looks[] = {
        // font page
        {"GroupBox1", heading},
        {"Label1", black},
        {"Label2", black},
        {"Label6", black},
        {"ComboBox1", black},
        {"Button1", black},
        {"GroupBox2", black},
        {"CheckBox1", bold},
        {"CheckBox2", italic},
        {"CheckBox3", underline},
        {"CheckBox4", strikeOut},
        {"Edit1", black, style::aqua},
        {"Button3", bold},
        {"Memo1", style::withPixels(black, 19)},
        {"ComboBox3", black},
        {"Button10", black},
        {"Button2", bold},
        {"Panel2", bold, Qt::white},
        // formatting page
        {"GroupBox3", heading},
        {"Button4", bold},
        {"Edit6", black},
        {"ListBox1", black},
        {"Edit7", black, style::aqua},
        {"Button11", black},
        // image page
        {"Label3", navy},
        {"GroupBox5", heading},
        {"Edit8", black},
        {"Button6", black},
        {"RadioButton1", black},
        {"RadioButton2", black},
        {"GroupBox6", heading},
        {"ComboBox2", black},
        {"Button9", black},
        {"Edit12", black, style::aqua},
        {"Button8", bold},
        {"GroupBox7", navy},
        {"CheckBox5", navy},
        {"CheckBox6", navy},
        {"CheckBox7", navy},
        {"Button7", bold},
        {"Edit13", black},
        // link page
        {"GroupBox4", heading},
        {"Edit5", black, style::aqua},
        {"Button5", bold},
        {"Button12", style::withPixels(bold, 13)},
        {"Button13", style::withPixels(bold, 13)},
        {"ComboBox4", black},
        {"ComboBox5", black},
        {"Button14", black},
        {"Button15", black},
        // settings page
        {"GroupBox8", heading},
        {"SpeedButton1", navy},
        {"SpeedButton2", navy},
        {"Label4", black},
        {"RadioGroup1", black},
        {"GroupBox9", black},
        {"CheckBox8", black},
        {"Panel1", blue},
        {"Label5", style::withPixels(blue, 15)},
        {"Label7", blue},
        {"Label8", blue},
        {"Label9", style::withBold(style::withPixels(blue, 15))},
    };

    // One font per distinct letter form (colours aside), made once and shared by its controls.
    std::vector<std::pair<TextStyle, QFont>> fonts;
    const auto fontOf = [&fonts](TextStyle text) -> const QFont& {
        text.color = Qt::black;
        for (const auto& [style, font] : fonts)
            if (style == text)
                return font;
        fonts.emplace_back(text, fontFor(text));
        return fonts.back().second;
    };
    fonts.reserve(std::size(looks));
    std::vector<std::pair<QWidget*, const Look*>> styled;
    styled.reserve(std::size(looks));
    // One walk over the window's controls, not one per name: findChild walks the whole tree
    // (1.3 M of the window's 90 M instructions in building it, callgrind).
    QHash<QString, QWidget*> byName;
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->objectName().isEmpty())
            byName.insert(w->objectName(), w);
    for (const Look& look : looks) {
        QWidget* w = byName.value(QLatin1StringView(look.name));
        if (!w)
            throw std::logic_error(std::string("no control ") + look.name);
        if (!wanted(w))
            continue;
        setTextColor(w, look.text.color);
        if (look.background.isValid())
            setBackground(w, look.background);
        styled.emplace_back(w, &look);
    }
    // Fonts from the innermost controls outwards: a container's new font then finds its styled
    // controls already in their own and lays none of them out again.
    const auto depth = [](const QWidget* w) {
        int n = 0;
        while ((w = w->parentWidget()))
            ++n;
        return n;
    };
    std::stable_sort(styled.begin(), styled.end(), [&depth](const auto& a, const auto& b) {
        return depth(a.first) > depth(b.first);
    });
    for (const auto& [w, look] : styled)
        w->setFont(fontOf(look->text));
}
