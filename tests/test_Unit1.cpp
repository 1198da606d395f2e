// SPDX-License-Identifier: MIT
// The main window: its controls, its start state and the font page end to end.

#include <app/Dialogs.h>
#include <app/HomePageConfig.h>
#include <app/Unit1.h>
#include <app/widgets/FontCheck.h>
#include <app/widgets/GroupBox.h>
#include <app/widgets/ItemLists.h>
#include <app/widgets/ListBox.h>
#include <app/widgets/RadioGroup.h>
#include <app/widgets/TextStyle.h>
#include <app/widgets/WindowPlace.h>
#include <app/widgets/WindowStyle.h>

#include "UserActions.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QStyleOptionToolButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Sees each event for target before target does.
class EventWatch : public QObject {
public:
    using Watch = std::function<bool(QObject*, QEvent*)>;
    EventWatch(QObject* target, Watch watch) : target_(target), watch_(std::move(watch)) {
        target_->installEventFilter(this);
    }
    ~EventWatch() override {
        if (target_)
            target_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return watch_(watched, event); }

private:
    QPointer<QObject> target_;
    Watch watch_;
};

// QGroupBox keeps its own initStyleOption protected, so the option is rebuilt here from public
// getters. captionRect and innerArea both take it from here, so the caption and the frame are
// measured from the same description of the box.
QStyleOptionGroupBox groupBoxOption(const QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame;
    // The label is named as a part only when there is a title, as QGroupBox does for its own
    // painting. A box without a title then has a frame and no caption.
    if (!box->title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    return option;
}

// Where the window's style draws a control's caption, in the control's own coordinates: the
// text's size by the font's metrics, aligned as the style aligns it in the contents rectangle the
// style gives the caption. Empty for a control without a caption of its own.
QRect captionRect(const QWidget* w) {
    const QStyle* style = w->style();
    // Across, the text's advance; up and down, its letters' ink, placed on the line as the style
    // places the line: a face's line may be taller than its letters.
    const auto textIn = [w](const QRect& contents, Qt::Alignment alignment, const QString& text) {
        if (text.isEmpty())
            return QRect();
        const QFontMetrics metrics = w->fontMetrics();
        const QSize size(metrics.horizontalAdvance(text), metrics.height());
        const QRect line = QStyle::alignedRect(w->layoutDirection(), alignment, size, contents);
        const QRect ink = metrics.tightBoundingRect(text);
        return QRect(line.left(), line.top() + metrics.ascent() + ink.top(), line.width(),
                     ink.height());
    };
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        const QStyleOptionGroupBox option = groupBoxOption(box);
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        return textIn(label, Qt::AlignLeft | box->alignment(), box->title());
    }
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return textIn(label->contentsRect(), label->alignment(), label->text());
    if (const auto* tool = qobject_cast<const QToolButton*>(w)) {
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.text = tool->text();
        option.toolButtonStyle = tool->toolButtonStyle();
        option.subControls = QStyle::SC_ToolButton;
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, tool);
        const QRect button =
            style->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, tool);
        return textIn(button.adjusted(frame, frame, -frame, -frame), Qt::AlignCenter, tool->text());
    }
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    if (!button)
        return {};
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (qobject_cast<const QCheckBox*>(w))
        return textIn(style->subElementRect(QStyle::SE_CheckBoxContents, &option, w),
                      Qt::AlignLeft | Qt::AlignVCenter, button->text());
    if (qobject_cast<const QRadioButton*>(w))
        return textIn(style->subElementRect(QStyle::SE_RadioButtonContents, &option, w),
                      Qt::AlignLeft | Qt::AlignVCenter, button->text());
    if (const auto* push = qobject_cast<const QPushButton*>(w)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        return textIn(style->subElementRect(QStyle::SE_PushButtonContents, &option, w),
                      Qt::AlignCenter, button->text());
    }
    return {};
}

// Where a container's children show: inside its frame. A group box's etched frame is two pixels
// wide and its top line runs through the caption.
QRect innerArea(const QWidget* container) {
    // The frame is asked of the style and not taken as the box's whole rectangle, since its top
    // line may lie below the box's upper edge. A frame at (0,8) of 100 by 60 leaves (2,10) of 96
    // by 56.
    if (const auto* box = qobject_cast<const QGroupBox*>(container)) {
        const QStyleOptionGroupBox option = groupBoxOption(box);
        return box->style()
            ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box)
            .adjusted(2, 2, -2, -2);
    }
    return container->contentsRect();
}

// Where a control hides what lies under it: its whole area, but a label without a frame or a
// background of its own only where its text stands.
QRect coverOf(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    // Every one of these conditions must hold for the small area. A label that shows a picture has
    // no text, so it counts with its whole rectangle, and so does one with a frame or a filled
    // background.
    if (label && !label->text().isEmpty() && !label->autoFillBackground() &&
        label->frameShape() == QFrame::NoFrame)
        return captionRect(w);
    return w->rect();
}

// The controls of a page, shown or not: the widgets that the page, its group boxes and its panel
// hold, not the inner parts of a composite widget such as a combo box's edit.
QList<QWidget*> controlsOf(QWidget* page) {
    // findChildren goes down through all levels, so the list is narrowed by each widget's direct
    // parent: the page itself, a group box or a plain frame.
    QList<QWidget*> controls;
    const auto all = page->findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QWidget* parent = w->parentWidget();
        // The meta-object is compared exactly because a cast to QFrame would also accept labels
        // and scroll areas, which derive from it, and a memo's viewport would then count as a
        // control. A panel must therefore be a plain QFrame for its children to be listed.
        if (parent == page || qobject_cast<const QGroupBox*>(parent) ||
            parent->metaObject() == &QFrame::staticMetaObject)
            controls.append(w);
    }
    return controls;
}

// Opens every page in turn and hands each shown control with a caption to visit, with the
// caption's rectangle, the page and the page's controls. False when a page would not open.
bool forEachCaption(TForm1* form, const std::function<void(const QWidget*, const QRect&, QWidget*,
                                                           const QList<QWidget*>&)>& visit) {
    for (int i = 0; i < form->PageControl1->count(); ++i) {
        QWidget* page = form->PageControl1->widget(i);
        if (!user::openPage(form->PageControl1, page))
            return false;
        const QList<QWidget*> controls = controlsOf(page);
        for (const QWidget* w : controls) {
            const QRect caption = captionRect(w);
            if (w->isVisible() && !caption.isEmpty())
                visit(w, caption, page, controls);
        }
    }
    return true;
}

// A control's name in a report; the radio group's items go by their text.
QString nameOf(const QWidget* w) {
    // A widget without a name is reported as its parent's name, a slash and its caption, so it
    // needs a parent. A nameless widget that is no button ends at the slash.
    if (!w->objectName().isEmpty())
        return w->objectName();
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return w->parentWidget()->objectName() + QLatin1Char('/') +
           (button ? button->text() : QString());
}

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A desktop's colour scheme as a platform theme hands it to the application.
QPalette scheme(const QColor& windowText, const QColor& window, const QColor& text,
                const QColor& base, const QColor& buttonText, const QColor& button) {
    QPalette p(windowText, window, window.lighter(150), window.darker(150), window.darker(130),
               text, base);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, buttonText);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, windowText);
    return p;
}

// The text colour a control writes its own text in, and the colour behind that text.
std::optional<std::pair<QColor, QColor>> textColours(const QWidget* w) {
    const QPalette& p = w->palette();
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
        qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w))
        return std::pair{p.color(QPalette::Text), p.color(QPalette::Base)};
    if (qobject_cast<const QPushButton*>(w))
        return std::pair{p.color(QPalette::ButtonText), p.color(QPalette::Button)};
    if (qobject_cast<const QToolButton*>(w)) // flat: on its container
        return std::pair{p.color(QPalette::ButtonText),
                         w->parentWidget()->palette().color(QPalette::Window)};
    if (qobject_cast<const QTabBar*>(w))
        return std::pair{p.color(QPalette::WindowText), p.color(QPalette::Window)};
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QGroupBox*>(w) ||
        qobject_cast<const QAbstractButton*>(w))
        return std::pair{
            p.color(QPalette::WindowText),
            (w->autoFillBackground() ? w : w->parentWidget())->palette().color(QPalette::Window)};
    return std::nullopt;
}

