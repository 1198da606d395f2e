// SPDX-License-Identifier: MIT
// The formatting, image and link pages end to end, the copy buttons of every page and the history
// lists, on the real window with the clipboard of the offscreen platform.

#include "Fixtures.h"
#include <app/Dialogs.h>
#include <app/Unit1.h>
#include <app/widgets/GroupBox.h>
#include <app/widgets/ItemLists.h>
#include <app/widgets/ListBox.h>
#include <app/widgets/RadioGroup.h>

#include "UserActions.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <stdexcept>

namespace {
// The message that a double-click on ListBox1 reports when no entry is selected; -1 is the index
// of no selection. Tests compare it whole, half-width katakana included, so a change in the
// wording or the width of a letter fails them.
const QString indexError = QStringLiteral("ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (-1)");

// The entries that ListBox1 of a fresh form must hold. Several tests count on there being eight:
// rows 0 to 7 exist at start, and an entry added by the user becomes row 8.
QStringList initialSamples() {
    return fixtures::designedTags();
}

// A list as long as a settings file kept over years can leave it.
QStringList longList(const QString& pattern, int n = 1500) {
    // The pattern needs a %1, which takes the index: "entry %1" with n = 3 gives "entry 0", "entry
    // 1" and "entry 2". With n = 0 the list is empty, which comboDelete uses for its rows without
    // a tail.
    QStringList entries;
    for (int i = 0; i < n; ++i)
        entries.append(pattern.arg(i));
    return entries;
}
} // namespace

// Drives a real TForm1 through keys and clicks and checks what its controls show. Qt Test calls
// init() before and cleanup() after each data row, so a row starts from a new form and empty
// records. The temporary folder and the clipboard are not renewed, so a test must bring them into
// the state it needs. Error messages and file choices go through the functions that init() puts
// into dialogs(), and these record into the members below. A _data function only fills the table
// for the test of the same name.
class TestUnit1Pages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Copy-out and the font tag history.
    void copyOut_data();
    void copyOut();
    void fontHistory_data();
    void fontHistory();
    void fontHistoryEntryIsNotSelected();

    // Enter and DELETE on the combo boxes.
    void comboEnter_data();
    void comboEnter();
    void comboEnterOnHeldTextPicksNothing();
    void comboRefusingEntryReportsError();
    void comboDelete_data();
    void comboDelete();
    void comboCompletion_data();
    void comboCompletion();
    void historyFilledWithoutCurrentEntry_data();
    void historyFilledWithoutCurrentEntry();

    // Formatting page.
    void sampleEnter_data();
    void sampleEnter();
    void sampleDelete_data();
    void sampleDelete();
    void sampleEnterLeavesPickAlone_data();
    void sampleEnterLeavesPickAlone();
    void doubleClickHandsEntryOver_data();
    void doubleClickHandsEntryOver();
    void doubleClickOnEmptyArea();
    void doubleClickWithoutSelection_data();
    void doubleClickWithoutSelection();
    void editsInOutputNeverChangeList();
    void samplesAreNotEditedInPlace();

    // Image page.
    void imageComposer_data();
    void imageComposer();
    void emptySourceKeepsOutput();
    void browse_data();
    void browse();
    void browseRunsComposerThroughChanges();
    void browseSameFileAgainRebuilds();
    void browseCancelled();
    void browseWithNeitherRadioSelected();
    void pathChoice();
    void pathChoiceBeforeBrowse();
    void serverPick();
    void serverPickWithEmptySource();
    void typingIntoServerListChangesNothing();

    // Link page.
    void links_data();
    void links();
    void linkRepeatedAndSwitched();
    void linkIgnoresPickUntilClicked();

private:
    // Owned by this object: init() makes it and cleanup() deletes it. A test may swap it for a new
    // form midway, as browseCancelled does, as long as it deletes the old one and stores the new
    // one here.
    TForm1* form = nullptr;
    // The messages shown so far, in order. Comparing the whole list checks the number of messages
    // as well as their text, so a message reported twice fails too.
    QStringList errors;
    // Answers for the coming file dialogs, taken from the front. An entry of std::nullopt is a
    // cancel.
    QList<std::optional<QString>> fileAnswers;
    // The last file that was handed to each file dialog, in order of the calls. It shows where a
    // dialog would have started; the first browse of a new form hands over an empty string.
    QStringList filesAsked;
    QStringList filtersAsked;
    // One folder for the whole run, removed when the test object goes. Files written by one row
    // are still there for the next, so a test that needs a file to be missing has to remove it
    // first.
    QTemporaryDir dir;

    QString writeFile(const QString& relative, qint64 size);
    bool showPage(QWidget* page);
    QPoint pointOfRow(int row);
    void doubleClickAt(const QPoint& at);
    // Shares its name with the test slot browse(). This overload is no slot and takes an argument,
    // so Qt Test does not run it as a test.
    void browse(const std::optional<QString>& answer);
    QComboBox* comboByName(const QString& name);
    QWidget* pageOf(QWidget* control);
};

void TestUnit1Pages::initTestCase() {
    // Must come before the first form is made: from here on QStandardPaths gives test locations in
    // place of the user's own folders for settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // A failure here makes Qt Test skip the test functions, which could not write their image
    // files without the folder.
    QVERIFY(dir.isValid());
}

void TestUnit1Pages::init() {
    // The same test object serves all rows, so records left by the row before would show up in the
    // comparisons of this one.
    errors.clear();
    fileAnswers.clear();
    filesAsked.clear();
    filtersAsked.clear();
    // Going back to the real set first drops what an earlier row put in; the two functions that
    // would otherwise open a window and wait for a user are then replaced.
    dialogs() = realDialogs();
    dialogs().showError = [this](QWidget*, const QString&, const QString& message) {
        errors.append(message);
    };
    // Records what the form asked for and answers at once. The filter and the last file are stored
    // before the answer is looked up, so a cancelled browse leaves its records as well.
    dialogs().openFile = [this](QWidget*, const QString& filter,
                                const QString& lastFile) -> std::optional<QString> {
        filtersAsked.append(filter);
        filesAsked.append(lastFile);
        // With no answer queued the call counts as a cancel. An unexpected browse therefore does
        // not crash on takeFirst(), which needs a list that is not empty.
        if (fileAnswers.isEmpty())
            return std::nullopt;
        return fileAnswers.takeFirst();
    };
    // Made after the replacements are in place, so that a message reported through dialogs()
    // during construction lands in errors too.
    form = new TForm1;
}

void TestUnit1Pages::cleanup() {
    // Deleted before the check below, because a failing QVERIFY2 returns from the function and the
    // form would be left behind.
    delete form;
    form = nullptr;
    // Catches a test that queued an answer nobody took, for instance because a click did not reach
    // the button. Without it such a test could pass on values that were in place before.
    QVERIFY2(fileAnswers.isEmpty(), "a browse that the test expected did not happen");
}

// Writes a file of exactly the given size below the test folder and returns its full path, or an
// empty string when it cannot be opened. The content is zero bytes, as the tests look at the name
// and the size only.
QString TestUnit1Pages::writeFile(const QString& relative, qint64 size) {
    const QString path = dir.filePath(relative);
    // QFile does not create folders, so a name such as "My Pictures/cat.gif" needs its parent made
    // first. mkpath() also succeeds when the folder is there already.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QByteArray(int(size), '\0'));
    // The destructor of f closes the file and writes out its buffer on return, so the caller finds
    // the full size on disk.
    return path;
}

// Shows the window with the page open, chosen by its tab; false when that failed.
bool TestUnit1Pages::showPage(QWidget* page) {
    form->show();
    // The tab is chosen only once the window is exposed; when the wait runs out, && skips the
    // click and the result is false.
    return QTest::qWaitForWindowExposed(form) && user::openPage(form->PageControl1, page);
}

// Gives a point inside the entry of that row, for clickAt and doubleClickAt. The entry has to
// exist, and the list should be on the open page so that it has its final layout.
QPoint TestUnit1Pages::pointOfRow(int row) {
    return user::pointOfRow(form->ListBox1, row);
}

// The point is in viewport coordinates, the same that indexAt() takes. Tests can thus check with
// indexAt() that a point lies below the entries before they click there.
void TestUnit1Pages::doubleClickAt(const QPoint& at) {
    user::doubleClickAt(form->ListBox1, at);
}

// "参　照", answered with the file (or a cancel).
void TestUnit1Pages::browse(const std::optional<QString>& answer) {
    // The answer must be queued before the click, since the form asks for the file while the click
    // is being handled.
    fileAnswers.append(answer);
    user::click(form->Button6);
}

