// SPDX-License-Identifier: MIT
#include "FontCheck.h"

#include "TextStyle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>
#include <cstdio>

namespace {
// Collects the texts a window holds and looks for characters its font cannot show. The texts
// gathered from the child widgets are checked against the window font, and the first call that
// finds a gap logs a sample and prints a message to stderr. A static flag then silences later
// calls, so the controls must hold their texts before the check runs.
Q_LOGGING_CATEGORY(lcWindow, "mirelo.window", QtInfoMsg)
} // namespace

// Works by code point, so a character stored as a surrogate pair is tested whole. Each missing
// character is kept once, in order of first appearance: "ああ い" with neither kana available gives
// "あい".
QString unshownCharacters(const QFont& font, const QStringList& texts) {
    const QFontMetrics metrics(font);
    QList<char32_t> missing;
    for (const QString& text : texts)
        for (const char32_t c : text.toUcs4())
            if (!QChar::isSpace(c) && !missing.contains(c) && !metrics.inFontUcs4(c))
                missing.append(c);
    return QString::fromUcs4(missing.constData(), missing.size());
}

QStringList textsOf(const QWidget* window) {
    QStringList texts;
    const auto widgets = window->findChildren<QWidget*>();
    for (const QWidget* w : widgets) {
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            texts << b->text();
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            texts << g->title();
        else if (const auto* l = qobject_cast<const QLabel*>(w))
            texts << l->text();
        else if (const auto* e = qobject_cast<const QLineEdit*>(w))
            texts << e->text();
        else if (const auto* m = qobject_cast<const QPlainTextEdit*>(w))
            texts << m->toPlainText();
        // Tested apart from the chain above. Entries met again through a drop-down's own list view
        // do no harm, as unshownCharacters drops repeats.
        if (const auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        if (const auto* v = qobject_cast<const QListView*>(w); v && v->model())
            for (int i = 0; i < v->model()->rowCount(); ++i)
                texts << v->model()->index(i, 0).data().toString();
        if (const auto* t = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
    }
    // A null QString equals an empty one, so this removes both.
    texts.removeAll(QString());
    return texts;
}

QString missingFontMessage() {
    return QStringLiteral("mirelo: no installed font can show the window's Japanese text; install "
                          "fonts-ipafont-gothic (日本語を表示できるフォントがありません。"
                          "fonts-ipafont-gothic をインストールしてください)");
}

bool reportMissingFont(const QWidget* window) {
    static bool reported = false;
    if (reported)
        return false;
    const QString missing = unshownCharacters(windowFont(), textsOf(window));
    if (missing.isEmpty())
        return false;
    // Set only once something is missing; a call that finds nothing leaves later calls free to
    // check again.
    reported = true;
    qCWarning(lcWindow).noquote() << "no font for" << missing.size() << "characters of the window,"
                                  << "among them" << missing.left(10)
                                  << "; fonts-ipafont-gothic provides them";
    // Reaches stderr even where logging rules turn the category off.
    std::fprintf(stderr, "%s\n", missingFontMessage().toLocal8Bit().constData());
    return true;
}