// Writes position and size in one short form: a rectangle at 3,8 that is 49 wide and 17 high reads
// "(3,8 49x17)".
QString textOf(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestUnit1 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void windowFlagsAndFixedSize();
    void titleBarStaysOnScreen_data();
    void titleBarStaysOnScreen();
    void platformsThatReportThePlace_data();
    void platformsThatReportThePlace();
    void everyControlHasItsName();
    void hiddenFieldsAreNeverSeen();
    void visibleControlsStayInsideTheirPage();
    void captionsShowWhole();
    void captionsHaveRoom();
    void captionsAndHints();
    void unshownCharacters_data();
    void unshownCharacters();
    void windowTextsHaveAFont();
    void fonts();
    void pageShownFirstHasItsLooks();
    void keyAfterFirstFrameWaitsForOnePageOnly();
    void closedHistoryListFinishesItsLayout();
    void lightColoursWhateverTheDesktop_data();
    void lightColoursWhateverTheDesktop();
    void focusOrder_data();
    void focusOrder();
    void radioSetTakesFocusOnItsSelection_data();
    void radioSetTakesFocusOnItsSelection();
    void enterPressesFocusedButton_data();
    void enterPressesFocusedButton();
    void programPicture();
    void screenReadersFindEveryControl_data();
    void screenReadersFindEveryControl();
    void screenReadersNeverMeetHiddenControls();
    void screenReaderNames_data();
    void screenReaderNames();
    void sizeBoxKeepsItsNameWhenChosen();
    void pageTabsAndHintsForScreenReaders();

    void typicalRequest();
    void tickAndClear();
    void clickAreas_data();
    void clickAreas();
    void radioGroupRowsAnswerAcrossTheGroup_data();
    void radioGroupRowsAnswerAcrossTheGroup();
    void decorationCodes_data();
    void decorationCodes();
    void sizeChoice_data();
    void sizeChoice();
    void typedSizeIsIgnored();
    void colourAccepted_data();
    void colourAccepted();
    void colourCancelled();
    void colourDialogOpensOnLastColour();
    void memoLines();
    void longSampleIsNotCut();
    void restylingIsNoChange();

    void applicationTitle_data();
    void applicationTitle();
    void errorBoxText_data();
    void errorBoxText();
    void failingHandlerIsReported_data();
    void failingHandlerIsReported();
    void aboutBoxAndHomePage();
    void homePageIsTheDocumentationBesideTheProgram();

private:
    // Made in init and deleted in cleanup; it lives for one test function or one data row.
    TForm1* form = nullptr;
    // The colours the replaced colour dialog will hand out, first to last. An empty list means the
    // user cancels.
    QList<QColor> colourAnswers;
    // The colour each call of the colour dialog was opened on. Its length is also the number of
    // times the dialog was asked for, cancelled calls included.
    QList<QColor> colourInitials;
    // The messages that reached the replaced error box, in order.
    QStringList errors;
};

void TestUnit1::initTestCase() {
    // The program's own style, whose metrics the captions are laid out by.
    QApplication::setStyle(new WindowStyle);
    // A run for one face, on a system without it, has nothing to check.
    const QString face = qEnvironmentVariable("MIRELO_TEST_FACE");
    if (!face.isEmpty() && !QFontDatabase::families().contains(face))
        QSKIP(qPrintable(face + QStringLiteral(" is not installed")));
}

// The set of dialogs is shared by the whole program, so it is put back before anything is
// replaced. Some tests install functions that refer to their own local variables, and those must
// be gone before the next form could call them.
void TestUnit1::init() {
    colourAnswers.clear();
    colourInitials.clear();
    errors.clear();
    dialogs() = realDialogs();
    // The initial colour is noted before the answer is looked up, so a cancelled call leaves its
    // trace too. An empty optional is what the form gets for Cancel.
    dialogs().chooseColor = [this](QWidget*, const QColor& initial) -> std::optional<QColor> {
        colourInitials.append(initial);
        if (colourAnswers.isEmpty())
            return std::nullopt;
        return colourAnswers.takeFirst();
    };
    // Keeps the message alone. failingHandlerIsReported puts in a version of its own that also
    // notes the owner and the title.
    dialogs().showError = [this](QWidget*, const QString&, const QString& message) {
        errors.append(message);
    };
    // The form comes last, so that its constructor already finds the replaced dialogs.
    form = new TForm1;
}

// Qt Test runs this after a failed test as well, so a check that returns early from a test
// function does not leave its form behind.
void TestUnit1::cleanup() {
    delete form;
    form = nullptr;
}

void TestUnit1::startState() {
    QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet1);
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("なし"));
    // The box shows a text although no item is chosen. That differs from choosing the first item,
    // which carries the same text: sizeChoice expects that choice to write size=3, while here the
    // output is still empty.
    QCOMPARE(form->ComboBox1->currentIndex(), -1);
    QCOMPARE(form->ComboBox1->count(), 8);
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("見本だよ♪"));
    // The sample starts with a size in pixels. The composer later sets one in points, and QFont
    // answers -1 for the unit that was not used, so the later pointSize checks also show that the
    // composer has set the font.
    QCOMPARE(form->Memo1->font().pixelSize(), 19);
    QVERIFY(form->Edit1->text().isEmpty());
    QCOMPARE(form->Edit7->text(), QStringLiteral("タグ見本だよ♪"));
    QVERIFY(form->CheckBox8->isChecked());
    QCOMPARE(form->RadioGroup1->ItemIndex(), 0);
    QVERIFY(form->RadioButton1->isChecked());
    QVERIFY(!form->RadioButton2->isChecked());
    // The tag stands at 0 while no decoration box is ticked, and tickAndClear expects it back at 0
    // once a tick is undone.
    QCOMPARE(form->GroupBox1->Tag, 0);
    QCOMPARE(form->ListBox1->count(), 8);
    QCOMPARE(form->ListBox1->itemText(7), QStringLiteral("<center>中央揃え</center>"));
    // The checks in these loops carry the control's name, since a failure would otherwise give
    // only the line of the loop.
    for (QLineEdit* e : {form->Edit2_size, form->Edit3_color, form->Edit4_BIU, form->Edit5,
                         form->Edit6, form->Edit8, form->Edit12, form->Edit13, form->Edit14,
                         form->Edit15, form->Edit16, form->Edit17})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    for (QCheckBox* c : {form->CheckBox1, form->CheckBox2, form->CheckBox3, form->CheckBox4,
                         form->CheckBox5, form->CheckBox6, form->CheckBox7})
        QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
    QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("Memo2"));
    QCOMPARE(form->pos(), QPoint(190, 106));
}

void TestUnit1::windowFlagsAndFixedSize() {
    const Qt::WindowFlags f = form->windowFlags();
    QVERIFY(f & Qt::WindowStaysOnTopHint);
    QVERIFY(f & Qt::WindowMinimizeButtonHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(f & Qt::WindowContextHelpButtonHint));
    QCOMPARE(form->windowTitle(), QStringLiteral("Mirelo"));
    QCOMPARE(form->size(), QSize(426, 213));
    QCOMPARE(form->minimumSize(), QSize(426, 213));
    QCOMPARE(form->maximumSize(), QSize(426, 213));
    QCOMPARE(form->PageControl1->geometry(), QRect(0, 0, 427, 213));
    QCOMPARE(form->PageControl1->count(), 5);
    // A request to maximise, as a title bar that shows the button anyway sends it, is refused.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QPoint place = form->pos();
    form->setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    QVERIFY(!(form->windowState() & Qt::WindowMaximized));
    QVERIFY(!(form->windowHandle()->windowStates() & Qt::WindowMaximized));
    QCOMPARE(form->size(), QSize(426, 213));
    QCOMPARE(form->pos(), place);
    const QStringList captions{"フォント", "整　形", "イメージ", "リ ン ク", "設　定"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(form->PageControl1->tabText(i), captions[i]);
}

void TestUnit1::titleBarStaysOnScreen_data() {
    QTest::addColumn<QList<QRect>>("screens"); // their available areas
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QPoint>("expected");
    const QRect one(0, 0, 1024, 740); // a panel of 28 px at the bottom
    const QList<QRect> two{QRect(-1280, 0, 1280, 1024), QRect(0, 200, 1920, 1050)};
    QTest::newRow("inside") << QList{one} << QPoint(190, 106) << QPoint(190, 106);
    QTest::newRow("top left corner") << QList{one} << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("above the top") << QList{one} << QPoint(190, -10) << QPoint(190, 0);
    QTest::newRow("left of the left") << QList{one} << QPoint(-50, 106) << QPoint(0, 106);
    QTest::newRow("past the right") << QList{one} << QPoint(700, 106) << QPoint(598, 106);
    QTest::newRow("under the panel") << QList{one} << QPoint(190, 730) << QPoint(190, 716);
    QTest::newRow("far away") << QList{one} << QPoint(-3000, 40000) << QPoint(0, 716);
    QTest::newRow("on the left screen") << two << QPoint(-900, 500) << QPoint(-900, 500);
    QTest::newRow("above the right screen") << two << QPoint(300, 20) << QPoint(300, 200);
    QTest::newRow("across the seam, more on the left")
        << two << QPoint(-300, 300) << QPoint(-426, 300);
    QTest::newRow("across the seam, more on the right")
        << two << QPoint(-100, 300) << QPoint(0, 300);
    QTest::newRow("in no screen") << two << QPoint(5000, 5000) << QPoint(1494, 1226);
    QTest::newRow("in no screen, nearer the left one")
        << two << QPoint(-2000, -500) << QPoint(-1280, 0);
    QTest::newRow("a screen narrower than the window")
        << QList{QRect(0, 0, 300, 200)} << QPoint(50, 50) << QPoint(0, 50);
    QTest::newRow("no screen") << QList<QRect>{} << QPoint(-10, -10) << QPoint(-10, -10);
}

// The title bar (the window's width, 24 px high) ends whole inside one screen's available area.
void TestUnit1::titleBarStaysOnScreen() {
    QFETCH(QList<QRect>, screens);
    QFETCH(QPoint, place);
    QFETCH(QPoint, expected);
    QCOMPARE(place::titleBarOnScreen(place, QSize(426, 24), screens), expected);
}

void TestUnit1::platformsThatReportThePlace_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("reports");
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("Wayland") << "wayland" << false;
    QTest::newRow("Wayland with EGL") << "wayland-egl" << false;
    QTest::newRow("offscreen") << "offscreen" << true;
    QTest::newRow("Windows") << "windows" << true;
}

void TestUnit1::platformsThatReportThePlace() {
    QFETCH(QString, platform);
    QFETCH(bool, reports);
    QCOMPARE(place::platformReportsWindowPlace(platform), reports);
}