// Null when the form has no combo box of that object name. Callers check the result before they
// use it.
QComboBox* TestUnit1Pages::comboByName(const QString& name) {
    return form->findChild<QComboBox*>(name);
}

QWidget* TestUnit1Pages::pageOf(QWidget* control) {
    // Climbs from the control through its parents until it meets a widget that is itself a page:
    // indexOf() gives -1 for the controls and panels in between. The result is null for a control
    // outside the tabs.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (form->PageControl1->indexOf(w) >= 0)
            return w;
    return nullptr;
}

// --- Copy-out and the font tag history ---------------------------------------------------------

void TestUnit1Pages::copyOut_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");

    // Each output field with the button that copies it. Names rather than pointers, because a
    // _data function runs before init() has made the form for the row.
    const QList<QPair<QString, QString>> pages{
        {"Edit1", "Button3"}, {"Edit7", "Button4"}, {"Edit12", "Button8"}, {"Edit5", "Button5"}};
    for (const auto& [field, button] : pages) {
        QTest::addRow("%s tag", qPrintable(field))
            << field << button << "<img src=\"C:/My Pictures/猫.gif\" alt=\"5120Byte\">";
        QTest::addRow("%s empty", qPrintable(field)) << field << button << "";
        // Text that could be taken for HTML, with an entity, quotes, a full-width space and
        // half-width katakana: it has to arrive in the clipboard letter for letter.
        QTest::addRow("%s markup-like", qPrintable(field))
            << field << button << "<b>&amp; \"x\"</b>　ｱｲｳ";
    }
}

// A copy button moves the text: the clipboard gets it as plain text and the field is emptied.
void TestUnit1Pages::copyOut() {
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, text);
    auto* edit = form->findChild<QLineEdit*>(field);
    auto* copy = form->findChild<QPushButton*>(button);
    QVERIFY(edit && copy);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text to start from. In the row with the empty field the clipboard must end up empty,
    // which shows that copying nothing still replaces what was held.
    clipboard->setText(QStringLiteral("held before"));

    // The output fields take typing too.
    user::retype(edit, text);
    QCOMPARE(edit->text(), text);
    user::click(copy);

    QCOMPARE(clipboard->text(), text);
    QVERIFY(clipboard->mimeData()->hasText());
    // With an HTML form in the clipboard, a rich text editor could paste a formatted result
    // instead of the letters of the tag.
    QVERIFY(!clipboard->mimeData()->hasHtml());
    QVERIFY(edit->text().isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::fontHistory_data() {
    QTest::addColumn<bool>("ticked");
    // The history as loaded, the texts copied one after the other, and the history that must
    // result.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QStringList>("after");

    const QString tag = "<font size=4 ><b>見本だよ♪</b></font>";
    QTest::newRow("first tag") << true << QStringList{} << QStringList{tag} << QStringList{tag};
    QTest::newRow("appended last")
        << true << QStringList{"a", "b"} << QStringList{tag} << QStringList{"a", "b", tag};
    // Two copies of one tag leave one entry; the second finds the text in the list and adds
    // nothing.
    QTest::newRow("same tag twice")
        << true << QStringList{} << QStringList{tag, tag} << QStringList{tag};
    // Letter case does not make a new entry: "abc" is refused because "ABC" is held, and the held
    // spelling stays.
    QTest::newRow("other letter case")
        << true << QStringList{"ABC"} << QStringList{"abc"} << QStringList{"ABC"};
    // Full-width letters are different text, unlike capitals, so "ＡＢＣ" is added beside "ABC".
    QTest::newRow("width differs")
        << true << QStringList{"ABC"} << QStringList{"ＡＢＣ"} << QStringList{"ABC", "ＡＢＣ"};
    QTest::newRow("empty copy") << true << QStringList{"a"} << QStringList{""} << QStringList{"a"};
    QTest::newRow("option cleared")
        << false << QStringList{"a"} << QStringList{tag} << QStringList{"a"};
    // A loaded list may hold entries that differ in case only. They are left as they are, and
    // "aBc", equal to both apart from case, is not added as a third.
    QTest::newRow("loaded duplicates refuse")
        << true << QStringList{"Abc", "ABC"} << QStringList{"aBc"} << QStringList{"Abc", "ABC"};
}

void TestUnit1Pages::fontHistory() {
    QFETCH(bool, ticked);
    QFETCH(QStringList, before);
    QFETCH(QStringList, copies);
    QFETCH(QStringList, after);
    if (!ticked)
        user::click(form->CheckBox8);
    // Rows with ticked set to true never touch the box, so this also checks that CheckBox8 is
    // ticked on a fresh form.
    QCOMPARE(form->CheckBox8->isChecked(), ticked);
    setItems(form->ComboBox3, before); // as the settings file can leave it
    // The clipboard and the emptied field are checked in every round, because copying has to work
    // even when the history refuses the text or is switched off.
    for (const QString& text : copies) {
        user::retype(form->Edit1, text);
        user::click(form->Button3);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(form->Edit1->text().isEmpty());
    }
    QCOMPARE(itemsOf(form->ComboBox3), after);
}

void TestUnit1Pages::fontHistoryEntryIsNotSelected() {
    // The real font page: pick size 4, copy, and copy again at once.
    QVERIFY(showPage(form->TabSheet1));
    // The index in the list is the size in the tag here: entry 4 gives size=4, as the comparison
    // below confirms.
    QVERIFY(user::pickWithKeys(form->ComboBox1, 4));
    const QString tag = form->Edit1->text();
    QCOMPARE(tag, QStringLiteral("<font size=4 >見本だよ♪</font>"));
    user::click(form->Button3);
    QCOMPARE(itemsOf(form->ComboBox3), QStringList{tag});
    // Being added selects nothing and shows nothing, so DELETE right after removes nothing.
    QCOMPARE(form->ComboBox3->currentIndex(), -1);
    QVERIFY(form->ComboBox3->currentText().isEmpty());
    // The first copy emptied Edit1, so this one copies an empty text. The clipboard becomes empty,
    // and the history gains no blank entry.
    user::click(form->Button3);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(itemsOf(form->ComboBox3), QStringList{tag});
    user::click(form->Button10);
    QCOMPARE(itemsOf(form->ComboBox3), QStringList{tag});
}

// --- Enter and DELETE on the combo boxes --------------------------------------------------------

void TestUnit1Pages::comboEnter_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("shownAfter");

    // The boxes that are tested for taking new entries by Enter, each with its DELETE button. The
    // entries of ComboBox3 come from the copy button instead, see fontHistory.
    const QList<QPair<const char*, const char*>> pairs{
        {"ComboBox2", "Button9"}, {"ComboBox4", "Button14"}, {"ComboBox5", "Button15"}};
    for (const auto& [box, button] : pairs) {
        QTest::addRow("%s new text", box) << box << button << QStringList{"x"} << "http://a/b.gif"
                                          << int(Qt::Key_Return) << true << "http://a/b.gif";
        // Key_Return is the main key and Key_Enter the one on the keypad. Both are tried, since a
        // handler that checks for one would miss the other.
        QTest::addRow("%s into empty list", box)
            << box << button << QStringList{} << "a" << int(Qt::Key_Enter) << true << "a";
        QTest::addRow("%s into empty list, Return", box)
            << box << button << QStringList{} << "index.html" << int(Qt::Key_Return) << true
            << "index.html";
        // The list holds the text in other letter case: nothing is added, and the typed capitals
        // stay in the box instead of turning into the held spelling.
        QTest::addRow("%s held in other case, Enter", box)
            << box << button << QStringList{"index.html"} << "INDEX.HTML" << int(Qt::Key_Enter)
            << false << "INDEX.HTML";
        QTest::addRow("%s empty text", box)
            << box << button << QStringList{"x"} << "" << int(Qt::Key_Return) << false << "";
        QTest::addRow("%s held in other case", box)
            << box << button << QStringList{"x", "http://A/"} << "HTTP://a/" << int(Qt::Key_Return)
            << false << "HTTP://a/";
        QTest::addRow("%s loaded duplicates", box)
            << box << button << QStringList{"abc", "ABC"} << "Abc" << int(Qt::Key_Return) << false
            << "Abc";
        QTest::addRow("%s width variant", box) << box << button << QStringList{"abc"} << "ａｂｃ"
                                               << int(Qt::Key_Return) << true << "ａｂｃ";
        // The key is typed in addition to the text: "a" is in the box already, so Key_A makes
        // "aa", and nothing enters the list.
        QTest::addRow("%s letter key", box)
            << box << button << QStringList{} << "a" << int(Qt::Key_A) << false << "aa";
        QTest::addRow("%s tab key", box)
            << box << button << QStringList{} << "a" << int(Qt::Key_Tab) << false << "a";
        QTest::addRow("%s space key", box) << box << button << QStringList{"index.html"} << "new"
                                           << int(Qt::Key_Space) << false << "new ";
        const QStringList filler = longList(QStringLiteral("http://filler/%1"));
        QTest::addRow("%s new text, long list", box)
            << box << button << filler << "http://a/b.gif" << int(Qt::Key_Return) << true
            << "http://a/b.gif";
        // The matching entry comes after 1500 others, so it is refused only when the whole list is
        // searched.
        QTest::addRow("%s held in other case at the end of a long list", box)
            << box << button << filler + QStringList{"http://A/"} << "HTTP://a/"
            << int(Qt::Key_Return) << false << "HTTP://a/";
    }
}

