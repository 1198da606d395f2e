// SPDX-License-Identifier: MIT
// The settings page: the font tag history option, the alternative-text choice, the maker's
// panel, the About box and the home page.

#include "Unit1.h"

#include "About.h"
#include "Dialogs.h"
#include "Make.h"
#include <app/widgets/PlainToolTip.h>
#include <app/widgets/RadioGroup.h>

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

void TForm1::buildSettingsPage() {
    GroupBox8 = makeGroupBox(TabSheet5, "GroupBox8", 4, 1, 410, 181, QStringLiteral("設　定"),
                             style::heading());

    SpeedButton1 = make<QToolButton>(GroupBox8, "SpeedButton1", 224, 150, 89, 25);
    SpeedButton1->setText(QStringLiteral("Dax HomePage"));
    SpeedButton1->setToolTip(QStringLiteral("オンライン中であれば、DaxのＨＰへリンクします"));
    SpeedButton2 = make<QToolButton>(GroupBox8, "SpeedButton2", 313, 150, 89, 25);
    SpeedButton2->setText(QStringLiteral("バージョン情報"));
    SpeedButton2->setToolTip(QStringLiteral("バージョン情報を表示します"));
    for (QToolButton* b : {SpeedButton1, SpeedButton2}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        keepToolTipPlain(b);
        applyStyle(b, style::navyText());
    }

    Label4 = makeLabel(GroupBox8, "Label4", 16, 16, QStringLiteral("<font>"), style::black());
    // It lies wholly under GroupBox9, which Qt draws see-through: it is never seen.
    Label4->setVisible(false);

    RadioGroup1 = make<TRadioGroup>(GroupBox8, "RadioGroup1", 8, 64, 241, 81);
    RadioGroup1->setTitle(QStringLiteral("<img>"));
    RadioGroup1->setItems({QStringLiteral("代替文字は空白"),
                           QStringLiteral("代替文字は「ファイルサイズ」を使用する"),
                           QStringLiteral("代替文字は「ファイル名」を使用する")});
    applyStyle(RadioGroup1, style::black());
    RadioGroup1->setItemIndex(0);

    GroupBox9 = makeGroupBox(GroupBox8, "GroupBox9", 8, 16, 241, 41, QStringLiteral("<font>"),
                             style::black());
    CheckBox8 = make<QCheckBox>(GroupBox9, "CheckBox8", 8, 16, 153, 17);
    CheckBox8->setText(QStringLiteral("フォントタグの履歴を取る"));
    CheckBox8->setChecked(true);
    applyStyle(CheckBox8, style::black());

    Panel1 = make<QFrame>(GroupBox8, "Panel1", 256, 21, 145, 124);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    applyStyle(Panel1, style::blueText());
    Label5 = makeLabel(Panel1, "Label5", 12, 24, QStringLiteral("(Vardun Tag Maker)"),
                       style::withPixels(style::blueText(), 15));
    Label7 = makeLabel(Panel1, "Label7", 8, 88, about::copyrightFirst, style::blueText());
    Label8 = makeLabel(Panel1, "Label8", 24, 104, about::copyrightSecond, style::blueText());
    Label9 = makeLabel(Panel1, "Label9", 40, 8, QStringLiteral("Mirelo"),
                       style::withBold(style::withPixels(style::blueText(), 15)));
    for (QLabel* l : {Label5, Label7, Label8, Label9}) {
        // A wider font than the designed one must not push the text under the panel's edge.
        const int overflow = l->geometry().right() - Panel1->contentsRect().right();
        if (overflow > 0)
            l->move(std::max(Panel1->contentsRect().left(), l->x() - overflow), l->y());
    }
    Image1 = make<QLabel>(Panel1, "Image1", 56, 48, 32, 32);
    Image1->setPixmap(QPixmap(QStringLiteral(":/MireloIcon.xpm")));
}

void TForm1::wireSettingsPage() {
    connect(SpeedButton1, &QToolButton::clicked, this,
            MIRELO_HANDLER(this, SpeedButton1Click, SpeedButton1));
    connect(SpeedButton2, &QToolButton::clicked, this,
            MIRELO_HANDLER(this, SpeedButton2Click, SpeedButton2));
}

void TForm1::SpeedButton1Click(QObject*) {
    dialogs().openUrl(QUrl(about::homePage));
}

void TForm1::SpeedButton2Click(QObject*) {
    dialogs().showAbout(this, about::title, about::details());
}
