// SPDX-License-Identifier: MIT
#pragma once
// The main window: five pages of controls and their event handlers. The handlers read their
// controls, call the builders of the compose library and write the result back.

#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QFrame;
class TColorDialog;
class TGroupBox;
class TIniStore;
class TOpenDialog;
class TRadioGroup;
class TSingleInstance;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Page control and pages.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet5 = nullptr;

    // Font page.
    TGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QPushButton* Button10 = nullptr;
    QLineEdit* Edit2_size = nullptr;
    QLineEdit* Edit3_color = nullptr;
    QLineEdit* Edit4_BIU = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Panel2 = nullptr;

    // Formatting page.
    TGroupBox* GroupBox3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QPushButton* Button11 = nullptr;

    // Image page.
    QLabel* Label3 = nullptr;
    TGroupBox* GroupBox5 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QPushButton* Button6 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    TGroupBox* GroupBox6 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QPushButton* Button9 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QPushButton* Button8 = nullptr;
    TGroupBox* GroupBox7 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QPushButton* Button7 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit17 = nullptr;

    // Link page.
    TGroupBox* GroupBox4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* Button13 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QPushButton* Button14 = nullptr;
    QPushButton* Button15 = nullptr;

    // Settings page.
    TGroupBox* GroupBox8 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLabel* Label4 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TGroupBox* GroupBox9 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Image1 = nullptr;

    // Non-visual components.
    TColorDialog* ColorDialog1 = nullptr;
    TIniStore* IniStore1 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TSingleInstance* SingleInstance1 = nullptr;

    // Event handlers.
    void FormCreate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);

    void ComboBox1Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void CheckBox1Click(QObject* Sender);
    void CheckBox2Click(QObject* Sender);
    void CheckBox3Click(QObject* Sender);
    void CheckBox4Click(QObject* Sender);
    void Memo1Change(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Button10Click(QObject* Sender);

    void ListBox1DblClick(QObject* Sender);
    void Edit6KeyPress(QObject* Sender, QChar& Key);
    void Button11Click(QObject* Sender);
    void Button4Click(QObject* Sender);

    void Button6Click(QObject* Sender);
    void Edit8Change(QObject* Sender);
    void Edit13Change(QObject* Sender);
    void CheckBox5Click(QObject* Sender);
    void CheckBox6Click(QObject* Sender);
    void CheckBox7Click(QObject* Sender);
    void RadioButton1Click(QObject* Sender);
    void RadioButton2Click(QObject* Sender);
    void Button7Click(QObject* Sender);
    void ComboBox2Click(QObject* Sender);
    void ComboBox2KeyPress(QObject* Sender, QChar& Key);
    void Button9Click(QObject* Sender);
    void Button8Click(QObject* Sender);

    void Button12Click(QObject* Sender);
    void Button13Click(QObject* Sender);
    void ComboBox4KeyPress(QObject* Sender, QChar& Key);
    void ComboBox5KeyPress(QObject* Sender, QChar& Key);
    void Button14Click(QObject* Sender);
    void Button15Click(QObject* Sender);
    void Button5Click(QObject* Sender);

    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);

    // True in a copy that found another copy running: it ends without showing its window.
    bool isSecondCopy() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildFontPage();
    void buildFormatPage();
    void buildImagePage();
    void buildLinkPage();
    void buildSettingsPage();
    void buildComponents();
    void setTabOrder();
    void wireFontPage();
    void wireFormatPage();
    void wireImagePage();
    void wireLinkPage();
    void wireSettingsPage();

    // Shared rules of the history lists and the copy buttons.
    QString copyOut(QLineEdit* field);
    void comboEnterToAdd(QComboBox* box, QChar& key);
    void comboDelete(QComboBox* box);
    // Typing into a history box, and leaving it, selects no entry and changes no text.
    void keepTypedText(QComboBox* box);
    void decorationClick(QCheckBox* box, int weight);
    void spacingClick(QCheckBox* box, QLineEdit* field, const QString& name);

    QString ImageFullPath;
    QString ImageFileName;
    QString memo1Text_; // change notifications fire only on a real change of the text
};