// Types a text, presses one key and compares the list, the text and whether the key went on to the
// edit field. A closing DELETE then shows that nothing was selected on the way.
void TestUnit1Pages::comboEnter() {
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QStringList, before);
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(bool, added);
    QFETCH(QString, shownAfter);
    QComboBox* combo = comboByName(box);
    auto* del = form->findChild<QPushButton*>(button);
    QVERIFY(combo && del);
    QVERIFY(showPage(pageOf(combo)));
    setItems(combo, before); // as the settings file can leave it
    combo->setFocus();
    user::retype(combo, text);
    QCOMPARE(combo->currentText(), text);
    // The box's own edit sees Enter only when the handler lets the key through.
    QSignalSpy enterReached(combo->lineEdit(), &QLineEdit::returnPressed);

    // Sent to the combo box, not to its line edit, so that the key passes the handler of the form
    // before the box can hand it on.
    QTest::keyClick(combo, Qt::Key(key));

    // A new entry goes to the end of the list, after the loaded ones.
    const QStringList after = added ? before + QStringList{text} : before;
    QCOMPARE(itemsOf(combo), after);
    QCOMPARE(combo->currentText(), shownAfter);
    const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // An Enter that adds an entry is used up, so the count is 0. One that adds nothing goes on to
    // the edit, so it is 1. For other keys it is 0 in either case.
    QCOMPARE(enterReached.count(), isEnter && !added ? 1 : 0);
    if (key == Qt::Key_Tab)
        QVERIFY(!combo->hasFocus());
    // The new entry is not picked, not even as the first entry of an empty list: DELETE right
    // after removes nothing and only empties the box.
    user::click(del);
    QCOMPARE(itemsOf(combo), after);
    QVERIFY(combo->currentText().isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::comboEnterOnHeldTextPicksNothing() {
    // Enter on a text the server list holds is no pick: the output field stays.
    QVERIFY(showPage(form->TabSheet3));
    setItems(form->ComboBox2, {"http://a/1.gif", "http://a/2.gif"});
    // A pick from ComboBox2 writes its entry into Edit12. A text put there beforehand makes an
    // unwanted pick visible.
    user::type(form->Edit12, QStringLiteral("kept"));
    form->ComboBox2->setFocus();
    user::type(form->ComboBox2, QStringLiteral("http://a/2.gif"));
    QTest::keyClick(form->ComboBox2, Qt::Key_Return);
    QCOMPARE(form->Edit12->text(), QStringLiteral("kept"));
    QCOMPARE(itemsOf(form->ComboBox2), (QStringList{"http://a/1.gif", "http://a/2.gif"}));

    // Nor is leaving the box with a text that equals an entry in other letters' case.
    form->activateWindow();
    // Focus counts only in the active window: without this wait hasFocus() could be false from the
    // start and the check after Tab would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->ComboBox2->setFocus();
    user::retype(form->ComboBox2, QStringLiteral("HTTP://A/1.GIF"));
    QTest::keyClick(form->ComboBox2, Qt::Key_Tab);
    QVERIFY(!form->ComboBox2->hasFocus());
    QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("HTTP://A/1.GIF"));
    // An editable QComboBox can select an entry that matches without regard to case when its edit
    // field loses the focus. That must not happen here, as it would change the typed text and
    // count as a pick.
    QCOMPARE(form->ComboBox2->currentIndex(), -1);
    QCOMPARE(form->Edit12->text(), QStringLiteral("kept"));
    // So DELETE finds no selection and only empties the text.
    user::click(form->Button9);
    QCOMPARE(itemsOf(form->ComboBox2), (QStringList{"http://a/1.gif", "http://a/2.gif"}));
    QVERIFY(form->ComboBox2->currentText().isEmpty());
}

void TestUnit1Pages::comboRefusingEntryReportsError() {
    QVERIFY(showPage(form->TabSheet4));
    setItems(form->ComboBox5, {"a@example.jp"});
    // QComboBox ignores an insertion beyond its maximum count without any signal or error, so this
    // is a way to make adding an entry fail.
    form->ComboBox5->setMaxCount(1); // a list that is full
    form->ComboBox5->setFocus();
    user::type(form->ComboBox5, QStringLiteral("b@example.jp"));
    // Tells the failure apart from a refused duplicate, where Enter goes on to the edit field and
    // would be counted here.
    QSignalSpy enterReached(form->ComboBox5->lineEdit(), &QLineEdit::returnPressed);

    // The failure reaches the error box; the key was swallowed already; the list keeps its
    // entries and the box its text.
    QTest::keyClick(form->ComboBox5, Qt::Key_Return);
    QCOMPARE(errors, QStringList{"行を挿入できません."});
    QCOMPARE(enterReached.count(), 0);
    QCOMPARE(itemsOf(form->ComboBox5), QStringList{"a@example.jp"});
    QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("b@example.jp"));
}

void TestUnit1Pages::comboDelete_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    // Index of the entry to pick with the keys before DELETE, or -1 for no pick.
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("longer"); // entries that follow "a", "b" and "c"

    const QStringList three{"a", "b", "c"};
    const QList<QPair<const char*, const char*>> pairs{{"ComboBox2", "Button9"},
                                                       {"ComboBox3", "Button10"},
                                                       {"ComboBox4", "Button14"},
                                                       {"ComboBox5", "Button15"}};
    for (const auto& [box, button] : pairs) {
        QTest::addRow("%s picked middle", box)
            << box << button << 1 << "" << QStringList{"a", "c"} << 0;
        QTest::addRow("%s picked last", box)
            << box << button << 2 << "" << QStringList{"a", "b"} << 0;
        QTest::addRow("%s nothing picked", box) << box << button << -1 << "typed" << three << 0;
        // DELETE goes by the selection, not by the text: "a" was picked and "c" typed over it, so
        // "a" goes and "c" stays in the list.
        QTest::addRow("%s picked then typed over", box)
            << box << button << 0 << "c" << QStringList{"b", "c"} << 0;
        QTest::addRow("%s picked in a long list", box)
            << box << button << 1 << "" << QStringList{"a", "c"} << 1500;
        QTest::addRow("%s nothing picked in a long list", box)
            << box << button << -1 << "typed" << three << 1500;
    }
}

// Removes the picked entry, if there is one, and then makes sure that no other entry has moved
// into its place as the selection, neither in the box nor in its drop-down list.
void TestUnit1Pages::comboDelete() {
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(int, pick);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(int, longer);
    const QStringList rest = longList(QStringLiteral("entry %1"), longer);
    // QFETCH gave a copy of the table value, so adding the tail here leaves the row itself
    // unchanged.
    after += rest;
    QComboBox* combo = comboByName(box);
    auto* del = form->findChild<QPushButton*>(button);
    QVERIFY(combo && del);
    QVERIFY(showPage(pageOf(combo)));
    setItems(combo, QStringList{"a", "b", "c"} + rest); // as the settings file can leave it
    if (pick >= 0)
        QVERIFY(user::pickWithKeys(combo, pick));
    if (!typed.isEmpty())
        user::retype(combo, typed);
    // What the box must show before DELETE: the typed text if there is one, otherwise the picked
    // entry. Pick 1 without typing gives "b".
    const QString shown = typed.isEmpty() ? QStringList{"a", "b", "c"}.value(pick) : typed;
    QCOMPARE(combo->currentText(), shown);

    user::click(del);

    QCOMPARE(itemsOf(combo), after);
    // By itself QComboBox makes a neighbour current when the current entry is removed. A second
    // DELETE would then take that entry as well.
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(combo->currentText().isEmpty());
    // A second DELETE finds no selection and removes nothing more.
    user::click(del);
    QCOMPARE(itemsOf(combo), after);
    // Nor does the drop-down list offer an entry in the deleted one's place: it opens with no
    // entry highlighted, Enter there takes nothing, and the first Down goes to the first entry.
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* list = combo->view();
    QVERIFY(list->isVisible());
    QVERIFY(!list->currentIndex().isValid());
    // The current entry and the selected entries are separate things in a Qt view, so both have to
    // be clear for nothing to be highlighted.
    QVERIFY(!list->selectionModel()->hasSelection());
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(combo->currentText().isEmpty());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0);
    // Row 0 is highlighted by now, but Escape closes the list without taking it, so the index
    // below is still -1.
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!list->isVisible());
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(itemsOf(combo), after);
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::comboCompletion_data() {
    QTest::addColumn<QString>("box");
    // With 2 the completed entry is the third, with 1500 it follows a long run of entries that do
    // not match.
    QTest::addColumn<int>("before"); // entries ahead of the one completed

    for (const char* box : {"ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5"}) {
        QTest::addRow("%s short list", box) << box << 2;
        QTest::addRow("%s long list", box) << box << 1500;
    }
}

