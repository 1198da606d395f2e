// SPDX-License-Identifier: MIT
// Rules shared by every page: copy-out to the clipboard and the history lists.

#include "Unit1.h"

#include <app/widgets/ItemLists.h>
#include <compose/History.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <stdexcept>

namespace {

// Appends an entry at the end of a history box without touching what the box shows: Qt would
// select the first entry put into an empty box, and DELETE must then still find no selection.
void appendEntry(QComboBox* box, const QString& text) {
    if (box->count() >= box->maxCount())
        throw std::runtime_error("行を挿入できません");
    const int index = box->currentIndex();
    const QString shown = box->currentText();
    forgetCompletionPrefix(box);
    box->addItem(text);
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
    if (box->currentText() != shown)
        box->setEditText(shown);
}

} // namespace

QString TForm1::copyOut(QLineEdit* field) {
    const QString text = field->text();
    // Replaces whatever the clipboard held; an empty text is put there as well.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    field->clear();
    return text;
}

void TForm1::comboEnterToAdd(QComboBox* box, QChar& key) {
    const QString text = box->currentText();
    if (!compose::enterAdds(key, text, itemsOf(box)))
        return;
    // The key is swallowed even if the list then refuses the entry.
    key = QChar();
    appendEntry(box, text);
}

void TForm1::keepTypedText(QComboBox* box) {
    // Qt picks the entry that equals the typed text when editing ends (Enter, or the focus
    // leaving), which would run the box's pick handler and retype the text in the entry's case.
    // Only a choice from the list or a step with the arrow keys is a pick here.
    QObject::disconnect(box->lineEdit(), &QLineEdit::editingFinished, box, nullptr);
}

void TForm1::comboDelete(QComboBox* box) {
    // The entry goes by the list's selection, not by the text in the box.
    const int index = box->currentIndex();
    // Unpicked first: Qt would otherwise show a neighbour of the removed entry for a moment.
    forgetCompletionPrefix(box);
    box->setCurrentIndex(-1);
    if (index >= 0)
        box->removeItem(index);
    box->setEditText(QString());
}

void TForm1::Button3Click(QObject*) {
    const QString copied = copyOut(Edit1);
    // The field is empty by now: the history takes the text that was copied.
    if (compose::fontHistoryTakes(CheckBox8->isChecked(), copied, itemsOf(ComboBox3)))
        appendEntry(ComboBox3, copied);
}

void TForm1::Button10Click(QObject*) {
    comboDelete(ComboBox3);
}
