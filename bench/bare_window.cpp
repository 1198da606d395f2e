// SPDX-License-Identifier: MIT
// A bare Qt window of the program's size and kind, to compare start-up times against: five tabs
// and a few dozen plain controls with Japanese texts, in the Fusion style, and nothing else.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Builds a window of ordinary Qt controls at fixed pixel places and runs it until it is closed.
// Each page function fills one tab through place, which creates a control, sets its geometry and
// gives it the text if its class is one of those named here; for a combo box, list or plain text
// edit the text is dropped, and the caller fills the control through the returned pointer. main
// creates the application first, since no widget can exist without it, then fills all five pages
// before the window is shown, so their cost is part of the start-up.
template <typename T> T* place(QWidget* parent, int x, int y, int w, int h, const QString& text) {
    auto* control = new T(parent);
    control->setGeometry(x, y, w, h);
    if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>)
        control->setText(text);
    else if constexpr (std::is_same_v<T, QGroupBox>)
        control->setTitle(text);
    else if constexpr (std::is_same_v<T, QLineEdit>)
        control->setText(text);
    return control;
}

// An editable box carries a line edit of its own, so it costs more than a plain one. The first
// item added becomes the current one; with an empty list the box stays blank.
QComboBox* comboBox(QWidget* parent, int x, int y, int w, const QStringList& items) {
    auto* box = place<QComboBox>(parent, x, y, w, 20, QString());
    box->setEditable(true);
    box->addItems(items);
    return box;
}

