// Rules shared by every page: copy-out to the clipboard and the history lists.

#include "Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

QString TForm1::copyOut(QLineEdit*) {
    // TODO(issue 3)
    return {};
}

void TForm1::comboEnterToAdd(QComboBox*, QChar&) {
    // TODO(issue 3)
}

void TForm1::comboDelete(QComboBox*) {
    // TODO(issue 3)
}

void TForm1::Button3Click(QObject*) {
    // TODO(issue 3)
}

void TForm1::Button10Click(QObject*) {
    // TODO(issue 3)
}