// Pairs each dialog member with the name it must carry. The pointers are only compared, and the
// cast keeps the address as it is, so it matches what findChild returns only while QObject lies at
// the start of the dialog's class.
void TestUnit1::everyControlHasItsName() {
    // The dialogs made in code, not by the form, are found under their own names as the form's
    // controls are (the form compiler names those).
    const QList<QPair<QString, QObject*>> members{
        {"ColorDialog1", reinterpret_cast<QObject*>(form->ColorDialog1)},
        {"OpenDialog1", reinterpret_cast<QObject*>(form->OpenDialog1)}};
    for (const auto& [name, object] : members)
        QCOMPARE(form->findChild<QObject*>(name), object);
}

void TestUnit1::hiddenFieldsAreNeverSeen() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QList<QWidget*> hidden{form->Edit2_size, form->Edit3_color, form->Edit4_BIU, form->Memo2,
                                 form->Panel2,     form->Button2,     form->Edit14,    form->Edit15,
                                 form->Edit16,     form->Button7,     form->Edit17};
    // A widget on a page that is not current counts as invisible whatever its own state. The pages
    // are opened first so that isVisible speaks about the control and not about its page.
    for (QWidget* page : {form->TabSheet1, form->TabSheet3}) {
        QVERIFY(user::openPage(form->PageControl1, page));
        for (QWidget* w : hidden) {
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
            // The position is checked as well as the visibility.
            // visibleControlsStayInsideTheirPage lets shown controls reach down to 182, so a
            // control placed directly on the page at 192 or lower is clear of them by its place
            // too.
            QVERIFY2(w->y() >= 192, qPrintable(w->objectName()));
        }
    }
}

void TestUnit1::visibleControlsStayInsideTheirPage() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    for (int i = 0; i < form->PageControl1->count(); ++i) {
        QWidget* page = form->PageControl1->widget(i);
        QVERIFY(user::openPage(form->PageControl1, page));
        QVERIFY(page->height() >= 182);
        const auto children = page->findChildren<QWidget*>();
        for (QWidget* w : children) {
            if (!w->isVisible() || !w->parentWidget() || w->parentWidget()->inherits("QComboBox"))
                continue;
            // Three kinds of widget are measured: those directly on the page, those one container
            // deeper, and check boxes and labels at any depth, told by their names.
            if (w->parentWidget() != page && w->parentWidget()->parentWidget() != page &&
                !w->objectName().startsWith(QLatin1String("CheckBox")) &&
                !w->objectName().startsWith(QLatin1String("Label")))
                continue; // internals of composite widgets
            if (w->objectName().isEmpty())
                continue;
            // Positions are relative to the parent, so a control inside a group box is mapped to
            // the page before it is held against the page's limits.
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            // QRect::right is the last column inside the rectangle, x + width - 1. A control at x
            // 360 that is 55 wide ends at 414 and passes; at 56 wide it ends at 415 and fails. The
            // bottom limit of 182 works the same way.
            QVERIFY2(r.right() < 414 + 1 && r.bottom() < 182 + 1,
                     qPrintable(w->objectName() + QStringLiteral(" at ") +
                                QString::number(r.right()) + QLatin1Char(',') +
                                QString::number(r.bottom())));
        }
    }
}

void TestUnit1::captionsShowWhole() {
    // On every page each shown caption lies whole inside its control and inside its container's
    // frame, and no other control lies over it.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QStringList faults;
    QVERIFY(forEachCaption(form, [&faults](const QWidget* w, const QRect& caption, QWidget* page,
                                           const QList<QWidget*>& controls) {
        const QString name = nameOf(w);
        if (!w->rect().contains(caption))
            faults << name + QStringLiteral(": caption ") + textOf(caption) +
                          QStringLiteral(" outside the control ") + textOf(w->rect());
        const QRect inContainer = caption.translated(w->pos());
        const QRect inner = innerArea(w->parentWidget());
        if (!inner.contains(inContainer))
            faults << name + QStringLiteral(": caption ") + textOf(inContainer) +
                          QStringLiteral(" outside ") + nameOf(w->parentWidget()) +
                          QLatin1Char(' ') + textOf(inner);
        const QRect onPage = caption.translated(w->mapTo(page, QPoint()));
        for (const QWidget* other : controls) {
            if (other == w || !other->isVisible() || other->isAncestorOf(w))
                continue;
            const QRect area = coverOf(other).translated(other->mapTo(page, QPoint()));
            if (area.intersects(onPage))
                faults << name + QStringLiteral(": caption ") + textOf(onPage) +
                              QStringLiteral(" covered by ") + nameOf(other) + QLatin1Char(' ') +
                              textOf(area);
        }
    }));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
}

// Every caption whole in the face the window uses, with room around it: a button's clear of its
// raised edge, a check box's or radio button's clear of its right end, a group box's clear of its
// frame, and every caption a pixel clear of the controls beside it. The formatting list shows its
// eight designed rows whole. A run given one face (MIRELO_TEST_FACE, with fontconfig shown only
// that face's folder) checks too that the window takes it for Latin and Japanese alike.
void TestUnit1::captionsHaveRoom() {
    const QString face = qEnvironmentVariable("MIRELO_TEST_FACE");
    if (!face.isEmpty())
        QCOMPARE(QFontInfo(form->font()).family(), face);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QStringList faults;
    const auto fault = [&faults](const QWidget* w, const QString& what) {
        faults << nameOf(w) + QStringLiteral(": ") + what;
    };
    QVERIFY(forEachCaption(form, [&fault](const QWidget* w, const QRect& caption, QWidget* page,
                                          const QList<QWidget*>& controls) {
        QString text;
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            text = b->text();
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            text = g->title();
        else if (const auto* l = qobject_cast<const QLabel*>(w))
            text = l->text();
        const QFontMetrics metrics = w->fontMetrics();
        for (const QChar c : std::as_const(text))
            if (!metrics.inFont(c))
                fault(w, QStringLiteral("no glyph for ") + c + QStringLiteral(" in ") +
                             QFontInfo(w->font()).family());
        const QRect inked = caption;
        // The room the caption may take, in the control's own coordinates.
        QRect room = w->rect();
        if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w)) {
            const int edge = WindowStyle::buttonEdge + 1;
            room.adjust(edge, 0, -edge, 0);
        } else if (qobject_cast<const QAbstractButton*>(w)) {
            room.adjust(0, 0, -1, 0);
        } else if (qobject_cast<const QGroupBox*>(w)) {
            room.adjust(0, 0, -3, 0);
        }
        // A label's height is its own: Qt sizes it to its text.
        const bool label = qobject_cast<const QLabel*>(w);
        if (caption.left() < room.left() || caption.right() > room.right() ||
            (!label && (inked.top() < 0 || inked.bottom() > w->height() - 1)))
            fault(w, QStringLiteral("caption %1 wide in %2, room %3 to %4, letters %5")
                         .arg(caption.width())
                         .arg(textOf(w->rect()))
                         .arg(room.left())
                         .arg(room.right())
                         .arg(textOf(inked)));
        const QRect onPage = inked.translated(w->mapTo(page, QPoint())).adjusted(-1, 0, 1, 0);
        for (const QWidget* other : controls) {
            if (other == w || !other->isVisible() || other->isAncestorOf(w))
                continue;
            const QRect cover = coverOf(other);
            const QRect area = cover.translated(other->mapTo(page, QPoint()));
            if (area.intersects(onPage))
                fault(w, QStringLiteral("caption %1 crowds %2 %3")
                             .arg(textOf(onPage), nameOf(other), textOf(area)));
        }
    }));
    // A caption that fits as designed keeps its font: in IPA P Gothic, the radio group's rows do.
    if (QFontInfo(form->font()).family() == QLatin1String("IPAPGothic"))
        for (int i = 0; i < form->RadioGroup1->count(); ++i) {
            const QFont f = form->RadioGroup1->item(i)->font();
            if (f.pixelSize() != 12 || (f.stretch() != 0 && f.stretch() != 100))
                fault(form->RadioGroup1->item(i),
                      QStringLiteral("set in %1 px at %2 %").arg(f.pixelSize()).arg(f.stretch()));
        }
    // The formatting list's designed rows show whole.
    QVERIFY(user::openPage(form->PageControl1, form->TabSheet2));
    for (int row = 0; row < form->ListBox1->count(); ++row) {
        const QRect r = form->ListBox1->visualRect(form->ListBox1->model()->index(row, 0));
        if (!form->ListBox1->viewport()->rect().contains(r))
            fault(form->ListBox1, QStringLiteral("row %1 at %2 cut by the list's %3")
                                      .arg(row)
                                      .arg(textOf(r), textOf(form->ListBox1->viewport()->rect())));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QFontInfo(form->font()).family() + QStringLiteral(":\n") +
                                          faults.join(QStringLiteral("\n"))));
}

void TestUnit1::unshownCharacters_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("unshown");
    // U+0378 and U+0379 are assigned to nothing: no face has them.
    QTest::newRow("Japanese and Latin") << QStringList{"フォント設定<font>", "DELETE"} << "";
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("one unshown") << QStringList{"ab\u0378c"} << "\u0378";
    QTest::newRow("each once, in order")
        << QStringList{"\u0379x\u0378", "\u0378"} << "\u0379\u0378";
    QTest::newRow("spaces are no text") << QStringList{"　 \t"} << "";
}

void TestUnit1::unshownCharacters() {
    QFETCH(QStringList, texts);
    QFETCH(QString, unshown);
    QCOMPARE(::unshownCharacters(windowFont(), texts), unshown);
}

// Every text of the window has a font here, so the start says nothing of fonts; the texts looked
// at are the window's own.
void TestUnit1::windowTextsHaveAFont() {
    const QStringList texts = textsOf(form);
    for (const QString& t : {QStringLiteral("クリップボードへ"), QStringLiteral("代替文字は空白"),
                             QStringLiteral("リ ン ク"), QStringLiteral("タグ見本だよ♪"),
                             QStringLiteral("<center>中央揃え</center>"), QStringLiteral("なし")})
        QVERIFY2(texts.contains(t), qPrintable(t));
    QCOMPARE(::unshownCharacters(windowFont(), texts), QString());
    QVERIFY(missingFontMessage().contains(QStringLiteral("fonts-ipafont-gothic")));
}