// Typing the start of an entry completes it in the box, however long the list; the list stays.
void TestUnit1Pages::comboCompletion() {
    QFETCH(QString, box);
    QFETCH(int, before);
    QComboBox* combo = comboByName(box);
    QVERIFY(combo);
    QVERIFY(showPage(pageOf(combo)));
    // The address comes last and alone starts with "http", so what is typed can complete to
    // nothing else.
    const QStringList entries =
        longList(QStringLiteral("entry %1"), before) + QStringList{"http://example.jp/index.html"};
    setItems(combo, entries);
    combo->setFocus();
    user::type(combo, QStringLiteral("http://ex"));
    QCOMPARE(combo->currentText(), QStringLiteral("http://example.jp/index.html"));
    QCOMPARE(combo->lineEdit()->selectedText(), QStringLiteral("ample.jp/index.html"));
    // Typing on replaces the completed part.
    user::type(combo, QStringLiteral("tra"));
    QCOMPARE(combo->currentText(), QStringLiteral("http://extra"));
    QCOMPARE(itemsOf(combo), entries);
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::historyFilledWithoutCurrentEntry_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("typed"); // in the box before the list comes

    // Long enough that passing it through the edit field, even briefly, would be real work.
    const QString wide = QString(200000, QLatin1Char('x'));
    for (const char* box : {"ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5"}) {
        QTest::addRow("%s one entry", box) << box << QStringList{"http://a/"} << QString();
        QTest::addRow("%s one long entry", box) << box << QStringList{wide} << QString();
        QTest::addRow("%s long list", box) << box << longList(QStringLiteral("e%1")) << QString();
        QTest::addRow("%s typed text kept", box) << box << QStringList{"a", "b"} << "typed";
    }
}

// A loaded list makes no entry current and never puts one in the edit field, not even for a
// moment: a long entry would be copied and laid out there only to be cleared again.
void TestUnit1Pages::historyFilledWithoutCurrentEntry() {
    QFETCH(QString, box);
    QFETCH(QStringList, entries);
    QFETCH(QString, typed);
    QComboBox* combo = comboByName(box);
    QVERIFY(combo);
    // Set before the spies are connected, so that the signals of this call are not taken for
    // signals of the filling.
    combo->setEditText(typed);
    QSignalSpy index(combo, &QComboBox::currentIndexChanged);
    QSignalSpy text(combo, &QComboBox::currentTextChanged);
    QStringList edits;
    // Records every text the edit field takes, even one that is replaced at once. The first 20
    // letters are enough to tell a foreign text from the short "typed", and they keep a failure
    // message readable.
    connect(combo->lineEdit(), &QLineEdit::textChanged, combo,
            [&edits](const QString& t) { edits.append(t.left(20)); });
    setItems(combo, entries);
    QCOMPARE(itemsOf(combo), entries);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->currentText(), typed);
    // The index was -1 and must stay there throughout. A change to 0 and back would leave the
    // right index but be counted here.
    QCOMPARE(index.count(), 0);
    // An empty text is allowed besides the typed one, because the field may be cleared and set
    // again while the list is replaced. An entry of the list is not.
    for (const QString& t : edits)
        QVERIFY2(t.isEmpty() || t == typed, qPrintable(t));
    for (const QList<QVariant>& signal : text)
        QVERIFY(signal.at(0).toString().isEmpty() || signal.at(0).toString() == typed);
    // The list still opens with nothing picked, and a pick still works.
    QVERIFY(showPage(pageOf(combo)));
    combo->setCurrentIndex(entries.size() - 1);
    QCOMPARE(combo->currentText(), entries.last());
}

// --- Formatting page ----------------------------------------------------------------------------

void TestUnit1Pages::sampleEnter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("left"); // in the entry field afterwards

    // The column is declared as int and Qt Test checks the type of each value in a row, so the
    // enum value has to be converted first.
    const int enter = Qt::Key_Return;
    QTest::newRow("new tag") << "<h1>見出し</h1>" << enter << true << "";
    QTest::newRow("not a tag") << "ただの文" << int(Qt::Key_Enter) << true << "";
    QTest::newRow("ASCII tag") << "<h2>sub</h2>" << enter << true << "";
    // Refused because "<p>段落</p>" is held in small letters. The text stays in the entry field,
    // while an added one leaves it empty.
    QTest::newRow("held in other case") << "<P>段落</P>" << enter << false << "<P>段落</P>";
    QTest::newRow("held exactly") << "<center>中央揃え</center>" << enter << false
                                  << "<center>中央揃え</center>";
    // The same word written in katakana is another text, so it is added.
    QTest::newRow("katakana of held entry") << "<p>ダンラク</p>" << enter << true << "";
    QTest::newRow("empty") << "" << enter << false << "";
    QTest::newRow("other key") << "<h1>見出し</h1>" << int(Qt::Key_X) << false
                               << "<h1>見出し</h1>x";
}

// Enter in Edit6 appends a text that the list does not hold yet and empties the field. Otherwise
// both the list and the field stay as they are.
void TestUnit1Pages::sampleEnter() {
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(bool, added);
    QFETCH(QString, left);
    QVERIFY(showPage(form->TabSheet2));
    form->Edit6->setFocus();
    user::type(form->Edit6, text);
    QCOMPARE(form->Edit6->text(), text);
    // Connected after the typing, so it counts only what the tested key does.
    QSignalSpy enterReached(form->Edit6, &QLineEdit::returnPressed);

    QTest::keyClick(form->Edit6, Qt::Key(key));

    QCOMPARE(itemsOf(form->ListBox1),
             added ? initialSamples() + QStringList{text} : initialSamples());
    QCOMPARE(form->Edit6->text(), left);
    // Enter reaches the field only when it adds nothing.
    const bool isEnter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QCOMPARE(enterReached.count(), isEnter && !added ? 1 : 0);
}

void TestUnit1Pages::sampleDelete_data() {
    QTest::addColumn<int>("pick");
    QTest::addColumn<QStringList>("after");

    // The expected lists are the starting entries less the picked one, in unchanged order.
    QStringList withoutFirst = initialSamples();
    withoutFirst.removeFirst();
    QStringList withoutFifth = initialSamples();
    withoutFifth.removeAt(4);
    QStringList withoutLast = initialSamples();
    withoutLast.removeLast();
    QTest::newRow("first") << 0 << withoutFirst;
    QTest::newRow("fifth") << 4 << withoutFifth;
    // Row 7 is the last of the eight entries: no entry follows it, so a neighbour could only come
    // from above.
    QTest::newRow("last") << 7 << withoutLast;
    QTest::newRow("nothing selected") << -1 << initialSamples();
}

void TestUnit1Pages::sampleDelete() {
    QFETCH(int, pick);
    QFETCH(QStringList, after);
    QVERIFY(showPage(form->TabSheet2));
    auto* list = form->ListBox1;
    // Puts the focus somewhere else first, so that finding it on Edit6 after DELETE shows that the
    // button moved it there.
    form->Button4->setFocus();
    if (pick >= 0) {
        // Press and release on the entry, as the mouse does.
        user::clickAt(list, pointOfRow(pick));
        QCOMPARE(list->selectedIndex(), pick);
        QCOMPARE(list->currentIndex().row(), pick);
    }
    user::click(form->Button11);
    QCOMPARE(itemsOf(list), after);
    // The focus goes to the entry field and not back to the list, where gaining it could make an
    // entry current.
    QCOMPARE(form->focusWidget(), form->Edit6);
    // No neighbour takes the deleted entry's place, neither selected nor current.
    QVERIFY(!list->selectionModel()->hasSelection());
    QVERIFY(!list->currentIndex().isValid());
    // So a second DELETE removes nothing.
    user::click(form->Button11);
    QCOMPARE(itemsOf(list), after);
    QVERIFY(errors.isEmpty());
    // And a double-click on the empty part of the list hands nothing over.
    if (pick < 0)
        return; // eight entries fill the list: it has no empty part
    // Three pixels above the lower edge of the viewport. With one of the eight entries gone this
    // point is below the last one, which the next line checks.
    const QPoint empty(10, list->viewport()->height() - 3);
    QVERIFY(!list->indexAt(empty).isValid());
    doubleClickAt(empty);
    QCOMPARE(errors, QStringList{indexError});
    // The text that Edit7 has on a fresh form. It shows that neither the click on the entry nor
    // DELETE wrote anything there.
    QCOMPARE(form->Edit7->text(), QStringLiteral("タグ見本だよ♪"));
    QCOMPARE(itemsOf(list), after);
}

