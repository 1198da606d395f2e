// SPDX-License-Identifier: MIT
// The image page: an <img> tag from a browsed or typed source, or a server entry as it stands.

#include "Unit1.h"

#include "Dialogs.h"
#include "Make.h"
#include <app/widgets/KeyPressFilter.h>
#include <app/widgets/RadioGroup.h>
#include <compose/ImageTag.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

void TForm1::wireImagePage() {
    keepTypedText(ComboBox2);
    connect(Button6, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button6Click, Button6));
    connect(Edit8, &QLineEdit::textChanged, this, MIRELO_HANDLER(this, Edit8Change, Edit8));
    connect(Edit13, &QLineEdit::textChanged, this, MIRELO_HANDLER(this, Edit13Change, Edit13));
    connect(CheckBox5, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox5Click, CheckBox5));
    connect(CheckBox6, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox6Click, CheckBox6));
    connect(CheckBox7, &QCheckBox::toggled, this, MIRELO_HANDLER(this, CheckBox7Click, CheckBox7));
    // A radio button's click handler runs when it becomes selected, by the user or in code.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            runHandler(this, [this] { RadioButton1Click(RadioButton1); });
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            runHandler(this, [this] { RadioButton2Click(RadioButton2); });
    });
    connect(Button7, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button7Click, Button7));
    connect(ComboBox2, &QComboBox::activated, this,
            MIRELO_HANDLER(this, ComboBox2Click, ComboBox2));
    onKeyPress(ComboBox2, [this](QObject* sender, QChar& key) {
        runHandler(this, [&] { ComboBox2KeyPress(sender, key); });
    });
    connect(Button9, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button9Click, Button9));
    connect(Button8, &QPushButton::clicked, this, MIRELO_HANDLER(this, Button8Click, Button8));
}

void TForm1::Button6Click(QObject*) {
    // The old alternative text goes before the dialog opens, cancelled or not.
    Edit13->setText(QString());
    if (!OpenDialog1->Execute(this))
        return;
    const QString chosen = OpenDialog1->FileName;
    ImageFullPath = compose::tagPathOf(chosen);
    ImageFileName = compose::fileNameOf(chosen);

    QString source = Edit8->text();
    if (RadioButton1->isChecked())
        source = ImageFullPath;
    else if (RadioButton2->isChecked())
        source = ImageFileName;
    const QString alt = compose::browseAltText(RadioGroup1->ItemIndex(), chosen);
    // The composer runs through the fields' change notifications; a browse that changes
    // neither field (the same file again, say after a copy-out) still leaves a tag.
    const bool changes = source != Edit8->text() || alt != Edit13->text();
    Edit8->setText(source);
    Edit13->setText(alt);
    if (!changes)
        Button7->click();
}

void TForm1::Edit8Change(QObject*) {
    Button7->click();
}

void TForm1::Edit13Change(QObject*) {
    Edit17->setText(compose::altAttribute(Edit13->text()));
    Button7->click();
}

void TForm1::spacingClick(QCheckBox* box, QLineEdit* field, const QString& name) {
    field->setText(compose::spacingAttribute(name, box->isChecked()));
    Button7->click();
}

void TForm1::CheckBox5Click(QObject*) {
    spacingClick(CheckBox5, Edit14, QStringLiteral("hspace"));
}

void TForm1::CheckBox6Click(QObject*) {
    spacingClick(CheckBox6, Edit15, QStringLiteral("vspace"));
}

void TForm1::CheckBox7Click(QObject*) {
    spacingClick(CheckBox7, Edit16, QStringLiteral("border"));
}

void TForm1::RadioButton1Click(QObject*) {
    const bool browsed = !ImageFullPath.isEmpty() || !ImageFileName.isEmpty();
    if (browsed && RadioButton1->isChecked())
        Edit8->setText(ImageFullPath);
    Button7->click();
}

void TForm1::RadioButton2Click(QObject*) {
    const bool browsed = !ImageFullPath.isEmpty() || !ImageFileName.isEmpty();
    if (browsed && RadioButton2->isChecked())
        Edit8->setText(ImageFileName);
    Button7->click();
}

void TForm1::Button7Click(QObject*) {
    compose::ImageTagInput in;
    in.source = Edit8->text();
    in.hspace = Edit14->text();
    in.vspace = Edit15->text();
    in.border = Edit16->text();
    in.alt = Edit17->text();
    // With no source the output field keeps what it shows, a server entry included.
    if (const auto tag = compose::imageTag(in))
        Edit12->setText(*tag);
}

void TForm1::ComboBox2Click(QObject*) {
    // A server entry is shown as it stands; no tag is built from it.
    Edit12->setText(ComboBox2->currentText());
}

void TForm1::ComboBox2KeyPress(QObject*, QChar& Key) {
    comboEnterToAdd(ComboBox2, Key);
}

void TForm1::Button9Click(QObject*) {
    comboDelete(ComboBox2);
}

void TForm1::Button8Click(QObject*) {
    copyOut(Edit12);
}