void TestUnit1::captionsAndHints() {
    QCOMPARE(form->GroupBox1->title(), QStringLiteral("フォント設定<font>"));
    QCOMPARE(form->GroupBox3->title(), QStringLiteral("整　形　<　></ >"));
    QCOMPARE(form->GroupBox4->title(), QStringLiteral("リンク　<a href=></a>"));
    QCOMPARE(form->Label2->text(), QStringLiteral("カラー　(color)"));
    QCOMPARE(form->Label4->text(), QStringLiteral("<font>"));
    // The text looks like a tag, and a label left to detect the format itself could take it for
    // rich text and show nothing of it.
    QCOMPARE(form->Label4->textFormat(), Qt::PlainText);
    QCOMPARE(form->Button12->toolTip(), QStringLiteral("<a href=\"http://\"></a>"));
    QCOMPARE(form->Button13->toolTip(), QStringLiteral("<a href=\"mailto:\"></a>"));
    // The count shows that the hint holds the bare tag and nothing around it: 9 characters up to
    // the opening quote, 7 for the scheme, 2 to close the opening tag and 4 for the end tag make
    // 22.
    QCOMPARE(form->Button12->toolTip().size(), 22);
    QCOMPARE(form->SpeedButton1->toolTip(),
             QStringLiteral("オンライン中であれば、DaxのＨＰへリンクします"));
    QCOMPARE(form->SpeedButton2->toolTip(), QStringLiteral("バージョン情報を表示します"));
    QCOMPARE(form->SpeedButton1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form->RadioGroup1->count(), 3);
    QCOMPARE(form->RadioGroup1->item(1)->text(),
             QStringLiteral("代替文字は「ファイルサイズ」を使用する"));
    // The maker's panel shows its texts whole, whatever the width of the font, two pixels clear of
    // its frame as designed; a label moves left only as far as that needs.
    const QRect inside = form->Panel1->contentsRect().adjusted(2, 0, -2, 0);
    const QList<QPair<QLabel*, int>> designedX{
        {form->Label5, 12}, {form->Label7, 8}, {form->Label8, 24}, {form->Label9, 40}};
    for (const auto& [l, x] : designedX) {
        QVERIFY2(inside.contains(l->geometry()), qPrintable(l->text()));
        // A label that has left its designed place must end exactly at the right limit. This
        // catches one that was moved further left than its text needed, or moved without need.
        if (l->x() != x)
            QCOMPARE(l->geometry().right(), inside.right());
    }
    QVERIFY(!form->Image1->pixmap().isNull());
    QCOMPARE(form->Image1->pixmap().size(), QSize(32, 32));
    // No other control has a hint.
    const auto all = form->findChildren<QWidget*>();
    // Searches the whole form, so a hint added to any other control fails here until its name
    // joins the list.
    for (QWidget* w : all)
        if (!w->toolTip().isEmpty())
            QVERIFY2(QStringList({"Button12", "Button13", "SpeedButton1", "SpeedButton2"})
                         .contains(w->objectName()),
                     qPrintable(w->objectName()));
}

void TestUnit1::fonts() {
    QCOMPARE(form->font().pixelSize(), 12);
    QCOMPARE(form->GroupBox1->font().pixelSize(), 15);
    QVERIFY(form->GroupBox1->font().bold());
    QCOMPARE(form->GroupBox1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!form->Label1->font().bold()); // not inherited from the heading
    QCOMPARE(form->Label1->font().pixelSize(), 12);
    QVERIFY(form->CheckBox1->font().bold());
    QVERIFY(form->CheckBox2->font().italic());
    QVERIFY(form->CheckBox3->font().underline());
    QVERIFY(form->CheckBox4->font().strikeOut());
    QVERIFY(form->Button3->font().bold());
    QCOMPARE(form->Edit1->palette().color(QPalette::Base), QColor(0, 255, 255));
    // The other pages have theirs once the window's first frame is out, though none was opened:
    // one page in each idle turn, the settings page last.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTRY_COMPARE(form->Button12->font().pixelSize(), 13);
    QVERIFY(!form->TabSheet4->isVisible());
    QCOMPARE(form->Edit12->palette().color(QPalette::Base), QColor(0, 255, 255));
    QCOMPARE(form->CheckBox5->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QTRY_COMPARE(form->Label9->font().pixelSize(), 15);
    QVERIFY(form->Label9->font().bold());
    QCOMPARE(form->Label7->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

// A page shown before the window's first frame is painted has its fonts, colours and fitted
// captions as it is shown, as if it had been built with the window.
void TestUnit1::pageShownFirstHasItsLooks() {
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    form->show();
    QCOMPARE(form->Label9->font().pixelSize(), 15);
    QVERIFY(form->Label9->font().bold());
    QCOMPARE(form->Label7->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(form->GroupBox8->font().pixelSize(), 15);
    const QFont shown = form->SpeedButton1->font();
    // The same window built and shown on its first page, the settings page opened after.
    delete form;
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(user::openPage(form->PageControl1, form->TabSheet5));
    QCOMPARE(form->SpeedButton1->font(), shown);
}

// A key pressed as the first frame goes out is handled after one later page has its looks, not
// after all four: the pages get theirs one per idle turn.
void TestUnit1::keyAfterFirstFrameWaitsForOnePageOnly() {
    struct Pages {
        bool format, link, settings;
    };
    const auto finished = [this] {
        return Pages{form->Edit7->autoFillBackground(), form->Edit5->autoFillBackground(),
                     form->Label9->font().pixelSize() == 15};
    };
    std::optional<Pages> atKey;
    // The key is posted at the window's first paint, before the window's own turn is queued:
    // it is delivered after the first idle turn's page.
    bool posted = false;
    const auto onPaint = [&](QObject*, QEvent* event) {
        if (event->type() == QEvent::Paint && !posted) {
            posted = true;
            QMetaObject::invokeMethod(
                form,
                [this] {
                    QCoreApplication::postEvent(
                        form->Edit1, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, {}, "a"));
                },
                Qt::QueuedConnection);
        }
        return false;
    };
    const auto onKey = [&](QObject*, QEvent* event) {
        if (event->type() == QEvent::KeyPress)
            atKey = finished();
        return false;
    };
    EventWatch paintWatch(form, onPaint);
    EventWatch keyWatch(form->Edit1, onKey);
    form->show();
    QTRY_VERIFY(atKey.has_value());
    QCOMPARE(form->Edit1->text(), QStringLiteral("a"));
    QVERIFY(atKey->format);
    QVERIFY(!atKey->link);
    QVERIFY(!atKey->settings);
    QTRY_VERIFY(finished().link && finished().settings);
}

// A long history list that was opened has all its rows in place a few idle turns after it
// closes, not a hundred rows more per turn.
void TestUnit1::closedHistoryListFinishesItsLayout() {
    QStringList entries;
    for (int i = 0; i < 5000; ++i)
        entries << QStringLiteral("entry %1").arg(i);
    setItems(form->ComboBox3, entries);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QAbstractItemView* list = form->ComboBox3->view();
    const QModelIndex last = list->model()->index(int(entries.size()) - 1, 0);
    form->ComboBox3->showPopup();
    QVERIFY(!list->visualRect(last).isValid()); // laid out in batches: the first ones only
    form->ComboBox3->hidePopup();
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(list->visualRect(last).isValid());
    // Given a new list and opened again, it shows the top of it at once and the rest in batches.
    entries.prepend(QStringLiteral("new entry"));
    setItems(form->ComboBox3, entries);
    form->ComboBox3->showPopup();
    QCoreApplication::processEvents();
    QVERIFY(list->visualRect(list->model()->index(0, 0)).isValid());
    QVERIFY(!list->visualRect(list->model()->index(int(entries.size()) - 1, 0)).isValid());
    form->ComboBox3->hidePopup();
}

void TestUnit1::lightColoursWhateverTheDesktop_data() {
    QTest::addColumn<QPalette>("desktop");
    QTest::newRow("light") << QApplication::palette();
    QTest::newRow("dark") << scheme(QColor(240, 240, 240), QColor(50, 50, 50),
                                    QColor(240, 240, 240), QColor(36, 36, 36),
                                    QColor(240, 240, 240), QColor(50, 50, 50));
    QTest::newRow("dark blue-grey")
        << scheme(QColor(252, 252, 252), QColor(32, 35, 38), QColor(252, 252, 252),
                  QColor(20, 22, 24), QColor(252, 252, 252), QColor(41, 44, 48));
    QTest::newRow("high contrast")
        << scheme(Qt::white, Qt::black, Qt::white, Qt::black, Qt::yellow, Qt::black);
    QTest::newRow("high contrast white")
        << scheme(Qt::black, Qt::white, Qt::black, Qt::white, Qt::black, Qt::white);
}

// Whatever scheme the desktop hands the application, the window keeps the light colours it was
// designed in, and every text in it stands out from what lies behind it by at least 4.5:1.
void TestUnit1::lightColoursWhateverTheDesktop() {
    QFETCH(QPalette, desktop);
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    delete form;
    QApplication::setPalette(desktop);
    form = new TForm1;
    // The light colours are Qt's own standard ones for the style the window was designed in.
    // Colour by colour, in every group: which roles a palette marks as set differs by Qt version.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette light = lightPalette(), standard = fusion->standardPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            QCOMPARE(light.color(group, QPalette::ColorRole(role)),
                     standard.color(group, QPalette::ColorRole(role)));
    QStringList faults;
    const auto all = form->findChildren<QWidget*>();
    for (const QWidget* w : all) {
        const auto colours = textColours(w);
        if (!colours || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const double ratio = contrast(colours->first, colours->second);
        if (ratio < 4.5)
            faults << QStringLiteral("%1: %2 on %3, %4:1")
                          .arg(nameOf(w), colours->first.name(), colours->second.name())
                          .arg(ratio, 0, 'f', 2);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // The preview's sample text too, in its colour on its field.
    QCOMPARE(form->Memo1->palette().color(QPalette::Text), QColor(Qt::black));
    QCOMPARE(form->palette(), lightPalette());
}

void TestUnit1::focusOrder_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("font") << 0 << QStringList{"ComboBox1", "Button1",   "CheckBox1", "CheckBox2",
                                              "CheckBox3", "CheckBox4", "Edit1",     "Button3",
                                              "Memo1",     "ComboBox3", "Button10"};
    QTest::newRow("formatting") << 1
                                << QStringList{"Button4", "Edit6", "ListBox1", "Edit7", "Button11"};
    // Of a pair of radio buttons only the selected one takes the focus on Tab.
    QTest::newRow("image") << 2
                           << QStringList{"Edit8",     "Button6",   "RadioButton1", "ComboBox2",
                                          "Button9",   "Edit12",    "Button8",      "CheckBox5",
                                          "CheckBox6", "CheckBox7", "Edit13"};
    QTest::newRow("link") << 3 << QStringList{"Edit5",     "Button5",   "Button12", "Button13",
                                              "ComboBox4", "ComboBox5", "Button14", "Button15"};
    // The empty name stands for the chosen item of the radio group, which nameOfFocus reports so.
    // The speed buttons are missing from the row because they take no focus.
    QTest::newRow("settings") << 4 << QStringList{"", "CheckBox8"};
}

void TestUnit1::focusOrder() {
    QFETCH(int, page);
    QFETCH(QStringList, order);
    form->show();
    form->activateWindow();
    // Without an active window QApplication::focusWidget is null and the keys below would have no
    // receiver.
    QVERIFY(QTest::qWaitForWindowActive(form));
    QVERIFY(user::openPage(form->PageControl1, form->PageControl1->widget(page)));
    // Both walks start from the tabs, so the first Tab must land on the first control of the row.
    QCOMPARE(QApplication::focusWidget(), form->PageControl1->tabBar());
    // The radio group's items have no names of their own.
    const auto nameOfFocus = [this] {
        // The group is recognised as the parent of the focused item, so a failure elsewhere in the
        // row still shows the real name.
        QWidget* w = QApplication::focusWidget();
        return w->parentWidget() == form->RadioGroup1 ? QString() : w->objectName();
    };
    QStringList seen;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.append(nameOfFocus());
    }
    QCOMPARE(seen, order);
    // One more Tab must come back to the tabs. This finds an additional stop after the last
    // expected one, which the comparison of the list alone would miss.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->PageControl1->tabBar());

    // Shift+Tab walks the same order backwards, from the tabs round to the tabs.
    QStringList back;
    // The walk meets the last control first, and prepending turns the list round again. On the
    // settings page it meets CheckBox8 and then the nameless radio item, which gives the order of
    // the row.
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        back.prepend(nameOfFocus());
    }
    QCOMPARE(back, order);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form->PageControl1->tabBar());
}

