// SPDX-License-Identifier: MIT
// The image page: an <img> tag from a browsed or typed source, or a server entry as it stands.

#include "Unit1.h"

#include "Dialogs.h"
#include "Wire.h"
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
    wire(this, Button6, &QPushButton::clicked, &TForm1::Button6Click);
    wire(this, Edit8, &QLineEdit::textChanged, &TForm1::Edit8Change);
    wire(this, Edit13, &QLineEdit::textChanged, &TForm1::Edit13Change);
    wire(this, CheckBox5, &QCheckBox::toggled, &TForm1::CheckBox5Click);
    wire(this, CheckBox6, &QCheckBox::toggled, &TForm1::CheckBox6Click);
    wire(this, CheckBox7, &QCheckBox::toggled, &TForm1::CheckBox7Click);
    wireSelected(this, RadioButton1, &TForm1::RadioButton1Click);
    wireSelected(this, RadioButton2, &TForm1::RadioButton2Click);
    wire(this, Button7, &QPushButton::clicked, &TForm1::Button7Click);
    wire(this, ComboBox2, &QComboBox::activated, &TForm1::ComboBox2Click);
    wireKeyPress(this, ComboBox2, &TForm1::ComboBox2KeyPress);
    wire(this, Button9, &QPushButton::clicked, &TForm1::Button9Click);
    wire(this, Button8, &QPushButton::clicked, &TForm1::Button8Click);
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

void TForm1::pathChoiceClick(QRadioButton* button, const QString& name) {
    // After a browse, the selected button puts its own form of the chosen file in place.
    const bool browsed = !ImageFullPath.isEmpty() || !ImageFileName.isEmpty();
    if (browsed && button->isChecked())
        Edit8->setText(name);
    Button7->click();
}

void TForm1::RadioButton1Click(QObject*) {
    pathChoiceClick(RadioButton1, ImageFullPath);
}

void TForm1::RadioButton2Click(QObject*) {
    pathChoiceClick(RadioButton2, ImageFileName);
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