void fontPage(QWidget* page) {
    // Group boxes are siblings of the controls they frame, not their parents, so all places count
    // from the page's corner. Later siblings lie above earlier ones: a frame has to be created
    // before its controls, or it would cover them and take their clicks.
    place<QGroupBox>(page, 4, 2, 412, 180, QStringLiteral("フォント設定<font>"));
    place<QLabel>(page, 12, 24, 80, 14, QStringLiteral("サイズ (size)"));
    place<QLabel>(page, 110, 24, 80, 14, QStringLiteral("カラー　(color)"));
    place<QLabel>(page, 12, 130, 60, 14, QStringLiteral("タグ履歴"));
    comboBox(page, 12, 40, 80,
             {QStringLiteral("なし"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
    place<QPushButton>(page, 110, 40, 90, 22, QStringLiteral("カラーパレット"));
    place<QGroupBox>(page, 210, 20, 200, 44, QStringLiteral("修飾"));
    // Four boxes 46 wide at steps of 48: the last ends at 362 + 46 = 408, inside the frame's right
    // edge at 210 + 200 = 410.
    place<QCheckBox>(page, 218, 38, 46, 18, QStringLiteral("太字"));
    place<QCheckBox>(page, 266, 38, 46, 18, QStringLiteral("斜体"));
    place<QCheckBox>(page, 314, 38, 46, 18, QStringLiteral("下線"));
    place<QCheckBox>(page, 362, 38, 46, 18, QStringLiteral("打消"));
    place<QLineEdit>(page, 12, 70, 300, 20, QString());
    place<QPushButton>(page, 318, 70, 92, 22, QStringLiteral("クリップボードへ"));
    // The text is set here because place leaves a plain text edit empty.
    place<QPlainTextEdit>(page, 12, 96, 398, 30, QString())
        ->setPlainText(QStringLiteral("見本だよ♪"));
    comboBox(page, 80, 128, 250, {});
    place<QPushButton>(page, 336, 128, 74, 22, QStringLiteral("DELETE"));
}

void formatPage(QWidget* page) {
    place<QGroupBox>(page, 4, 2, 412, 180, QStringLiteral("整形タグ"));
    place<QPushButton>(page, 318, 20, 92, 22, QStringLiteral("クリップボードへ"));
    place<QLineEdit>(page, 12, 20, 300, 20, QString());
    auto* list = place<QListWidget>(page, 12, 46, 300, 100, QString());
    // Item texts are drawn as plain text, so the tags show as written.
    list->addItems({QStringLiteral("<p>段落</p>"), QStringLiteral("<big>フォント大</big>"),
                    QStringLiteral("<small>フォント小</small>"),
                    QStringLiteral("<nobr>改行しない</nobr>"),
                    QStringLiteral("<marquee>流れる文字</marquee>"),
                    QStringLiteral("<pre>そのまま表示する</pre>"),
                    QStringLiteral("<caption>タイトルを表示する</caption>"),
                    QStringLiteral("<center>中央揃え</center>")});
    place<QLineEdit>(page, 12, 152, 300, 20, QStringLiteral("タグ見本だよ♪"));
    place<QPushButton>(page, 318, 46, 92, 22, QStringLiteral("DELETE"));
}

void imagePage(QWidget* page) {
    place<QLabel>(page, 12, 4, 200, 14, QStringLiteral("画像タグを作ります"));
    place<QGroupBox>(page, 4, 20, 200, 70, QStringLiteral("画像ファイル"));
    place<QLineEdit>(page, 12, 38, 120, 20, QString());
    place<QPushButton>(page, 136, 38, 60, 22, QStringLiteral("参照"));
    // Both radio buttons have the page as parent, which makes them one exclusive set; a second set
    // on this page would need a parent of its own.
    place<QRadioButton>(page, 12, 62, 90, 18, QStringLiteral("パスを含む"))->setChecked(true);
    place<QRadioButton>(page, 104, 62, 96, 18, QStringLiteral("ファイル名のみ"));
    place<QGroupBox>(page, 210, 20, 200, 70, QStringLiteral("サーバー"));
    comboBox(page, 218, 38, 186, {});
    // Ends at 330 + 74 = 404, level with the combo box above it, 218 + 186.
    place<QPushButton>(page, 330, 62, 74, 22, QStringLiteral("DELETE"));
    place<QLineEdit>(page, 12, 96, 300, 20, QString());
    place<QPushButton>(page, 318, 96, 92, 22, QStringLiteral("クリップボードへ"));
    place<QGroupBox>(page, 4, 120, 300, 56, QStringLiteral("属性"));
    place<QCheckBox>(page, 12, 138, 90, 18, QStringLiteral("hspace"));
    place<QCheckBox>(page, 104, 138, 90, 18, QStringLiteral("vspace"));
    place<QCheckBox>(page, 196, 138, 90, 18, QStringLiteral("border"));
    place<QLineEdit>(page, 12, 156, 200, 18, QString());
}

void linkPage(QWidget* page) {
    place<QGroupBox>(page, 4, 2, 412, 180, QStringLiteral("リンクタグ"));
    place<QLineEdit>(page, 12, 20, 300, 20, QString());
    place<QPushButton>(page, 318, 20, 92, 22, QStringLiteral("クリップボードへ"));
    place<QPushButton>(page, 12, 50, 60, 22, QStringLiteral("URL"));
    place<QPushButton>(page, 12, 80, 60, 22, QStringLiteral("MAIL"));
    // Each box fills the gap in its row, from 80 to 330, between a button ending at 72 and one
    // starting at 336.
    comboBox(page, 80, 50, 250, {});
    comboBox(page, 80, 80, 250, {});
    place<QPushButton>(page, 336, 50, 74, 22, QStringLiteral("DELETE"));
    place<QPushButton>(page, 336, 80, 74, 22, QStringLiteral("DELETE"));
}

void settingsPage(QWidget* page) {
    place<QGroupBox>(page, 4, 2, 200, 180, QStringLiteral("設定"));
    place<QPushButton>(page, 12, 20, 120, 22, QStringLiteral("バージョン情報"));
    place<QPushButton>(page, 12, 46, 120, 22, QStringLiteral("ホームページ"));
    place<QLabel>(page, 12, 74, 180, 14, QStringLiteral("画像の説明"));
    // The three rows are 18 high at steps of 18, so they touch without overlapping.
    place<QRadioButton>(page, 12, 90, 180, 18, QStringLiteral("なし"))->setChecked(true);
    place<QRadioButton>(page, 12, 108, 180, 18, QStringLiteral("ファイル名"));
    place<QRadioButton>(page, 12, 126, 180, 18, QStringLiteral("パス"));
    place<QGroupBox>(page, 210, 2, 200, 50, QStringLiteral("<font>"));
    place<QCheckBox>(page, 218, 22, 180, 18, QStringLiteral("フォントタグの履歴を取る"))
        ->setChecked(true);
    place<QLabel>(page, 218, 70, 180, 14, QStringLiteral("Mirelo"));
    place<QLabel>(page, 218, 90, 180, 14, QStringLiteral("Copyright"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Set before any widget is made, so none has to change style afterwards.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(426, 213);
    auto* pages = new QTabWidget(&window);
    pages->setGeometry(0, 0, 427, 213);
    // Titles are kept as UTF-8 bytes and become QStrings when the tab is added; the order here is
    // the order of the tabs.
    const struct {
        const char* title;
        void (*fill)(QWidget*);
    } tabs[] = {{"フォント", fontPage},
                {"整　形", formatPage},
                {"イメージ", imagePage},
                {"リ ン ク", linkPage},
                {"設　定", settingsPage}};
    for (const auto& tab : tabs) {
        // Made without a parent; addTab hands the page to the tab widget, which then deletes it.
        auto* page = new QWidget;
        tab.fill(page);
        pages->addTab(page, QString::fromUtf8(tab.title));
    }
    window.move(190, 106);
    window.show();
    return QApplication::exec();
}