void TestUnit1::radioSetTakesFocusOnItsSelection_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("selected"); // in the set: the image page's pair, the radio group
    QTest::addColumn<bool>("backwards");
    for (bool backwards : {false, true}) {
        const char* way = backwards ? "Shift+Tab" : "Tab";
        for (int selected : {0, 1})
            QTest::addRow("image, %d selected, %s", selected, way) << 2 << selected << backwards;
        for (int selected : {0, 1, 2})
            QTest::addRow("settings, %d selected, %s", selected, way) << 4 << selected << backwards;
    }
}

// Tab and Shift+Tab alike reach a set of radio buttons on its selected button, and a Space there
// changes nothing; the arrow keys move the choice, and the focus then returns to the new one.
void TestUnit1::radioSetTakesFocusOnItsSelection() {
    QFETCH(int, page);
    QFETCH(int, selected);
    QFETCH(bool, backwards);
    QList<QRadioButton*> set;
    if (page == 2)
        set = {form->RadioButton1, form->RadioButton2};
    else
        for (int i = 0; i < form->RadioGroup1->count(); ++i)
            set.append(form->RadioGroup1->item(i));
    set[selected]->setChecked(true);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QVERIFY(user::openPage(form->PageControl1, form->PageControl1->widget(page)));
    const auto tabIntoSet = [&] {
        form->PageControl1->tabBar()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), backwards ? Qt::Key_Backtab : Qt::Key_Tab);
            if (set.contains(QApplication::focusWidget()))
                return static_cast<QRadioButton*>(QApplication::focusWidget());
        }
        return static_cast<QRadioButton*>(nullptr);
    };
    QCOMPARE(tabIntoSet(), set[selected]);
    const QString output = form->Edit12->text();
    QTest::keyClick(set[selected], Qt::Key_Space);
    for (int i = 0; i < set.size(); ++i)
        QCOMPARE(set[i]->isChecked(), i == selected);
    QCOMPARE(form->Edit12->text(), output);

    // Down and Right select the next button, Up and Left the one before, round the set, wherever
    // the buttons stand.
    const int n = int(set.size());
    int at = selected;
    for (const auto& [key, step] : QList<QPair<Qt::Key, int>>{
             {Qt::Key_Down, 1}, {Qt::Key_Right, 1}, {Qt::Key_Up, -1}, {Qt::Key_Left, -1}}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        at = ((at + step) % n + n) % n;
        QVERIFY(set[at]->isChecked());
        QCOMPARE(QApplication::focusWidget(), set[at]);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    at = (at + 1) % n;
    QCOMPARE(tabIntoSet(), set[at]);
}

void TestUnit1::enterPressesFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("output"); // the field the button writes, and what it holds then
    QTest::addColumn<QString>("expected");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        const char* name = key == Qt::Key_Return ? "Return" : "keypad Enter";
        QTest::addRow("MAIL, %s", name)
            << "Button13" << key << "Edit5" << QStringLiteral("<a href=\"mailto:\"></a>");
        QTest::addRow("URL, %s", name)
            << "Button12" << key << "Edit5" << QStringLiteral("<a href=\"\"></a>");
        QTest::addRow("copy, %s", name) << "Button4" << key << "Edit7" << QString();
    }
}

// Enter on a focused button presses it, as Space does.
void TestUnit1::enterPressesFocusedButton() {
    QFETCH(QString, button);
    QFETCH(Qt::Key, key);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    auto* b = form->findChild<QPushButton*>(button);
    auto* field = form->findChild<QLineEdit*>(output);
    QVERIFY(b && field);
    QWidget* page = b;
    while (page && form->PageControl1->indexOf(page) < 0)
        page = page->parentWidget();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QVERIFY(user::openPage(form->PageControl1, page));
    b->setFocus(Qt::TabFocusReason);
    QTest::keyClick(b, key);
    QCOMPARE(field->text(), expected);
}

void TestUnit1::programPicture() {
    // The picture on the settings page is the program's picture file, drawn as it stands.
    const auto pixels = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage picture(QStringLiteral(MIRELO_PICTURE_FILE));
    QCOMPARE(picture.size(), QSize(32, 32));
    QCOMPARE(pixels(form->Image1->pixmap().toImage()), pixels(picture));
    // Drawn at its own size, unstretched.
    QCOMPARE(form->Image1->size(), QSize(32, 32));
    QVERIFY(!form->Image1->hasScaledContents());
}

// The controls a screen reader finds under container: its accessible children, and theirs where
// they only hold other controls (group boxes, panels), not the parts of a control. A null child
// is kept, for the test to report.
static QList<QAccessibleInterface*> accessibleControls(QAccessibleInterface* container) {
    // Walks depth first, so a group or panel comes in the list just before the controls it holds.
    // Containers are listed as well, and so they must have a name like any other control.
    QList<QAccessibleInterface*> found;
    for (int i = 0; i < container->childCount(); ++i) {
        QAccessibleInterface* child = container->child(i);
        found.append(child);
        if (child &&
            (child->role() == QAccessible::Grouping || child->role() == QAccessible::Border))
            found += accessibleControls(child);
    }
    return found;
}

// Every object that a screen reader can reach from iface, at any depth.
static void reachableObjects(QAccessibleInterface* iface, QSet<QObject*>& objects, int depth = 0) {
    // The depth limit ends the walk if a child ever led back to one of its ancestors, since
    // objects already in the set are not skipped.
    if (!iface || depth > 30)
        return;
    // An interface may stand for something that is no QObject, such as an item of a list, and then
    // answers null. That null in the set does no harm, as the test looks only for real widgets.
    objects.insert(iface->object());
    for (int i = 0; i < iface->childCount(); ++i)
        reachableObjects(iface->child(i), objects, depth + 1);
}

static QString describe(QAccessibleInterface* iface) {
    // A null child gets words of its own, because this text is also built for the very check that
    // finds one.
    if (!iface)
        return QStringLiteral("a null child");
    return iface->object()->objectName() + QStringLiteral(" [") + iface->text(QAccessible::Name) +
           QStringLiteral("] role ") + QString::number(int(iface->role()));
}

void TestUnit1::screenReadersFindEveryControl_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("font") << 0;
    QTest::newRow("formatting") << 1;
    QTest::newRow("image") << 2;
    QTest::newRow("link") << 3;
    QTest::newRow("settings") << 4;
}

