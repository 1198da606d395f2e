// SPDX-License-Identifier: MIT
// The settings page: the font tag history option, the alternative-text choice, the maker's
// panel, the About box and the home page.

#include "Unit1.h"

#include "About.h"
#include "Dialogs.h"
#include "Wire.h"

#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

void TForm1::fitMakersPanel() {
    // A wider font than the designed one must not push the text under the panel's edge or against
    // it: a label that would come nearer the frame than the design's two pixels moves left just
    // that far.
    const int gap = 2;
    const QRect inside = Panel1->contentsRect().adjusted(gap, 0, -gap, 0);
    for (QLabel* l : {Label5, Label7, Label8, Label9}) {
        const int overflow = l->geometry().right() - inside.right();
        if (overflow > 0)
            l->move(std::max(inside.left(), l->x() - overflow), l->y());
    }
}

void TForm1::wireSettingsPage() {
    wire(this, SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    wire(this, SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
}

void TForm1::SpeedButton1Click(QObject*) {
    dialogs().openUrl(QUrl(about::homePage));
}

void TForm1::SpeedButton2Click(QObject*) {
    dialogs().showAbout(this, about::title, about::details());
}