void TestUnit1Pages::sampleEnterLeavesPickAlone_data() {
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<int>("pick");     // clicked before, -1 for none
    QTest::addColumn<bool>("deleted"); // DELETE before the Enter
    // The list after the DELETE that ends the test, not after the earlier one that the column
    // before switches on.
    QTest::addColumn<QStringList>("afterDelete");

    const QStringList three{"<p>段落</p>", "<big>フォント大</big>", "<b>b</b>"};
    // Entry 1 is picked and "<i>new</i>" appended. The final DELETE takes entry 1, so the first,
    // the third and the new one are left.
    QTest::newRow("picked entry stays picked")
        << three << 1 << false << QStringList{"<p>段落</p>", "<b>b</b>", "<i>new</i>"};
    QTest::newRow("nothing picked since start")
        << three << -1 << false << three + QStringList{"<i>new</i>"};
    QTest::newRow("picked entry deleted")
        << three << 1 << true << QStringList{"<p>段落</p>", "<b>b</b>", "<i>new</i>"};
    // The list runs empty before the Enter. The new text becomes row 0, the row that was picked
    // before, and still must not count as picked.
    QTest::newRow("into the emptied list")
        << QStringList{"<p>段落</p>"} << 0 << true << QStringList{"<i>new</i>"};
    QTest::newRow("into an empty list")
        << QStringList{} << -1 << false << QStringList{"<i>new</i>"};
}

void TestUnit1Pages::sampleEnterLeavesPickAlone() {
    // Enter in the sample entry field appends; it neither picks the new entry nor drops the pick.
    QFETCH(QStringList, loaded);
    QFETCH(int, pick);
    QFETCH(bool, deleted);
    QFETCH(QStringList, afterDelete);
    auto* list = form->ListBox1;
    setItems(list, loaded); // as the settings file can leave it
    QVERIFY(showPage(form->TabSheet2));
    if (pick >= 0)
        user::clickAt(list, pointOfRow(pick));
    if (deleted)
        user::click(form->Button11);
    // The selection expected after the Enter: the pick as it was, or -1 once its entry has been
    // deleted.
    const int picked = deleted ? -1 : pick;

    form->Edit6->setFocus();
    // The line feed at the end is typed as the Enter key, which adds the text.
    user::type(form->Edit6, QStringLiteral("<i>new</i>\n"));
    // With three loaded entries and one deleted, 3 + 1 - 1 leaves 3.
    QCOMPARE(list->count(), loaded.size() + 1 - (deleted ? 1 : 0));
    QCOMPARE(list->selectedIndex(), picked);
    // An invalid index has row -1, so one number serves for a picked row and for none.
    QCOMPARE(list->currentIndex().row(), picked);

    // DELETE then removes the entry picked before, or nothing.
    user::click(form->Button11);
    QCOMPARE(itemsOf(list), afterDelete);
    QVERIFY(errors.isEmpty());
    // With nothing picked, a double-click on the empty part reports the index error.
    doubleClickAt(QPoint(10, list->viewport()->height() - 3));
    QCOMPARE(errors, QStringList{indexError});
}

void TestUnit1Pages::doubleClickHandsEntryOver_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");

    QTest::newRow("first") << 0 << "<p>段落</p>";
    QTest::newRow("eighth") << 7 << "<center>中央揃え</center>";
}

// A double-click on an entry copies its text into Edit7, where it replaces the text that was
// there.
void TestUnit1Pages::doubleClickHandsEntryOver() {
    QFETCH(int, row);
    QFETCH(QString, entry);
    QVERIFY(showPage(form->TabSheet2));
    doubleClickAt(pointOfRow(row));
    QCOMPARE(form->Edit7->text(), entry);
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::doubleClickOnEmptyArea() {
    // A short list leaves an empty area below its entries.
    setItems(form->ListBox1, {"<p>段落</p>", "<big>フォント大</big>", "<small>フォント小</small>"});
    QVERIFY(showPage(form->TabSheet2));
    const QPoint empty(10, form->ListBox1->viewport()->height() - 3);
    // Guards the test itself: should the rows become taller and reach this point, the double-click
    // would hit an entry instead of the empty area.
    QVERIFY(!form->ListBox1->indexAt(empty).isValid());

    // No entry selected since start: the index error, and Edit7 keeps its text.
    doubleClickAt(empty);
    QCOMPARE(errors, QStringList{indexError});
    QCOMPARE(form->Edit7->text(), QStringLiteral("タグ見本だよ♪"));

    // A click below the entries keeps the entry picked before, and the double-click there
    // hands it over again.
    doubleClickAt(pointOfRow(1));
    QCOMPARE(form->Edit7->text(), QStringLiteral("<big>フォント大</big>"));
    // Changes the field first. Otherwise the second handing over of the same entry could not be
    // told from doing nothing.
    user::retype(form->Edit7, QStringLiteral("edited"));
    QCOMPARE(form->Edit7->text(), QStringLiteral("edited"));
    doubleClickAt(empty);
    // Still the one message from the first double-click: this one found a selected entry and added
    // none.
    QCOMPARE(errors, QStringList{indexError});
    QCOMPARE(form->Edit7->text(), QStringLiteral("<big>フォント大</big>"));
    QCOMPARE(form->ListBox1->selectedIndex(), 1);
    QCOMPARE(itemsOf(form->ListBox1).size(), 3);
}

void TestUnit1Pages::doubleClickWithoutSelection_data() {
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<bool>("deleteSelected");

    QTest::newRow("nothing selected since start") << false << false;
    // Deleting is a way of its own to have no selection: the form had one before, and the entries
    // around it remain.
    QTest::newRow("selected entry deleted") << false << true;
    QTest::newRow("empty list") << true << false;
}
// A user double-clicks the list with no entry selected: on the empty area below a short list.

void TestUnit1Pages::doubleClickWithoutSelection() {
    QFETCH(bool, emptyList);
    QFETCH(bool, deleteSelected);
    const QStringList loaded =
        emptyList ? QStringList{} : QStringList{"<p>段落</p>", "<big>フォント大</big>", "<b>b</b>"};
    setItems(form->ListBox1, loaded); // as the settings file can leave it
    QVERIFY(showPage(form->TabSheet2));
    if (deleteSelected) {
        user::clickAt(form->ListBox1, pointOfRow(1));
        user::click(form->Button11);
        QCOMPARE(itemsOf(form->ListBox1), (QStringList{"<p>段落</p>", "<b>b</b>"}));
    }
    // Replaces the starting text, so the check at the end covers a text the user wrote.
    user::retype(form->Edit7, QStringLiteral("edited"));
    const QPoint empty(10, form->ListBox1->viewport()->height() - 3);
    QVERIFY(!form->ListBox1->indexAt(empty).isValid());

    doubleClickAt(empty);

    QCOMPARE(errors, QStringList{indexError});
    QCOMPARE(form->Edit7->text(), QStringLiteral("edited"));
    QCOMPARE(form->ListBox1->selectedIndex(), -1);
}

// A sample is handed over, never edited where it stands: neither a double-click nor F2 opens an
// editor on it, and keys typed into the list change nothing.
void TestUnit1Pages::samplesAreNotEditedInPlace() {
    QVERIFY(showPage(form->TabSheet2));
    doubleClickAt(pointOfRow(2));
    QCOMPARE(form->Edit7->text(), QStringLiteral("<small>フォント小</small>"));
    QTest::keyClick(form->ListBox1, Qt::Key_F2);
    // Were an editor open, these keys would go into it and Enter would store the change in the
    // list.
    user::type(form->ListBox1, QStringLiteral("x\n"));
    // Qt views place the editor of an entry as a child of their viewport, and for text it is a
    // QLineEdit.
    QVERIFY(form->ListBox1->viewport()->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(itemsOf(form->ListBox1), initialSamples());
    QVERIFY(errors.isEmpty());
}

// Edit7 holds a copy. Changing it must not reach the list, so the same entry is handed over in its
// original form the next time.
void TestUnit1Pages::editsInOutputNeverChangeList() {
    QVERIFY(showPage(form->TabSheet2));
    doubleClickAt(pointOfRow(1));
    user::retype(form->Edit7, QStringLiteral("<big>自分の文</big>"));
    QCOMPARE(form->Edit7->text(), QStringLiteral("<big>自分の文</big>"));
    doubleClickAt(pointOfRow(1));
    QCOMPARE(form->Edit7->text(), QStringLiteral("<big>フォント大</big>"));
    QCOMPARE(itemsOf(form->ListBox1), initialSamples());

    // An entry that the user added is handed over unchanged, and copy-out takes the field.
    form->Edit6->setFocus();
    // Spaces at both ends and quotes, so that trimming or quoting on the way into the list, the
    // field or the clipboard would show.
    user::type(form->Edit6, QStringLiteral(" 自由な\"文\" "));
    QTest::keyClick(form->Edit6, Qt::Key_Return);
    // Eight entries at start and one added, so the new one is in row 8.
    QCOMPARE(form->ListBox1->count(), 9);
    doubleClickAt(pointOfRow(8));
    QCOMPARE(form->Edit7->text(), QStringLiteral(" 自由な\"文\" "));
    user::click(form->Button4);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" 自由な\"文\" "));
    QVERIFY(form->Edit7->text().isEmpty());
}

