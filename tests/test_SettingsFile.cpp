// SPDX-License-Identifier: MIT
// The settings file: what the window restores at start and saves at close, and a close whose save
// fails.

#include "Fixtures.h"
#include <app/Dialogs.h>
#include <app/Unit1.h>
#include <app/widgets/GroupBox.h>
#include <app/widgets/ItemLists.h>
#include <app/widgets/ListBox.h>
#include <app/widgets/RadioGroup.h>

#include "UserActions.h"
#include <settings/IniStore.h>
#include <settings/SettingsFile.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>

namespace {

using fixtures::cp932;
using fixtures::crlf;

// The design's sample entries, which the tests expect in ListBox1 when no file has replaced them.
// defaultFile() writes one line for each of them.
const QStringList designedTags = fixtures::designedTags();

// The file a first start and close writes.
QByteArray defaultFile() {
    // The count 8 is written out here while the loop below follows the size of designedTags, so
    // the two have to agree: eight tags give Tags.0 to Tags.7. The tests compare the result with
    // the saved file byte for byte, so section names, key order and line ends count as much as the
    // values.
    QStringList lines{"[Form]",          "Position.X=190", "Position.Y=106", "[Font]",
                      "UserTag.Count=0", "[Seikei]",       "Tags.Count=8"};
    // The index is filled in first and the tag last, so a percent sign inside a tag cannot be
    // taken for a place marker.
    for (int i = 0; i < designedTags.size(); ++i)
        lines << QStringLiteral("Tags.%1=%2").arg(i).arg(designedTags[i]);
    lines << QStringList{"[Image]",     "Path1=1",      "Path2=0",   "Server.Count=0", "[Link]",
                         "Url.Count=0", "Mail.Count=0", "[Propaty]", "RecTag=1",       "Alt=0"};
    return crlf(lines);
}

// How often a radio button became selected, which is when its click handler runs.
int selections(const QSignalSpy& spy) {
    // toggled carries the new state, so only its true emissions count. When the second button
    // takes over from the first, the first emits false and adds 0 here, while the second emits
    // true and adds 1.
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args.at(0).toBool() ? 1 : 0;
    return n;
}

// Makes file writes fail for as long as the object lives, by lowering the size a file of this
// process may reach. It acts on the whole process, so everything written in its scope is limited,
// and a test has to leave that scope before it expects a save to work again. The destructor puts
// back both the limit and the signal handling.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The old limits are read first because they serve twice: the destructor restores them,
        // and the lowered set starts as a copy of them.
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored,
        // it lets the write return an error, which is what the save under test has to handle. It
        // must be ignored before the limit goes down.
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        // Only the soft limit changes. The hard limit stays where it was, since an ordinary
        // process that lowers it cannot raise it again and the destructor could not undo the
        // change.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        // Undone in reverse order, so the signal is still ignored while the small limit is in
        // force.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    struct rlimit saved_;
    void (*handler_)(int);
};

} // namespace

class TestSettingsFile : public QObject {
    Q_OBJECT

private:
    // Stands in for the user's configuration folder during the whole run; the location tests
    // expect a moved settings file here.
    QTemporaryDir config_;
    QTemporaryDir runtime_;
    // A pointer, so that every test can have a new folder; deleting it removes the folder with the
    // files in it.
    QTemporaryDir* dir_ = nullptr;
    QString path_;
    // Owned by the test object. Tests may replace it, but it has to be null or a live window
    // whenever a test can end, because cleanup() deletes whatever it holds.
    TForm1* form = nullptr;
    // Texts that would have appeared in error boxes, in order. init() empties it, so a size of 1
    // means one message in the current test.
    QStringList errors;
    QStringList questions;
    bool answer = false; // to the next question