void TestUnit1::screenReadersFindEveryControl() {
    QFETCH(int, page);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget* pageWidget = form->PageControl1->widget(page);
    QVERIFY(user::openPage(form->PageControl1, pageWidget));
    QAccessibleInterface* pageInterface = QAccessible::queryAccessibleInterface(pageWidget);
    QVERIFY(pageInterface);

    QSet<QObject*> listed;
    const QList<QAccessibleInterface*> controls = accessibleControls(pageInterface);
    // The two loops check opposite directions: whatever the accessible tree lists must be valid,
    // visible and named, and whatever shows on the page must be in that list. Either one alone
    // would let a missing or a broken entry pass.
    for (QAccessibleInterface* control : controls) {
        // This check has to come first. QVERIFY2 returns from the test on failure, so the lines
        // after it can rely on a pointer that is not null.
        QVERIFY2(control && control->isValid(), qPrintable(describe(control)));
        QVERIFY2(!control->state().invisible, qPrintable(describe(control)));
        QVERIFY2(control->role() != QAccessible::NoRole, qPrintable(describe(control)));
        QVERIFY2(!control->text(QAccessible::Name).trimmed().isEmpty(),
                 qPrintable(describe(control)));
        listed.insert(control->object());
    }
    // And every control that shows on the page is among them.
    const auto widgets = pageWidget->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // The accepted holders match the containers that accessibleControls goes into, so inner
        // parts such as the edit of a combo box are not asked for.
        QWidget* holder = w->parentWidget();
        if (w->isVisible() &&
            (holder == pageWidget || qobject_cast<QGroupBox*>(holder) || holder == form->Panel1))
            QVERIFY2(listed.contains(w),
                     qPrintable(w->objectName() + QLatin1Char(' ') +
                                QLatin1StringView(w->metaObject()->className())));
    }
}

void TestUnit1::screenReadersNeverMeetHiddenControls() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    const QList<QWidget*> hidden{form->Edit2_size, form->Edit3_color, form->Edit4_BIU,
                                 form->Memo2,      form->Panel2,      form->Button2,
                                 form->Edit14,     form->Edit15,      form->Edit16,
                                 form->Button7,    form->Edit17,      form->Label4};
    // Gathers what can be reached from the form over all pages, with each page opened in turn. A
    // hidden control that turns up on even one of them stays in the set.
    QSet<QObject*> reached;
    for (int page = 0; page < form->PageControl1->count(); ++page) {
        QVERIFY(user::openPage(form->PageControl1, form->PageControl1->widget(page)));
        reachableObjects(QAccessible::queryAccessibleInterface(form), reached);
    }
    // These two edits must be found. Without them a walk that reached nothing would pass every
    // check below.
    QVERIFY(reached.contains(form->Edit1));
    QVERIFY(reached.contains(form->Edit13));
    for (QWidget* w : hidden) {
        QVERIFY2(!reached.contains(w), qPrintable(w->objectName()));
        // Asked directly (as an event about it would), it tells nothing: no name, no text.
        QAccessibleInterface* own = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(own->text(QAccessible::Name).isEmpty(), qPrintable(w->objectName()));
        QVERIFY2(!own->textInterface(), qPrintable(w->objectName()));
        // The control still names a parent, but that parent does not count it among its children,
        // so neither a walk down nor a step back up and down leads to it.
        QVERIFY2(own->parent() && own->parent()->indexOfChild(own) == -1,
                 qPrintable(w->objectName()));
    }
}

void TestUnit1::screenReaderNames_data() {
    // Where Qt alone would give another name: a combo box's current text, the caption of the
    // group box around a control.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("size box") << "ComboBox1"
                              << "サイズ (size)";
    QTest::newRow("tag history") << "ComboBox3"
                                 << "タグ履歴";
    QTest::newRow("server image") << "ComboBox2"
                                  << "サーバーのイメージ";
    QTest::newRow("font output") << "Edit1"
                                 << "フォントタグの出力";
    QTest::newRow("link output") << "Edit5"
                                 << "リンクタグの出力";
    QTest::newRow("sample memo") << "Memo1"
                                 << "見本の文字";
    QTest::newRow("formatting list") << "ListBox1"
                                     << "整形タグの一覧";
    QTest::newRow("group in a group") << "GroupBox2"
                                      << "修飾";
    QTest::newRow("radio group in a group") << "RadioGroup1"
                                            << "<img>";
    QTest::newRow("option group in a group") << "GroupBox9"
                                             << "<font>";
    QTest::newRow("maker's panel") << "Panel1"
                                   << "プログラム情報";
}

void TestUnit1::screenReaderNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    // A name that matches no control gives a null widget and so a null interface, which the next
    // check reports, so a misspelt row cannot pass unnoticed.
    QAccessibleInterface* iface =
        QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(control));
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void TestUnit1::sizeBoxKeepsItsNameWhenChosen() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form->ComboBox1);
    QCOMPARE(box->role(), QAccessible::ComboBox);
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("なし"));
    // Index 4 is also the text "4", since the first item is なし and the numbers follow it.
    QVERIFY(user::pickWithKeys(form->ComboBox1, 4));
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("サイズ (size)"));
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("4"));
    // Its list and its edit field, where the typing goes and the focus is reported.
    QCOMPARE(box->childCount(), 2);
    QCOMPARE(box->child(0)->role(), QAccessible::List);
    QCOMPARE(box->child(0)->childCount(), 8);
    QCOMPARE(box->child(1)->object(), form->ComboBox1->lineEdit());
    // The edit field inside the box must carry the box's name too, as the focus is reported there
    // and not on the box.
    QCOMPARE(box->child(1)->text(QAccessible::Name), QStringLiteral("サイズ (size)"));
    // Down and up must agree: the edit is child 1 of the box, the box gives it index 1, and the
    // edit names the box as its parent.
    QCOMPARE(box->indexOfChild(box->child(1)), 1);
    QCOMPARE(box->child(1)->parent()->object(), form->ComboBox1);
    QVERIFY(
        box->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

void TestUnit1::pageTabsAndHintsForScreenReaders() {
    QAccessibleInterface* tabs =
        QAccessible::queryAccessibleInterface(form->PageControl1->tabBar());
    QStringList captions;
    // Qt's tab bar lists its scroll buttons among its children besides the tabs, so the role is
    // checked before the name is taken.
    for (int i = 0; i < tabs->childCount(); ++i)
        if (tabs->child(i)->role() == QAccessible::PageTab)
            captions.append(tabs->child(i)->text(QAccessible::Name));
    QCOMPARE(captions, (QStringList{"フォント", "整　形", "イメージ", "リ ン ク", "設　定"}));

    // The hints are the descriptions, exactly as they stand.
    int hints = 0;
    const auto all = form->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (w->toolTip().isEmpty())
            continue;
        ++hints;
        QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description),
                 w->toolTip());
    }
    // The count matches the four controls named in captionsAndHints. Without it the loop would
    // also pass if it met no hint at all.
    QCOMPARE(hints, 4);
}