// --- Image page ---------------------------------------------------------------------------------

void TestUnit1Pages::imageComposer_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("steps"); // h, v, b: click the box; a: type the alternative text
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("tag");

    QTest::newRow("source only") << "cat.gif"
                                 << ""
                                 << ""
                                 << "<img src=\"cat.gif\">";
    QTest::newRow("web address") << "http://example.com/a.png"
                                 << ""
                                 << ""
                                 << "<img src=\"http://example.com/a.png\">";
    QTest::newRow("quote in source") << "a\"b.gif"
                                     << ""
                                     << ""
                                     << "<img src=\"a\"b.gif\">";
    QTest::newRow("quote in alt") << "a.gif"
                                  << "a"
                                  << "say \"hi\""
                                  << "<img src=\"a.gif\" alt=\"say \"hi\"\">";
    QTest::newRow("backslashes and spaces typed") << "C:\\My Pictures\\cat.gif"
                                                  << ""
                                                  << ""
                                                  << "<img src=\"C:\\My Pictures\\cat.gif\">";
    // The attributes come in a fixed order: hspace, vspace, border, alt. The order of the clicks
    // does not matter.
    QTest::newRow("hspace border alt")
        << "C:/pics/cat.gif"
        << "hba"
        << "5120Byte"
        << "<img src=\"C:/pics/cat.gif\" hspace=\"1\" border=\"1\" alt=\"5120Byte\">";
    QTest::newRow("border ticked and unticked") << "cat.gif"
                                                << "hbb"
                                                << ""
                                                << "<img src=\"cat.gif\" hspace=\"1\">";
    // The boxes are ticked, the text is typed, and the boxes are unticked again. Only the
    // alternative text is left, so unticking takes an attribute out without touching the others.
    QTest::newRow("all unticked again") << "cat.gif"
                                        << "hvbahvb"
                                        << "x"
                                        << "<img src=\"cat.gif\" alt=\"x\">";

    // Every order of ticking the three boxes and typing the alternative text.
    QString steps = QStringLiteral("abhv");
    // next_permutation() goes upwards through the orders and stops after the highest one. Starting
    // from the sorted "abhv" it yields all 24; from any other start it would skip some.
    do {
        QTest::addRow("order %s", qPrintable(steps))
            << "cat.gif" << steps << "猫"
            << "<img src=\"cat.gif\" hspace=\"1\" vspace=\"1\" border=\"1\" alt=\"猫\">";
    } while (std::next_permutation(steps.begin(), steps.end()));
}

// Carries out the steps letter by letter and compares the tag at the end. A step letter that the
// switch does not list is passed over without a message, so a new one needs its own case.
void TestUnit1Pages::imageComposer() {
    QFETCH(QString, source);
    QFETCH(QString, steps);
    QFETCH(QString, alt);
    QFETCH(QString, tag);
    user::type(form->Edit8, source);
    QCOMPARE(form->Edit8->text(), source);
    for (QChar step : steps) {
        switch (step.unicode()) {
        case u'h':
            user::click(form->CheckBox5);
            break;
        case u'v':
            user::click(form->CheckBox6);
            break;
        case u'b':
            user::click(form->CheckBox7);
            break;
        case u'a':
            // Types over what is there, so the text is not appended when a row has the step more
            // than once.
            user::retype(form->Edit13, alt);
            break;
        }
    }
    QCOMPARE(form->Edit12->text(), tag);
}

// Without a source no tag is built and Edit12 keeps its text, whether the source was never given
// or was emptied later.
void TestUnit1Pages::emptySourceKeepsOutput() {
    user::type(form->Edit12, QStringLiteral("kept"));
    user::click(form->CheckBox5);
    user::click(form->CheckBox7);
    user::type(form->Edit13, QStringLiteral("猫"));
    QCOMPARE(form->Edit12->text(), QStringLiteral("kept"));
    // The hidden state fields change all the same and count once a source is there.
    QCOMPARE(form->Edit14->text(), QStringLiteral(" hspace=\"1\""));
    QVERIFY(form->Edit15->text().isEmpty());
    QCOMPARE(form->Edit16->text(), QStringLiteral(" border=\"1\""));
    QCOMPARE(form->Edit17->text(), QStringLiteral(" alt=\"猫\""));
    // From the first letter on there is a source, so the tag is built with the attributes that
    // were chosen earlier.
    user::type(form->Edit8, QStringLiteral("a.gif"));
    QCOMPARE(form->Edit12->text(),
             QStringLiteral("<img src=\"a.gif\" hspace=\"1\" border=\"1\" alt=\"猫\">"));
    // Emptying the source by hand leaves the last tag.
    user::retype(form->Edit8, QString());
    QVERIFY(form->Edit8->text().isEmpty());
    user::click(form->CheckBox6);
    // There is no vspace in the tag although CheckBox6 was just ticked: the source is empty, so
    // the tag from before stays.
    QCOMPARE(form->Edit12->text(),
             QStringLiteral("<img src=\"a.gif\" hspace=\"1\" border=\"1\" alt=\"猫\">"));
}

void TestUnit1Pages::browse_data() {
    QTest::addColumn<QString>("file"); // inside the test folder
    QTest::addColumn<qint64>("size");  // -1: the file does not exist
    QTest::addColumn<bool>("withPath");
    // Entry of RadioGroup1 to click: 0 leaves the alternative text empty, 1 takes the file size, 2
    // the file name. With -1 no entry is chosen, and the text stays empty as well.
    QTest::addColumn<int>("altChoice");
    QTest::addColumn<QString>("source"); // {dir} stands for the test folder
    QTest::addColumn<QString>("alt");

    QTest::newRow("path and size")
        << "My Pictures/cat.gif" << qint64(5120) << true << 1 << "{dir}/My Pictures/cat.gif"
        << "5120Byte";
    QTest::newRow("name and name")
        << "My Pictures/cat.gif" << qint64(5120) << false << 2 << "cat.gif"
        << "cat.gif";
    QTest::newRow("alt left empty")
        << "My Pictures/cat.gif" << qint64(5120) << true << 0 << "{dir}/My Pictures/cat.gif"
        << "";
    QTest::newRow("no alt choice")
        << "My Pictures/cat.gif" << qint64(5120) << false << -1 << "cat.gif"
        << "";
    QTest::newRow("hidden file size") << ".secret.png" << qint64(77) << false << 1 << ".secret.png"
                                      << "77Byte";
    QTest::newRow("empty file size") << "zero.jpg" << qint64(0) << false << 1 << "zero.jpg"
                                     << "0Byte";
    // A missing file has no size, so the text is empty. That differs from the empty file above,
    // which gives "0Byte".
    QTest::newRow("missing file size") << "gone.gif" << qint64(-1) << false << 1 << "gone.gif"
                                       << "";
    // The name comes from the chosen path alone, so it is filled in even when the file does not
    // exist.
    QTest::newRow("missing file name") << "gone.gif" << qint64(-1) << true << 2 << "{dir}/gone.gif"
                                       << "gone.gif";
    // The backslash belongs to the file name here. It is neither turned into a slash nor taken as
    // the end of a folder.
    QTest::newRow("backslash in name with path")
        << "a\\b.gif" << qint64(300) << true << 2 << "{dir}/a\\b.gif"
        << "a\\b.gif";
    QTest::newRow("backslash in name only") << "a\\b.gif" << qint64(300) << false << 1 << "a\\b.gif"
                                            << "300Byte";
    QTest::newRow("colon and japanese")
        << "写真/C:表ソ.png" << qint64(12) << false << 2 << "C:表ソ.png"
        << "C:表ソ.png";
}