    // Writes the settings file; false when it cannot be written.
    bool put(const QByteArray& bytes) { return fixtures::writeFile(path_, bytes); }
    QByteArray contents() const { return fixtures::readFile(path_); }
    // The close handler alone; returns the close action it leaves.
    TCloseAction formClose() {
        // The action goes in as caHide and is passed on for the handler to change, so the result
        // shows whether it did. An exception from a failed save passes through to the caller,
        // which failedCloseAsksBeforeClosing relies on.
        TCloseAction action = TCloseAction::caHide;
        form->FormClose(form, action);
        return action;
    }
    // A start with the default file, then the user enters a hundred addresses, each with Enter.
    void startWithAHundredAddresses() {
        // A failed check in a helper leaves only the helper. The calling test runs on, although it
        // is already marked as failed.
        QVERIFY(put(defaultFile()));
        form->FormCreate(form);
        for (int i = 0; i < 100; ++i) {
            user::retype(form->ComboBox4, QStringLiteral("http://example.jp/%1").arg(i));
            QTest::keyClick(form->ComboBox4, Qt::Key_Return);
        }
        QCOMPARE(form->ComboBox4->count(), 100);
    }
    // The next start of the program: a new window that loads the settings file.
    void restart() {
        // The old window is deleted, not closed, and goes before the new one is built so that two
        // do not exist at once. A caller that wants its changes back must have closed the window
        // first, since the new one gets its lists from the file.
        delete form;
        form = new TForm1;
        // The name has to be set between construction and FormCreate: the constructor chooses a
        // file beside the program, and FormCreate loads whatever file is named by then.
        form->IniStore1->setFileName(path_);
        form->FormCreate(form);
    }

private slots:
    void initTestCase() {
        // The per-user configuration directory of these tests, and a runtime directory of their
        // own, so another test's window is not taken for a running copy.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        // The real functions go in first and two of them are then replaced, so the assignments
        // must stay in this order. A real error box or question would stop the run until somebody
        // answered it.
        dialogs() = realDialogs();
        dialogs().showError = [this](QWidget*, const QString&, const QString& message) {
            errors.append(message);
        };
        dialogs().askYesNo = [this](QWidget*, const QString&, const QString& question) {
            questions.append(question);
            // Read when the question is asked, so a test can still set answer just before the
            // action that asks.
            return answer;
        };
    }
    // Qt Test calls this before every test function and again before every row of a data-driven
    // one, so rows share neither a file nor a window.
    void init() {
        errors.clear();
        questions.clear();
        answer = false;
        dir_ = new QTemporaryDir;
        QVERIFY(dir_->isValid());
        path_ = dir_->filePath(QStringLiteral("Mirelo.ini"));
        form = new TForm1;
        // Building the window must report nothing by itself; otherwise the error counts in the
        // tests would start off wrong.
        QVERIFY(errors.isEmpty());
        form->IniStore1->setFileName(path_);
    }
    // Runs after a failed test too. Pointers are set to null because some tests delete the window
    // themselves, and deleting null does nothing.
    void cleanup() {
        delete form;
        form = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void firstStartKeepsDesignAndCloseWritesDefaultFile() {
        form->FormCreate(form);
        // Starting without a file must not create one; the values checked below come from the
        // design alone.
        QVERIFY(!QFile::exists(path_));
        QCOMPARE(form->pos(), QPoint(190, 106));
        QCOMPARE(itemsOf(form->ListBox1), designedTags);
        QVERIFY(form->RadioButton1->isChecked());
        QVERIFY(!form->RadioButton2->isChecked());
        QVERIFY(form->CheckBox8->isChecked());
        QCOMPARE(form->RadioGroup1->ItemIndex(), 0);
        // The close handler leaves the close action as it found it: the window hides.
        QCOMPARE(formClose(), TCloseAction::caHide);
        QCOMPARE(contents(), defaultFile());
        // Without the removal, the next comparison would pass on the file that formClose() has
        // just written, even if close() saved nothing.
        QVERIFY(QFile::remove(path_));
        // The user closes the window: the same file again.
        QVERIFY(form->close());
        QCOMPARE(contents(), defaultFile());
        QVERIFY(errors.isEmpty());
    }

    void windowsFileLoadsAndSavesUnchanged() {
        const QByteArray file = crlf({"[Form]",
                                      "Position.X=300",
                                      "Position.Y=20",
                                      "[Font]",
                                      "UserTag.Count=2",
                                      "UserTag.0=<font size=4 >見本だよ♪</font>",
                                      "UserTag.1=",
                                      "[Seikei]",
                                      "Tags.Count=1",
                                      "Tags.0=<b>太字</b>",
                                      "[Image]",
                                      "Path1=0",
                                      "Path2=1",
                                      "Server.Count=1",
                                      "Server.0=http://example.jp/画像/",
                                      "[Link]",
                                      "Url.Count=1",
                                      "Url.0=http://example.jp/",
                                      "Mail.Count=1",
                                      "Mail.0=someone@example.jp",
                                      "[Propaty]",
                                      "RecTag=0",
                                      "Alt=2"});
        QVERIFY(put(file));
        user::type(form->ComboBox3, QStringLiteral("typed"));
        form->FormCreate(form);
        QCOMPARE(form->pos(), QPoint(300, 20));
        QCOMPARE(itemsOf(form->ComboBox3), (QStringList{"<font size=4 >見本だよ♪</font>", ""}));
        QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("typed"));
        QCOMPARE(itemsOf(form->ListBox1), QStringList{"<b>太字</b>"});
        QVERIFY(!form->RadioButton1->isChecked());
        QVERIFY(form->RadioButton2->isChecked());
        QCOMPARE(itemsOf(form->ComboBox2), QStringList{"http://example.jp/画像/"});
        QCOMPARE(itemsOf(form->ComboBox4), QStringList{"http://example.jp/"});
        QCOMPARE(itemsOf(form->ComboBox5), QStringList{"someone@example.jp"});
        QVERIFY(!form->CheckBox8->isChecked());
        QCOMPARE(form->RadioGroup1->ItemIndex(), 2);
        QVERIFY(form->close());
        QCOMPARE(contents(), file);
    }