void TestUnit1::typicalRequest() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(user::pickWithMouse(form->ComboBox1, 4));
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("4"));
    // The fragment keeps a trailing space, which is why the finished tag reads "<font size=4 >".
    // With no size and no colour the tag is "<font >", and a colour, whose fragment has no such
    // space, gives "<font color=#FF0000>".
    QCOMPARE(form->Edit2_size->text(), QStringLiteral("size=4 "));
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font size=4 >見本だよ♪</font>"));
    QCOMPARE(form->Memo1->font().pointSize(), 18);

    user::click(form->CheckBox1);
    QVERIFY(form->CheckBox1->isChecked());
    QCOMPARE(form->Edit4_BIU->text(), QStringLiteral("1"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font size=4 ><b>見本だよ♪</b></font>"));
    QVERIFY(form->Memo1->font().bold());
    // Ticking bold must change the weight alone; the size set by the choice before it stays.
    QCOMPARE(form->Memo1->font().pointSize(), 18);
}

// Italic counts 2, so the sum goes from 0 to 2 and back to 0. The hidden field then reads "0" and
// not empty, and the output keeps a bare font tag, since the composer has run.
void TestUnit1::tickAndClear() {
    user::click(form->CheckBox2);
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font ><i>見本だよ♪</i></font>"));
    user::click(form->CheckBox2);
    QVERIFY(!form->CheckBox2->isChecked());
    QCOMPARE(form->GroupBox1->Tag, 0);
    QCOMPARE(form->Edit4_BIU->text(), QStringLiteral("0"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font >見本だよ♪</font>"));
    QVERIFY(!form->Memo1->font().italic());
}

void TestUnit1::clickAreas_data() {
    // The button by its name ("RadioGroup1.2": the radio group's item 2), its designed size (empty:
    // as its group lays it out), and where in it the click lands.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("designed");
    QTest::addColumn<QString>("where");
    // Makes three rows for each button, named for instance "CheckBox1, right edge", so that a
    // failure tells the button and the spot.
    const auto add = [](const char* name, QSize designed) {
        for (const char* where : {"right edge", "top right corner", "bottom right corner"})
            QTest::addRow("%s, %s", name, where) << name << designed << where;
    };
    add("CheckBox1", QSize(49, 17));
    add("CheckBox2", QSize(49, 17));
    add("CheckBox3", QSize(49, 17));
    add("CheckBox4", QSize(49, 17));
    add("CheckBox5", QSize(57, 17));
    add("CheckBox6", QSize(57, 17));
    add("CheckBox7", QSize(57, 17));
    add("CheckBox8", QSize(153, 17));
    add("RadioButton1", QSize(81, 17));
    add("RadioButton2", QSize(97, 17));
    add("RadioGroup1.1", QSize());
    add("RadioGroup1.2", QSize());
}

// Check boxes and radio buttons answer the mouse anywhere in their rectangle, past the end of
// their caption too.
void TestUnit1::clickAreas() {
    QFETCH(QString, name);
    QFETCH(QSize, designed);
    QFETCH(QString, where);
    QAbstractButton* button = nullptr;
    // The part after the dot is the item's index: "RadioGroup1.2" gives item 2. Item 0 needs no
    // row to be reached, as it is the one chosen at the start.
    if (name.startsWith(QStringLiteral("RadioGroup1.")))
        button = form->RadioGroup1->item(name.section(QLatin1Char('.'), 1).toInt());
    else
        button = form->findChild<QAbstractButton*>(name);
    QVERIFY(button);
    QWidget* page = button;
    // Climbs from the button through its group boxes to the widget that the page control knows as
    // a page, for which indexOf is no longer -1. That page has to be open for the click to land.
    while (page && page->parentWidget() && form->PageControl1->indexOf(page) < 0)
        page = page->parentWidget();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(user::openPage(form->PageControl1, page));
    if (!designed.isEmpty())
        QCOMPARE(button->size(), designed);
    // A radio button is clicked from cleared, so that the click has something to select.
    if (qobject_cast<QRadioButton*>(button))
        setRadioChecked(static_cast<QRadioButton*>(button), false);
    const bool before = button->isChecked();

    // right() and the corner points are the last pixels still inside: in a box 49 wide the click
    // lands at x 48, well past a short caption.
    const QRect r = button->rect();
    QPoint at(r.right(), r.center().y());
    if (where == QLatin1String("top right corner"))
        at = r.topRight();
    else if (where == QLatin1String("bottom right corner"))
        at = r.bottomRight();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
    QCOMPARE(button->isChecked(), !before);
    // For one box the output is checked as well, which shows that a click at the edge runs the
    // composer and does not merely set the tick.
    if (button == form->CheckBox1)
        QCOMPARE(form->Edit1->text(), QStringLiteral("<font ><b>見本だよ♪</b></font>"));
}

void TestUnit1::radioGroupRowsAnswerAcrossTheGroup_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("where");
    for (int item : {1, 2, 0})
        for (const char* where : {"left edge", "right edge"})
            QTest::addRow("item %d, %s", item, where) << item << where;
}

// A click anywhere along an item's row of the radio group, out to the group's edges, selects it.
void TestUnit1::radioGroupRowsAnswerAcrossTheGroup() {
    QFETCH(int, item);
    QFETCH(QString, where);
    TRadioGroup* group = form->RadioGroup1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(user::openPage(form->PageControl1, form->TabSheet5));
    group->setItemIndex(item == 0 ? 1 : 0);
    const QRect row = group->item(item)->geometry();
    const int x = where == QLatin1String("left edge") ? 0 : group->width() - 1;
    for (int y : {row.top(), row.center().y(), row.bottom()}) {
        group->setItemIndex(item == 0 ? 1 : 0);
        QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(x, y));
        QCOMPARE(group->ItemIndex(), item);
    }
    // Pressed on one row and released on another selects neither.
    group->setItemIndex(-1);
    QTest::mousePress(group, Qt::LeftButton, {}, QPoint(x, row.center().y()));
    QTest::mouseRelease(group, Qt::LeftButton, {},
                        QPoint(x, group->item(item == 0 ? 1 : 0)->geometry().center().y()));
    QCOMPARE(group->ItemIndex(), -1);
}

void TestUnit1::decorationCodes_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("open");
    const char* opens[] = {"<b>", "<i>", "<u>", "<s>"};
    // With these weights every combination has a sum of its own, because 1, 2 and 4 together reach
    // only 7 and stay below 10. Mask 13, the first, third and fourth box, gives 1 + 4 + 10 = 15
    // and the tags "<b><u><s>".
    const int weights[] = {1, 2, 4, 10};
    for (int mask = 0; mask < 16; ++mask) {
        int code = 0;
        QString open;
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit)) {
                code += weights[bit];
                open += QLatin1String(opens[bit]);
            }
        QTest::addRow("boxes %d", mask) << mask << QString::number(code) << open;
    }
}

void TestUnit1::decorationCodes() {
    QFETCH(int, mask);
    QFETCH(QString, code);
    QFETCH(QString, open);
    // Tick in reverse order: the code is a running sum, the order of the tags is fixed.
    QCheckBox* boxes[] = {form->CheckBox1, form->CheckBox2, form->CheckBox3, form->CheckBox4};
    // Each click runs the composer, so up to four runs follow each other and the last one must
    // give the full code and every tag.
    for (int bit = 3; bit >= 0; --bit)
        if (mask & (1 << bit))
            user::click(boxes[bit]);
    if (mask == 0) {
        QVERIFY(form->Edit1->text().isEmpty()); // nothing ran the composer
        return;
    }
    QCOMPARE(form->Edit4_BIU->text(), code);
    // Checks the beginning only; how the closing tags follow is covered by the tests that compare
    // the whole tag.
    QVERIFY(form->Edit1->text().startsWith(QStringLiteral("<font >") + open + "見本だよ♪"));
    const QFont f = form->Memo1->font();
    QCOMPARE(f.bold(), bool(mask & 1));
    QCOMPARE(f.italic(), bool(mask & 2));
    QCOMPARE(f.underline(), bool(mask & 4));
    QCOMPARE(f.strikeOut(), bool(mask & 8));
}

void TestUnit1::sizeChoice_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<QString>("tagStart");
    QTest::addColumn<int>("points");
    // Each size is chosen both from the open list and by arrow keys on the closed box, and both
    // ways must give the same tag and the same sample size.
    for (const bool fromList : {false, true}) {
        const char* how = fromList ? "list" : "arrows";
        QTest::addRow("なし, %s", how) << 0 << fromList << "<font size=3 >" << 14;
        QTest::addRow("1, %s", how) << 1 << fromList << "<font size=1 >" << 8;
        QTest::addRow("2, %s", how) << 2 << fromList << "<font size=2 >" << 11;
        QTest::addRow("5, %s", how) << 5 << fromList << "<font size=5 >" << 22;
        QTest::addRow("7, %s", how) << 7 << fromList << "<font size=7 >" << 36;
    }
}

void TestUnit1::sizeChoice() {
    QFETCH(int, index);
    QFETCH(bool, fromList);
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->ComboBox1->setFocus();
    if (fromList) {
        QVERIFY(user::pickWithKeys(form->ComboBox1, index));
    } else {
        // Arrow keys on the closed list step through the items from none, choosing each.
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(form->ComboBox1, Qt::Key_Down);
    }
    QCOMPARE(form->ComboBox1->currentIndex(), index);
    QFETCH(QString, tagStart);
    QVERIFY2(form->Edit1->text().startsWith(tagStart), qPrintable(form->Edit1->text()));
    // QTEST reads the expected value from the data column of that name, so this column needs no
    // QFETCH.
    QTEST(form->Memo1->font().pointSize(), "points");
}

void TestUnit1::typedSizeIsIgnored() {
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->ComboBox1->setFocus();
    user::retype(form->ComboBox1, QStringLiteral("5"));
    QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("5"));
    QVERIFY(form->Edit2_size->text().isEmpty());
    QVERIFY(form->Edit1->text().isEmpty());
    // Neither Enter nor leaving the box turns typed text into a choice, even one that equals an
    // item.
    QTest::keyClick(form->ComboBox1, Qt::Key_Return);
    QTest::keyClick(form->ComboBox1, Qt::Key_Tab);
    // Makes sure the Tab really left the box; otherwise the checks after it would say nothing
    // about losing the focus.
    QVERIFY(!form->ComboBox1->hasFocus());
    QVERIFY(form->Edit2_size->text().isEmpty());
    QVERIFY(form->Edit1->text().isEmpty());
    QCOMPARE(form->ComboBox1->currentIndex(), -1);
}

void TestUnit1::colourAccepted_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("tag");
    QTest::newRow("pure red") << QColor(255, 0, 0) << "<font color=#FF0000>見本だよ♪</font>";
    // Each part is written as two upper-case hexadecimal digits in the order red, green, blue: 10
    // is 0A, 128 is 80 and 192 is C0.
    QTest::newRow("10,128,192") << QColor(10, 128, 192) << "<font color=#0A80C0>見本だよ♪</font>";
    // Black is all zeros and must not be taken for no colour chosen; a cancelled dialog leaves the
    // output empty.
    QTest::newRow("black still counts")
        << QColor(0, 0, 0) << "<font color=#000000>見本だよ♪</font>";
}

void TestUnit1::colourAccepted() {
    QFETCH(QColor, colour);
    colourAnswers = {colour};
    user::click(form->CheckBox1); // bold first: the colour keeps the style
    user::click(form->Button1);
    QVERIFY(form->Memo1->font().bold());
    // Bold is taken off again so that the expected tag holds the colour alone. This click also
    // runs the composer after the colour was set, and the colour must survive it.
    user::click(form->CheckBox1);
    QTEST(form->Edit1->text(), "tag");
    QCOMPARE(form->Memo1->palette().color(QPalette::Text), colour);
    QCOMPARE(form->Panel2->palette().color(QPalette::WindowText), colour);
}