void TestUnit1Pages::browse() {
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(bool, withPath);
    QFETCH(int, altChoice);
    QFETCH(QString, source);
    QFETCH(QString, alt);
    const QString path = dir.filePath(file);
    // Rows share the folder and some of them the file name. An old file has to go, above all in
    // the rows that need it to be missing.
    QFile::remove(path);
    if (size >= 0)
        QCOMPARE(writeFile(file, size), path);
    source.replace(QStringLiteral("{dir}"), dir.path());
    if (!withPath)
        user::click(form->RadioButton2);
    // Rows with the path do not click a radio button, so this also checks that RadioButton1 is the
    // choice on a fresh form.
    QCOMPARE(form->RadioButton1->isChecked(), withPath);
    if (altChoice >= 0)
        user::click(form->RadioGroup1->item(altChoice));
    else
        form->RadioGroup1->setItemIndex(-1); // as the settings file can leave it
    QCOMPARE(form->RadioGroup1->ItemIndex(), altChoice);
    // An old text, so that the rows with an empty result show that the browse cleared it.
    user::type(form->Edit13, QStringLiteral("old"));

    browse(path);

    QCOMPARE(filtersAsked, QStringList{"全ての画像 (*.gif *.jpg *.jpeg *.png)"});
    QCOMPARE(form->Edit8->text(), source);
    QCOMPARE(form->Edit13->text(), alt);
    // An empty alternative text leaves out the whole attribute. The form arg(source, alt) fills
    // both places in one pass, so a percent sign in the source cannot be taken for a place.
    const QString tag = alt.isEmpty()
                            ? QStringLiteral("<img src=\"%1\">").arg(source)
                            : QStringLiteral("<img src=\"%1\" alt=\"%2\">").arg(source, alt);
    QCOMPARE(form->Edit12->text(), tag);
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::browseRunsComposerThroughChanges() {
    const QString path = writeFile(QStringLiteral("runs/cat.gif"), 5120);
    user::type(form->Edit8, QStringLiteral("old.gif"));
    user::type(form->Edit13, QStringLiteral("old alt"));
    user::click(form->RadioGroup1->item(1));
    // The tag is built in the click handler of Button7, and changed fields click that button from
    // code. Its clicked signal therefore counts the runs. Connected after the typing above, which
    // ran it too.
    QSignalSpy composer(form->Button7, &QPushButton::clicked);
    QStringList seen;
    connect(form->Edit12, &QLineEdit::textChanged, this,
            [&seen](const QString& text) { seen.append(text); });

    browse(path);

    // Emptying the alternative text, setting the source, setting the alternative text.
    QCOMPARE(composer.count(), 3);
    // The intermediate tags show the order: first the old source without its text, then the new
    // source, then the new text. An old alternative text never appears beside the new source.
    QCOMPARE(seen, (QStringList{"<img src=\"old.gif\">", "<img src=\"" + path + "\">",
                                "<img src=\"" + path + "\" alt=\"5120Byte\">"}));
}

void TestUnit1Pages::browseSameFileAgainRebuilds() {
    const QString path = writeFile(QStringLiteral("again/cat.gif"), 10);
    browse(path);
    QCOMPARE(form->Edit12->text(), "<img src=\"" + path + "\">");
    // Copying empties Edit12 but leaves the source, so the second browse finds its fields already
    // set to the same values.
    user::click(form->Button8);
    QCOMPARE(QGuiApplication::clipboard()->text(), "<img src=\"" + path + "\">");
    QVERIFY(form->Edit12->text().isEmpty());

    // No field changes, yet the completed browse leaves the tag; the dialog starts at the file.
    QSignalSpy composer(form->Button7, &QPushButton::clicked);
    browse(path);
    QCOMPARE(filesAsked.last(), path);
    // Setting a field to the text it has emits no change, so this single run comes from the browse
    // itself. Without it the tag would stay empty.
    QCOMPARE(composer.count(), 1);
    QCOMPARE(form->Edit12->text(), "<img src=\"" + path + "\">");
}

void TestUnit1Pages::browseCancelled() {
    const QString path = writeFile(QStringLiteral("cancel/cat.gif"), 5120);
    user::click(form->RadioGroup1->item(2));
    browse(path);
    QCOMPARE(form->Edit12->text(), "<img src=\"" + path + "\" alt=\"cat.gif\">");
    user::click(form->CheckBox6);

    browse(std::nullopt);

    // The first dialog got no file to start from, the second the file of the browse before it.
    QCOMPARE(filesAsked, (QStringList{QString(), path}));
    // The alternative text is emptied before the dialog opens, so a cancel does not bring it back.
    QVERIFY(form->Edit13->text().isEmpty());
    QVERIFY(form->Edit17->text().isEmpty());
    QCOMPARE(form->Edit8->text(), path);
    // Emptying the alternative text ran the composer, so the tag lost its alt while the source and
    // the ticked vspace stayed.
    QCOMPARE(form->Edit12->text(), "<img src=\"" + path + "\" vspace=\"1\">");
    // The last completed browse still counts for the path choice.
    user::click(form->RadioButton2);
    QCOMPARE(form->Edit8->text(), QStringLiteral("cat.gif"));

    // Cancelling at start, with nothing in place, changes nothing but the empty alternative text.
    delete form;
    // Stored in the member, so cleanup() deletes the new form. The replaced dialogs belong to the
    // test object and serve this form as well.
    form = new TForm1;
    user::type(form->Edit13, QStringLiteral("typed"));
    browse(std::nullopt);
    QVERIFY(form->Edit13->text().isEmpty());
    QVERIFY(form->Edit8->text().isEmpty());
    QVERIFY(form->Edit12->text().isEmpty());
    QVERIFY(errors.isEmpty());
}

void TestUnit1Pages::browseWithNeitherRadioSelected() {
    const QString path = writeFile(QStringLiteral("neither/dog.png"), 2048);
    // A click cannot clear a radio button that excludes others, so the state has to be set from
    // code.
    setRadioChecked(form->RadioButton1, false); // as the settings file can leave it
    QVERIFY(!form->RadioButton1->isChecked() && !form->RadioButton2->isChecked());
    user::click(form->RadioGroup1->item(1));
    user::type(form->Edit8, QStringLiteral("typed.gif"));

    browse(path);

    // With neither button chosen the browse has no form of the name to put in and leaves the typed
    // source. The alternative text is still taken from the file.
    QCOMPARE(form->Edit8->text(), QStringLiteral("typed.gif"));
    QCOMPARE(form->Edit13->text(), QStringLiteral("2048Byte"));
    QCOMPARE(form->Edit12->text(), QStringLiteral("<img src=\"typed.gif\" alt=\"2048Byte\">"));
    // The browse set both names: each radio button now puts its own in place.
    user::click(form->RadioButton2);
    QCOMPARE(form->Edit8->text(), QStringLiteral("dog.png"));
    user::click(form->RadioButton1);
    QCOMPARE(form->Edit8->text(), path);
}

// Choosing a radio button writes the full path or the bare name of the last browsed file into the
// source, over anything typed there since.
void TestUnit1Pages::pathChoice() {
    const QString path = writeFile(QStringLiteral("choice/cat.gif"), 1);
    browse(path);
    user::retype(form->Edit8, QStringLiteral("typed by hand"));
    QSignalSpy composer(form->Button7, &QPushButton::clicked);
    user::click(form->RadioButton2);
    QCOMPARE(form->Edit8->text(), QStringLiteral("cat.gif"));
    QCOMPARE(form->Edit12->text(), QStringLiteral("<img src=\"cat.gif\">"));
    user::retype(form->Edit8, QStringLiteral("typed again"));
    user::click(form->RadioButton1);
    QCOMPARE(form->Edit8->text(), path);
    QCOMPARE(form->Edit12->text(), "<img src=\"" + path + "\">");
    // Clicking the selected button again is no selection: nothing runs.
    const int runs = composer.count();
    user::retype(form->Edit8, QStringLiteral("kept"));
    const int afterTyping = composer.count();
    // "kept" has four letters. The first one replaces the selected old text in a single change, so
    // there are four runs and not a fifth for clearing the field.
    QCOMPARE(afterTyping, runs + 4); // one run for each change of the text
    user::click(form->RadioButton1);
    QVERIFY(form->RadioButton1->isChecked());
    QCOMPARE(form->Edit8->text(), QStringLiteral("kept"));
    QCOMPARE(composer.count(), afterTyping);
}

void TestUnit1Pages::pathChoiceBeforeBrowse() {
    user::type(form->Edit8, QStringLiteral("typed.gif"));
    // Empties the tag that the typing has built, so that a tag found later must come from the
    // click on the radio button.
    user::retype(form->Edit12, QString());
    QVERIFY(form->Edit12->text().isEmpty());
    QSignalSpy composer(form->Button7, &QPushButton::clicked);
    user::click(form->RadioButton2);
    // No browse has set a name yet, so the choice has nothing to put in and must not empty the
    // typed source.
    QCOMPARE(form->Edit8->text(), QStringLiteral("typed.gif"));
    // The composer still runs and rebuilds the tag from the typed source.
    QCOMPARE(composer.count(), 1);
    QCOMPARE(form->Edit12->text(), QStringLiteral("<img src=\"typed.gif\">"));
}

void TestUnit1Pages::serverPick() {
    QVERIFY(showPage(form->TabSheet3));
    // An entry may be a bare address or a complete tag. Either goes into Edit12 as it stands, with
    // nothing put around it.
    setItems(form->ComboBox2, {"http://a/1.gif", "<img src=\"http://a/2.gif\">"});
    user::type(form->Edit8, QStringLiteral("local.gif"));
    user::click(form->CheckBox7);
    QSignalSpy composer(form->Button7, &QPushButton::clicked);

    form->ComboBox2->setFocus();
    // Down on the closed box picks the next entry, and with none picked that is the first.
    QTest::keyClick(form->ComboBox2, Qt::Key_Down);
    QCOMPARE(form->ComboBox2->currentIndex(), 0);
    QCOMPARE(form->Edit12->text(), QStringLiteral("http://a/1.gif"));
    QTest::keyClick(form->ComboBox2, Qt::Key_Down);
    QCOMPARE(form->Edit12->text(), QStringLiteral("<img src=\"http://a/2.gif\">"));
    // A pick writes the output directly. Had the composer run, the tag of "local.gif" would have
    // replaced the entry.
    QCOMPARE(composer.count(), 0);

    // A pick from the open list shows its entry the same way.
    QVERIFY(user::pickWithKeys(form->ComboBox2, 0));
    QCOMPARE(form->Edit12->text(), QStringLiteral("http://a/1.gif"));
    QCOMPARE(composer.count(), 0);

    // The next change of an input of the composer brings the image tag back.
    user::click(form->CheckBox5);
    // Built from the source and the border that were set before the picks, plus the hspace just
    // ticked. Nothing of the server entry goes into it.
    QCOMPARE(form->Edit12->text(),
             QStringLiteral("<img src=\"local.gif\" hspace=\"1\" border=\"1\">"));
}

void TestUnit1Pages::serverPickWithEmptySource() {
    QVERIFY(showPage(form->TabSheet3));
    setItems(form->ComboBox2, {"http://a/1.gif"});
    form->ComboBox2->setFocus();
    QTest::keyClick(form->ComboBox2, Qt::Key_Down);
    QCOMPARE(form->Edit12->text(), QStringLiteral("http://a/1.gif"));
    user::click(form->CheckBox5);
    user::type(form->Edit13, QStringLiteral("alt"));
    // The composer keeps the output while the source is empty, so the picked entry outlasts
    // changes to the other image inputs.
    QCOMPARE(form->Edit12->text(), QStringLiteral("http://a/1.gif"));
    // Copy-out of a server entry.
    user::click(form->Button8);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://a/1.gif"));
    QVERIFY(form->Edit12->text().isEmpty());
}

void TestUnit1Pages::typingIntoServerListChangesNothing() {
    QVERIFY(showPage(form->TabSheet3));
    user::type(form->Edit12, QStringLiteral("kept"));
    form->ComboBox2->setFocus();
    // Letters typed into the box are no pick. Edit12 changes neither now nor when Enter adds the
    // text to the list.
    QTest::keyClicks(form->ComboBox2, QStringLiteral("http://x/"));
    QCOMPARE(form->Edit12->text(), QStringLiteral("kept"));
    QTest::keyClick(form->ComboBox2, Qt::Key_Return);
    QCOMPARE(itemsOf(form->ComboBox2), QStringList{"http://x/"});
    QCOMPARE(form->Edit12->text(), QStringLiteral("kept"));
}

// --- Link page ----------------------------------------------------------------------------------

void TestUnit1Pages::links_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");

    QTest::newRow("empty url") << "Button12"
                               << ""
                               << "<a href=\"\"></a>";
    QTest::newRow("empty mail") << "Button13"
                                << ""
                                << "<a href=\"mailto:\"></a>";
    QTest::newRow("no scheme added") << "Button12"
                                     << "index.html"
                                     << "<a href=\"index.html\"></a>";
    QTest::newRow("mail") << "Button13"
                          << "me@example.jp"
                          << "<a href=\"mailto:me@example.jp\"></a>";
    // "mailto:" is put in front of any text without a look at what it starts with, so a typed one
    // appears twice.
    QTest::newRow("mailto twice") << "Button13"
                                  << "mailto:me@example.jp"
                                  << "<a href=\"mailto:mailto:me@example.jp\"></a>";
    QTest::newRow("quote and spaces") << "Button12"
                                      << " http://a/\"b c "
                                      << "<a href=\" http://a/\"b c \"></a>";
}