    // A null text: the key is missing.
    void pathChoice_data() {
        // The columns give the starting state and the two file values, then the expected selection
        // and how often each button became selected. Path1 is applied before Path2, and a missing
        // or unreadable value leaves the button's current state.
        QTest::addColumn<bool>("secondAtStart");
        QTest::addColumn<QString>("path1");
        QTest::addColumn<QString>("path2");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("firstClicks");
        QTest::addColumn<int>("secondClicks");
        const QString missing;
        QTest::newRow("1 0 changes nothing") << false << "1"
                                             << "0" << true << false << 0 << 0;
        // Path1=0 clears the first button and Path2=0 leaves the second one clear, so neither is
        // selected. Clearing is not counted as a click.
        QTest::newRow("0 0 selects neither") << false << "0"
                                             << "0" << false << false << 0 << 0;
        // Path1=1 changes nothing because the first button is selected already. Path2=1 then
        // selects the second, which clears the first: no click for the first, one for the second.
        QTest::newRow("1 1 selects the second") << false << "1"
                                                << "1" << false << true << 0 << 1;
        QTest::newRow("0 1 selects the second") << false << "0"
                                                << "1" << false << true << 0 << 1;
        QTest::newRow("both missing") << false << missing << missing << true << false << 0 << 0;
        // Path1=0 clears the first button. Path2 falls back to the second button's state, which is
        // clear, so nothing takes the first one's place.
        QTest::newRow("0, second missing") << false << "0" << missing << false << false << 0 << 0;
        QTest::newRow("not numbers") << false << "x"
                                     << "y" << true << false << 0 << 0;
        // Path2 is read after Path1 is applied, with the state that left as its default.
        QTest::newRow("1 clears a selected second")
            << true << "1" << missing << true << false << 1 << 0;
    }
    void pathChoice() {
        QFETCH(bool, secondAtStart);
        QFETCH(QString, path1);
        QFETCH(QString, path2);
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(int, firstClicks);
        QFETCH(int, secondClicks);
        QStringList lines{"[Image]"};
        // Null means that the line is left out altogether; an empty text would still write the key
        // with an empty value.
        if (!path1.isNull())
            lines << "Path1=" + path1;
        if (!path2.isNull())
            lines << "Path2=" + path2;
        QVERIFY(put(crlf(lines)));
        // The starting selection is made before the spies are attached, so this click does not
        // enter the counts.
        if (secondAtStart)
            user::click(form->RadioButton2);
        QCOMPARE(form->RadioButton2->isChecked(), secondAtStart);
        QSignalSpy spy1(form->RadioButton1, &QRadioButton::toggled);
        QSignalSpy spy2(form->RadioButton2, &QRadioButton::toggled);
        form->FormCreate(form);
        QCOMPARE(form->RadioButton1->isChecked(), first);
        QCOMPARE(form->RadioButton2->isChecked(), second);
        QCOMPARE(selections(spy1), firstClicks);
        QCOMPARE(selections(spy2), secondClicks);
    }