void TestUnit1::colourCancelled() {
    user::click(form->Button1);
    // One noted call proves that the dialog was opened and cancelled. Without it, a button that
    // did nothing would pass as well.
    QCOMPARE(colourInitials.size(), 1);
    QVERIFY(form->Edit1->text().isEmpty());
    QVERIFY(form->Edit3_color->text().isEmpty());

    colourAnswers = {QColor(255, 0, 0)};
    user::click(form->Button1);
    const QString tag = form->Edit1->text();
    QCOMPARE(tag, QStringLiteral("<font color=#FF0000>見本だよ♪</font>"));
    user::click(form->Button1); // cancelled: nothing changes
    QCOMPARE(colourInitials.size(), 3);
    QCOMPARE(form->Edit1->text(), tag);
    QCOMPARE(form->Edit3_color->text(), QStringLiteral("color=#FF0000"));
}

void TestUnit1::colourDialogOpensOnLastColour() {
    colourAnswers = {QColor(1, 2, 3)};
    // The first click gets the one queued colour and the second finds the list empty and is
    // cancelled, but both note the colour they were opened on. The second must open on the colour
    // accepted before it.
    user::click(form->Button1);
    user::click(form->Button1);
    QCOMPARE(colourInitials, (QList<QColor>{QColor(Qt::black), QColor(1, 2, 3)}));
}

void TestUnit1::memoLines() {
    user::click(form->CheckBox1);
    user::retype(form->Memo1, QStringLiteral("<b>&amp;\nsecond line"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("<b>&amp;\nsecond line"));
    // Only the first line goes into the tag, and it goes in as typed: its "<b>" and "&amp;" are
    // not escaped and stand next to the tags the composer adds.
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font ><b><b>&amp;</b></font>"));
    // Editing a later line runs the composer and leaves the tag as it was.
    user::retype(form->Edit1, QString());
    // With the output emptied by hand, finding the tag there again proves that the edit below ran
    // the composer. An unchanged output would not tell the two cases apart.
    QVERIFY(form->Edit1->text().isEmpty());
    QTest::keyClick(form->Memo1, Qt::Key_End, Qt::ControlModifier);
    user::type(form->Memo1, QStringLiteral("!"));
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("<b>&amp;\nsecond line!"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font ><b><b>&amp;</b></font>"));
    user::retype(form->Memo1, QString());
    QVERIFY(form->Memo1->toPlainText().isEmpty());
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font ><b></b></font>"));
}

void TestUnit1::longSampleIsNotCut() {
    // The user pastes a long sample over the old one.
    const QString sample(40000, QLatin1Char('x'));
    // The sample has no line break, so its whole length belongs to the first line and must reach
    // the output complete.
    QGuiApplication::clipboard()->setText(sample);
    QTest::keyClick(form->Memo1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(form->Memo1->toPlainText(), sample);
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font >") + sample + QStringLiteral("</font>"));
}

void TestUnit1::restylingIsNoChange() {
    // The composer restyles Memo1; that must not count as an edit of its text, which would run
    // the composer again from inside itself.
    QSignalSpy composer(form->Button2, &QPushButton::clicked);
    user::click(form->CheckBox1);
    QCOMPARE(composer.count(), 1);
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font ><b>見本だよ♪</b></font>"));

    // A tag edited by hand in the output field stays until an input changes.
    user::retype(form->Edit1, QStringLiteral("edited by hand"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("edited by hand"));
    QCOMPARE(composer.count(), 1);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY(user::pickWithKeys(form->ComboBox1, 5));
    // The count went from 1 to 2, so typing into the output ran nothing and the new size ran the
    // composer once. The tag is built from the inputs again, with bold kept and the typed text
    // gone.
    QCOMPARE(composer.count(), 2);
    QCOMPARE(form->Memo1->font().pointSize(), 22);
    QCOMPARE(form->Edit1->text(), QStringLiteral("<font size=5 ><b>見本だよ♪</b></font>"));
}

// The expected titles show the rule: the file name after the last slash, cut at its first dot,
// with the first character kept and the others in lower case. So "MIRELO.EXE" gives "Mirelo",
// while "mirelo" keeps its small first letter.
void TestUnit1::applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << "/opt/x/mirelo"
                             << "mirelo";
    QTest::newRow("upper case") << "/opt/x/MIRELO.EXE"
                                << "Mirelo";
    QTest::newRow("first dot cuts") << "/a/mirelo.new.exe"
                                    << "mirelo";
    QTest::newRow("digit first") << "1Tool"
                                 << "1tool";
}

void TestUnit1::applicationTitle() {
    QFETCH(QString, path);
    QTEST(applicationTitleFor(path), "title");
}

// A stop is added after a final letter or kana. A message that ends in a bracket or already in a
// stop stays as it is, and an empty one stays empty.
void TestUnit1::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bracket stays") << "ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (-1)"
                                   << "ﾘｽﾄのｲﾝﾃﾞｯｸｽが範囲を超えています (-1)";
    QTest::newRow("kana gets a stop") << "/x/Mirelo.ini に書き込めません"
                                      << "/x/Mirelo.ini に書き込めません.";
    QTest::newRow("stop stays single") << "done."
                                       << "done.";
    QTest::newRow("letter") << "abc"
                            << "abc.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestUnit1::errorBoxText() {
    QFETCH(QString, message);
    // The leading colons are needed because this slot has the same name as the function it tests
    // and would hide it.
    QTEST(::errorBoxText(message), "shown");
}

void TestUnit1::failingHandlerIsReported_data() {
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("shown");
    // The exception's own text arrives with a stop added, as errorBoxText does for a final kana.
    // Anything that is not a std::exception has no text to show, so a fixed message stands in for
    // it.
    QTest::newRow("std::exception") << true << "壊れました.";
    QTest::newRow("anything else") << false << "Unknown error.";
}

void TestUnit1::failingHandlerIsReported() {
    QFETCH(bool, standard);
    QFETCH(QString, shown);
    QString title;
    QWidget* owner = nullptr;
    // Replaces the function from init so that the owner and the title can be checked too. It
    // refers to locals of this test, which outlive the call of runHandler below.
    dialogs().showError = [&](QWidget* parent, const QString& t, const QString& message) {
        owner = parent;
        title = t;
        errors.append(message);
    };
    int ran = 0;
    // runHandler must catch whatever the handler throws. If an exception got past it, the checks
    // after this call would not be reached.
    runHandler(form, [&] {
        ++ran;
        if (standard)
            throw std::runtime_error("壊れました");
        throw 42;
    });
    // The handler ran once, up to its failure; the failure went to the error box, not on.
    QCOMPARE(ran, 1);
    QCOMPARE(errors, QStringList{shown});
    QCOMPARE(title, ::applicationTitle());
    QCOMPARE(owner, form);
}

void TestUnit1::aboutBoxAndHomePage() {
    QString title, text;
    QWidget* owner = nullptr;
    dialogs().showAbout = [&](QWidget* parent, const QString& t, const QString& x) {
        owner = parent;
        title = t;
        text = x;
    };
    QList<QUrl> opened;
    dialogs().openUrl = [&](const QUrl& url) { opened.append(url); };
    user::click(form->SpeedButton2);
    QCOMPARE(owner, form);
    QCOMPARE(title, QStringLiteral("Mirelo Ver 1.10"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3); // two lines, each ended by a line break
    QVERIFY(lines[2].isEmpty());
    QVERIFY(opened.isEmpty()); // the About box opens no browser
    QVERIFY(lines[0].contains(form->Label7->text()));
    QVERIFY(lines[0].contains(form->Label8->text()));

    // The home page button opens the address the About box names, on every click: the build's
    // web page, or else the user's documentation, as a local file.
    const QUrl home(lines[1], QUrl::StrictMode);
    QVERIFY(home.isValid());
    if (QStringLiteral(MIRELO_HOMEPAGE).isEmpty()) {
        QCOMPARE(home.scheme(), QStringLiteral("file"));
        QVERIFY2(home.path().endsWith(QLatin1String("/html/index.html")), qPrintable(lines[1]));
    } else {
        QCOMPARE(lines[1], QStringLiteral(MIRELO_HOMEPAGE));
    }
    user::click(form->SpeedButton1);
    user::click(form->SpeedButton1);
    QCOMPARE(opened, (QList<QUrl>{home, home}));
}

// Without a web page of the build's, the home page is the documentation: a copy beside the program
// (a build or portable folder) over the one a package installs, and found again at each click.
void TestUnit1::homePageIsTheDocumentationBesideTheProgram() {
    if (!QStringLiteral(MIRELO_HOMEPAGE).isEmpty())
        QSKIP("the build names a web page as the home page");
    QList<QUrl> opened;
    dialogs().openUrl = [&](const QUrl& url) { opened.append(url); };
    const QString installed = QStringLiteral("file://" MIRELO_DOCS_INSTALLED);
    const QDir programDir(QCoreApplication::applicationDirPath());
    QVERIFY(!programDir.exists(QStringLiteral("doc")));
    user::click(form->SpeedButton1);
    QCOMPARE(opened, QList<QUrl>{QUrl(installed)});

    QVERIFY(programDir.mkpath(QStringLiteral("doc/html")));
    const auto removeDocs =
        qScopeGuard([&] { QDir(programDir.filePath("doc")).removeRecursively(); });
    const QString page = programDir.filePath(QStringLiteral("doc/html/index.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    opened.clear();
    user::click(form->SpeedButton1);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(page).canonicalFilePath())});
    QString text;
    dialogs().showAbout = [&](QWidget*, const QString&, const QString& x) { text = x; };
    user::click(form->SpeedButton2);
    QCOMPARE(text.split(QStringLiteral("\r\n")).value(1), opened.first().toString());
}

// The tests need widgets, so this main makes a QApplication. The class is declared in a source
// file, which is why the moc output is included after it.
QTEST_MAIN(TestUnit1)
#include "test_Unit1.moc"