void TestUnit1Pages::links() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(QString, tag);
    // Button12 builds its link from ComboBox4 and Button13 from ComboBox5. Both write into Edit5.
    QComboBox* box = button == QLatin1String("Button12") ? form->ComboBox4 : form->ComboBox5;
    // A held entry that differs from the typed text: the link must use what the box shows, and the
    // list must stay as it was.
    setItems(box, {"http://listed/"});
    user::type(form->Edit5, QStringLiteral("old"));
    user::type(box, text); // typed, never added
    QCOMPARE(box->currentText(), text);
    user::click(form->findChild<QPushButton*>(button));
    QCOMPARE(form->Edit5->text(), tag);
    QCOMPARE(itemsOf(box), QStringList{"http://listed/"});
    // The tooltip of Button13 is exactly the tag it makes for an empty address. In the other rows,
    // the empty one of Button12 included, tag and tooltip differ, so both sides must be equal in
    // that one row only.
    QCOMPARE(form->Edit5->text() == form->findChild<QPushButton*>(button)->toolTip(),
             text.isEmpty() && button == QLatin1String("Button13"));
}

void TestUnit1Pages::linkRepeatedAndSwitched() {
    user::type(form->ComboBox4, QStringLiteral("http://a/"));
    user::type(form->ComboBox5, QStringLiteral("me@a"));
    user::click(form->Button12);
    // The second click builds the same tag anew in place of the first; nothing is appended to the
    // field.
    user::click(form->Button12);
    QCOMPARE(form->Edit5->text(), QStringLiteral("<a href=\"http://a/\"></a>"));
    user::click(form->Button13);
    QCOMPARE(form->Edit5->text(), QStringLiteral("<a href=\"mailto:me@a\"></a>"));
    user::click(form->Button5);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("<a href=\"mailto:me@a\"></a>"));
    QVERIFY(form->Edit5->text().isEmpty());
}

// A pick in ComboBox4 changes the box alone. The link is built at the click on Button12, from the
// text shown at that moment.
void TestUnit1Pages::linkIgnoresPickUntilClicked() {
    QVERIFY(showPage(form->TabSheet4));
    setItems(form->ComboBox4, {"http://one/", "http://two/"});
    QVERIFY(user::pickWithKeys(form->ComboBox4, 0));
    QVERIFY(form->Edit5->text().isEmpty());
    user::click(form->Button12);
    QCOMPARE(form->Edit5->text(), QStringLiteral("<a href=\"http://one/\"></a>"));
    form->ComboBox4->setFocus();
    QTest::keyClick(form->ComboBox4, Qt::Key_Down);
    QCOMPARE(form->ComboBox4->currentText(), QStringLiteral("http://two/"));
    // The box shows the second address by now, but the output still has the link of the last
    // click.
    QCOMPARE(form->Edit5->text(), QStringLiteral("<a href=\"http://one/\"></a>"));
    user::click(form->Button12);
    QCOMPARE(form->Edit5->text(), QStringLiteral("<a href=\"http://two/\"></a>"));
}

// Provides main() with an application object, which widgets need, and runs the private slots. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestUnit1Pages)
#include "test_Unit1Pages.moc"