    // The index is held between -1, meaning no item, and 2, the last item: 5 becomes 2 and -3
    // becomes -1. Text that is not a number and a missing key both give 0, the design's choice.
    void altChoice_data() {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<int>("expected");
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("above the last item") << "5" << 2;
        QTest::newRow("none") << "-1" << -1;
        QTest::newRow("below none") << "-3" << -1;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("missing") << QString() << 0;
    }
    void altChoice() {
        QFETCH(QString, alt);
        QFETCH(int, expected);
        // For the missing key the section is still written, with another key in it, so the row
        // tests an absent Alt and not an absent section.
        QVERIFY(put(alt.isNull() ? crlf({"[Propaty]", "RecTag=1"})
                                 : crlf({"[Propaty]", "Alt=" + alt})));
        form->FormCreate(form);
        QCOMPARE(form->RadioGroup1->ItemIndex(), expected);
    }

    // A count of 0 is a value of its own and empties the design's list, whereas a missing count
    // would keep it. Everything else is absent from the file and stays as designed.
    void partialFileChangesOnlyItsEntries() {
        QVERIFY(put(crlf({"[Seikei]", "Tags.Count=0"})));
        form->FormCreate(form);
        QCOMPARE(form->ListBox1->count(), 0);
        QCOMPARE(form->pos(), QPoint(190, 106));
        QVERIFY(form->RadioButton1->isChecked());
        QVERIFY(form->CheckBox8->isChecked());
        QCOMPARE(form->RadioGroup1->ItemIndex(), 0);
        QCOMPARE(form->ComboBox3->count(), 0);
    }

    void placeOffTheScreenIsMovedInside() {
        // A stored place whose title bar would be off the screen, in part or whole, is moved just
        // inside; one on the screen is kept.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int title = form->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int lastX = screen.right() + 1 - form->width();
        const int lastY = screen.bottom() + 1 - title;
        const QList<QPair<QPoint, QPoint>> places{
            {{-3000, 40000}, {screen.left(), lastY}},
            {{300, -20}, {300, screen.top()}},
            {{5000, 100}, {lastX, 100}},
            {{lastX + 1, lastY + 1}, {lastX, lastY}},
            {{lastX, lastY}, {lastX, lastY}},
            {{120, 240}, {120, 240}},
        };
        for (const auto& [stored, shown] : places) {
            QVERIFY(put(crlf({"[Form]", QStringLiteral("Position.X=%1").arg(stored.x()),
                              QStringLiteral("Position.Y=%1").arg(stored.y())})));
            form->FormCreate(form);
            QCOMPARE(form->pos(), shown);
        }
    }

    void shrunkListLeavesOldEntries() {
        QVERIFY(put(crlf({"[Link]", "Url.Count=3", "Url.0=a", "Url.1=b", "Url.2=c"})));
        form->FormCreate(form);
        QCOMPARE(itemsOf(form->ComboBox4), (QStringList{"a", "b", "c"}));
        // The user picks "b" and deletes it.
        form->show();
        // The steps that follow send keys and clicks, which need the window to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(user::openPage(form->PageControl1, form->TabSheet4));
        QVERIFY(user::pickWithKeys(form->ComboBox4, 1));
        user::click(form->Button14);
        QCOMPARE(itemsOf(form->ComboBox4), (QStringList{"a", "c"}));
        QVERIFY(form->close());
        // Saving writes the new keys over the old file and does not delete surplus ones. With a
        // and c left, the count becomes 2 and Url.1 changes from b to c, while the old Url.2=c
        // remains after them.
        QVERIFY(contents().contains("[Link]\r\nUrl.Count=2\r\nUrl.0=a\r\nUrl.1=c\r\nUrl.2=c\r\n"
                                    "Mail.Count=0\r\n"));
        // The next start reads the count, not the stale entry past it.
        restart();
        QCOMPARE(itemsOf(form->ComboBox4), (QStringList{"a", "c"}));
    }

    // Lists of thousands of entries, as years of use leave them, load whole, take the user's
    // changes, and are saved whole in their order.
    void longListsLoadEditAndSave() {
        const int n = 3000;
        QStringList lines{"[Form]", "Position.X=190", "Position.Y=106", "[Font]"};
        QList<QStringList> expected;
        // The order matters twice: it is the order of the sections in the file, and it fixes the
        // indexes of expected, from 0 for UserTag to 4 for Mail.
        const QList<QPair<QString, QString>> lists{{"Font", "UserTag"},
                                                   {"Seikei", "Tags"},
                                                   {"Image", "Server"},
                                                   {"Link", "Url"},
                                                   {"Link", "Mail"}};
        for (const auto& [section, key] : lists) {
            // The [Font] header is already among the first lines, and Mail shares the [Link]
            // section that Url has opened, so these two add no header.
            if (section != "Font" && key != "Mail")
                lines << QStringLiteral("[%1]").arg(section);
            QStringList entries;
            for (int i = 0; i < n; ++i)
                entries << QStringLiteral("%1 見本 %2").arg(key).arg(i);
            lines << QStringLiteral("%1.Count=%2").arg(key).arg(n);
            for (int i = 0; i < n; ++i)
                lines << QStringLiteral("%1.%2=%3").arg(key).arg(i).arg(entries[i]);
            expected << entries;
        }
        QVERIFY(put(crlf(lines)));
        form->FormCreate(form);
        QCOMPARE(itemsOf(form->ComboBox3), expected[0]);
        QCOMPARE(itemsOf(form->ListBox1), expected[1]);
        QCOMPARE(itemsOf(form->ComboBox2), expected[2]);
        QCOMPARE(itemsOf(form->ComboBox4), expected[3]);
        QCOMPARE(itemsOf(form->ComboBox5), expected[4]);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Nothing is picked: no sample selected, no entry of a box shown or highlighted.
        QVERIFY(user::openPage(form->PageControl1, form->TabSheet2));
        QVERIFY(!form->ListBox1->selectionModel()->hasSelection());
        QVERIFY(!form->ListBox1->currentIndex().isValid());
        QVERIFY(user::openPage(form->PageControl1, form->TabSheet4));
        QCOMPARE(form->ComboBox4->currentIndex(), -1);
        QVERIFY(form->ComboBox4->currentText().isEmpty());
        // Alt+Down opens the drop-down list without choosing an entry, and Escape below closes it
        // the same way, so the index has to be -1 before and after.
        QTest::keyClick(form->ComboBox4, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(form->ComboBox4->view()->isVisible());
        QVERIFY(!form->ComboBox4->view()->currentIndex().isValid());
        QTest::keyClick(form->ComboBox4->view(), Qt::Key_Escape);
        QCOMPARE(form->ComboBox4->currentIndex(), -1);

        // A sample near the end goes with DELETE.
        QVERIFY(user::openPage(form->PageControl1, form->TabSheet2));
        user::clickAt(form->ListBox1, user::pointOfRow(form->ListBox1, n - 2));
        user::click(form->Button11);
        // The expected list follows the user's change, here row 2998 of 0 to 2999, so that the
        // comparison after the restart covers the edit as well as the load.
        expected[1].removeAt(n - 2);
        // A new address is added with Enter, one the list holds (in other case) is not.
        QVERIFY(user::openPage(form->PageControl1, form->TabSheet4));
        form->ComboBox4->setFocus();
        user::retype(form->ComboBox4, QStringLiteral("http://example.jp/"));
        QTest::keyClick(form->ComboBox4, Qt::Key_Return);
        expected[3] << QStringLiteral("http://example.jp/");
        // Differs only in case from the last loaded entry, number 2999, so it counts as a
        // duplicate and expected gets no addition.
        user::retype(form->ComboBox4, QStringLiteral("URL 見本 2999"));
        QTest::keyClick(form->ComboBox4, Qt::Key_Return);
        QVERIFY(form->close());

        // A new window reads everything back from disk, so the comparisons below test the saved
        // file and not the lists still in memory.
        restart();
        QCOMPARE(itemsOf(form->ComboBox3), expected[0]);
        QCOMPARE(itemsOf(form->ListBox1), expected[1]);
        QCOMPARE(itemsOf(form->ComboBox2), expected[2]);
        QCOMPARE(itemsOf(form->ComboBox4), expected[3]);
        QCOMPARE(itemsOf(form->ComboBox5), expected[4]);
        QVERIFY(errors.isEmpty());
    }

    void loadedListsPickNothing() {
        // Lists loaded at start come with no entry picked, whatever Qt does as it fills them.
        QVERIFY(put(crlf({"[Font]",
                          "UserTag.Count=2",
                          "UserTag.0=<b>a</b>",
                          "UserTag.1=<i>b</i>",
                          "[Seikei]",
                          "Tags.Count=3",
                          "Tags.0=<p>段落</p>",
                          "Tags.1=<b>太字</b>",
                          "Tags.2=<i>斜体</i>",
                          "[Image]",
                          "Server.Count=2",
                          "Server.0=http://a/",
                          "Server.1=http://b/",
                          "[Link]",
                          "Url.Count=2",
                          "Url.0=http://c/",
                          "Url.1=http://d/",
                          "Mail.Count=2",
                          "Mail.0=e@example.jp",
                          "Mail.1=f@example.jp"})));
        form->FormCreate(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QStringList samples{"<p>段落</p>", "<b>太字</b>", "<i>斜体</i>"};
        QCOMPARE(itemsOf(form->ListBox1), samples);

        // The sample list: nothing selected or current. The Tab key into it marks an entry
        // without selecting it; DELETE removes nothing, and a double-click on the empty part of
        // the list reports that no entry is selected.
        QVERIFY(user::openPage(form->PageControl1, form->TabSheet2));
        QVERIFY(!form->ListBox1->selectionModel()->hasSelection());
        QVERIFY(!form->ListBox1->currentIndex().isValid());
        // Tab moves the focus, and focusWidget() reports it, only while the window is active.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->Edit6->setFocus();
        QTest::keyClick(form->Edit6, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->ListBox1);
        QVERIFY(!form->ListBox1->selectionModel()->hasSelection());
        user::click(form->Button11);
        QCOMPARE(itemsOf(form->ListBox1), samples);
        user::doubleClickAt(form->ListBox1, QPoint(10, form->ListBox1->viewport()->height() - 3));
        // The whole list is compared, so it also shows that the DELETE click above reported
        // nothing. The -1 in the message is the index used when no entry is selected.
        QCOMPARE(errors, QStringList{"ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (-1)"});
        QCOMPARE(form->Edit7->text(), QStringLiteral("タグ見本だよ♪"));

        // The history boxes: no entry picked or shown, DELETE removes nothing, and the list
        // opens with no entry highlighted.
        const QList<QPair<QComboBox*, QPushButton*>> boxes{{form->ComboBox3, form->Button10},
                                                           {form->ComboBox2, form->Button9},
                                                           {form->ComboBox4, form->Button14},
                                                           {form->ComboBox5, form->Button15}};
        for (const auto& [box, del] : boxes) {
            const QStringList loaded = itemsOf(box);
            // Makes sure there is something to delete; with an empty list the check after the
            // click would prove nothing.
            QCOMPARE(loaded.size(), 2);
            QWidget* page = box->parentWidget();
            // indexOf gives -1 for a widget that is not itself a page, so the loop climbs through
            // the parents until it reaches the page holding the box. It ends because the boxes lie
            // on pages of PageControl1.
            while (form->PageControl1->indexOf(page) < 0)
                page = page->parentWidget();
            QVERIFY(user::openPage(form->PageControl1, page));
            QCOMPARE(box->currentIndex(), -1);
            QVERIFY(box->currentText().isEmpty());
            user::click(del);
            QCOMPARE(itemsOf(box), loaded);
            QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
            QVERIFY2(box->view()->isVisible(), qPrintable(box->objectName()));
            QVERIFY2(!box->view()->currentIndex().isValid(), qPrintable(box->objectName()));
            QTest::keyClick(box->view(), Qt::Key_Escape);
            QCOMPARE(box->currentIndex(), -1);
        }
        // Still just the message from the double-click: none of the four delete buttons complained
        // about having nothing to delete.
        QCOMPARE(errors.size(), 1);
    }

    // After a failed save the user is asked whether to close without saving: No (the
    // default) keeps the window, and the next close saves the whole file; Yes ends the program
    // and leaves the file as it was. The window tells of its close only when it goes, while it
    // is still shown (what is on the clipboard may be handed over then).
    void failedCloseAsksBeforeClosing_data() {
        QTest::addColumn<bool>("closeWithoutSaving");
        QTest::newRow("No: the window stays") << false;
        QTest::newRow("Yes: closed, not saved") << true;
    }
    void failedCloseAsksBeforeClosing() {
        QFETCH(bool, closeWithoutSaving);
        startWithAHundredAddresses();
        form->show();
        QList<bool> shownAtClosing;
        connect(form, &TForm1::closing, form, [&] { shownAtClosing << form->isVisible(); });
        const QString message = path_ + QStringLiteral(" に書き込めません");
        QString thrown;
        bool closed = !closeWithoutSaving;
        {
            const FileSizeLimit limit(256); // as on a full disk
            try {
                formClose();
            } catch (const EIniStoreError& e) {
                thrown = QString::fromUtf8(e.what());
            }
            answer = closeWithoutSaving;
            closed = form->close();
        }
        QCOMPARE(thrown, message);
        QCOMPARE(contents(), defaultFile());
        QCOMPARE(closed, closeWithoutSaving);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith(message));
        QCOMPARE(questions, QStringList{QStringLiteral("設定を保存せずに終了しますか？")});
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Mirelo.ini"});
        QCOMPARE(shownAtClosing, closeWithoutSaving ? QList<bool>{true} : QList<bool>{});
        QCOMPARE(form->isVisible(), !closeWithoutSaving);
        if (closeWithoutSaving)
            return;
        // The next attempt saves the whole file, and asks nothing.
        QVERIFY(form->close());
        QVERIFY(contents().contains("Url.Count=100\r\n"));
        QCOMPARE(questions.size(), 1);
        QCOMPARE(shownAtClosing, QList<bool>{true});
    }

    // The session's end saves as a close does, but never shows a box or waits for an answer:
    // a save that fails leaves the file as it was.
    void sessionEndSavesWithoutAsking_data() {
        QTest::addColumn<bool>("saveFails");
        QTest::newRow("saved") << false;
        QTest::newRow("save fails") << true;
    }
    void sessionEndSavesWithoutAsking() {
        QFETCH(bool, saveFails);
        startWithAHundredAddresses();
        {
            // Both rows run the same code; the row that should succeed asks for an unlimited size
            // instead of 256 bytes.
            const FileSizeLimit limit(saveFails ? 256 : RLIM_INFINITY);
            // Called outside any try block, so an exception from a failed save would fail the
            // test: the failure has to be dealt with inside.
            form->saveForSessionEnd();
        }
        QVERIFY(errors.isEmpty());
        QVERIFY(questions.isEmpty());
        QCOMPARE(contents().contains("Url.Count=100\r\n"), !saveFails);
        if (saveFails)
            QCOMPARE(contents(), defaultFile());
    }

    // A file larger than any settings file: the window starts with its defaults, says so once,
    // and closes normally without touching the file.
    void tooLargeFileStartsWithDefaultsAndIsLeftAlone() {
        // A valid beginning with RecTag=0, the opposite of the design's value, so that reading
        // even the start of the file would show in CheckBox8.
        QVERIFY(put("[Propaty]\r\nRecTag=0\r\n"));
        const qint64 size = qint64(600) * 1024 * 1024;
        QVERIFY(QFile::resize(path_, size)); // sparse: no room is used
        // Taken after the resize, which changes the time itself, so a later difference can only
        // come from the window.
        const QDateTime modified = QFileInfo(path_).lastModified();
        // The next start, whose failure the error box reports, as the window's own start does.
        delete form;
        form = new TForm1;
        form->IniStore1->setFileName(path_);
        runHandler(form, [this] { form->FormCreate(form); });
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first(),
                 path_ + QStringLiteral(" は大きすぎるため読み込めません。既定の設定で起動し、"
                                        "このファイルには保存しません."));
        QVERIFY(form->CheckBox8->isChecked()); // the design's, not the file's 0
        // Gives the window a change that a normal close would save; the unchanged size and time
        // below then show that saving is really off.
        user::retype(form->ComboBox4, QStringLiteral("http://example.jp/"));
        QTest::keyClick(form->ComboBox4, Qt::Key_Return);
        QVERIFY(form->close());
        QCOMPARE(errors.size(), 1);
        QVERIFY(questions.isEmpty());
        QCOMPARE(QFileInfo(path_).size(), size);
        // A rewrite with the same length would pass the size check but not this one.
        QCOMPARE(QFileInfo(path_).lastModified(), modified);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Mirelo.ini"});
    }

    void fileBesideTheProgramWhateverTheWorkingDirectory() {
        delete form; // one window at a time
        // The check that follows can end the test early, and cleanup() would then delete the old
        // window a second time if the pointer still held it.
        form = nullptr;
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_->path()));
        form = new TForm1;
        // Put back before the path is compared, so the later tests run in the usual folder. The
        // constructor has already run in the other one, which must not influence the place of the
        // file.
        QDir::setCurrent(cwd);
        QCOMPARE(form->IniStore1->FullPath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/Test_settingsfile.ini"));
    }

    void valuesRoundTrip() {
        SettingsValues saved;
        saved.position = QPoint(-1, 2);
        // Entries that a reader of such files could easily alter: a leading space, a trailing
        // space, quotation marks and an empty text. They must come back exactly.
        saved.setItems(SettingsList::UserTag, {" lead", "trail ", "\"q\"", ""});
        saved.setItems(SettingsList::Tags, {"<p>段落</p>"});
        saved.setItems(SettingsList::Server, {"http://a/", "http://b/"});
        saved.setItems(SettingsList::Url, {"u"});
        saved.setItems(SettingsList::Mail, {"m@x", "n@y", "o@z"});
        saved.path1 = false;
        saved.path2 = true;
        saved.recTag = false;
        saved.alt = -1;
        TIniStore store;
        store.setFileName(path_);
        saveSettings(store, saved);

        SettingsValues loaded;
        // The list is filled beforehand to show that loading replaces it: one entry must remain,
        // not the designed ones with another added.
        loaded.setItems(SettingsList::Tags, designedTags);
        QVERIFY(loadSettings(store, loaded));
        QCOMPARE(loaded.position, saved.position);
        for (SettingsList list : {SettingsList::UserTag, SettingsList::Tags, SettingsList::Server,
                                  SettingsList::Url, SettingsList::Mail})
            QCOMPARE(loaded.Items(list), saved.Items(list));
        QCOMPARE(loaded.path1, saved.path1);
        QCOMPARE(loaded.path2, saved.path2);
        QCOMPARE(loaded.recTag, saved.recTag);
        QCOMPARE(loaded.alt, saved.alt);

        QFile::remove(path_);
        SettingsValues untouched;
        // With the file gone the result is false and the values keep their defaults, which is how
        // a first start ends up with the design's position.
        QVERIFY(!loadSettings(store, untouched));
        QCOMPARE(untouched.position, QPoint(190, 106));
    }
};

// The tests build windows and send keys to them, so this main creates an application object with
// widget support before it runs the test functions.
QTEST_MAIN(TestSettingsFile)
#include "test_SettingsFile.moc"
