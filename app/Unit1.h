// SPDX-License-Identifier: MIT
#pragma once
// The main window: five pages of controls and their event handlers. The controls come from the
// form files (Unit1*.ui); the handlers read them, call the builders of the compose library and
// write the result back.

#include <app/ui_Unit1.h>
#include <app/ui_Unit1Font.h>
#include <app/ui_Unit1Format.h>
#include <app/ui_Unit1Image.h>
#include <app/ui_Unit1Link.h>
#include <app/ui_Unit1Settings.h>

#include <QList>
#include <QWidget>

#include <functional>

class QCloseEvent;
class TColorDialog;
class TIniStore;
class TOpenDialog;
class TSingleInstance;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The controls are public members that the form files declare: the window's page control and
// pages (Ui::Form1), and each page's controls.
class TForm1 : public QWidget,
               public Ui::Form1,
               public Ui::FontPage,
               public Ui::FormatPage,
               public Ui::ImagePage,
               public Ui::LinkPage,
               public Ui::SettingsPage {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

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

    // The window's place when no settings file says otherwise.
    static QPoint designedPlace() { return {190, 106}; }

    // True in a copy that found another copy running: it ends without showing its window.
    bool isSecondCopy() const;

    // The session ends (the session manager's request, SIGTERM, SIGHUP, SIGINT): the settings
    // are saved as at a close, but nothing waits for the user; a failed save leaves the file as
    // it was.
    void saveForSessionEnd();

signals:
    // The window has accepted its close and goes next (it is still shown).
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The window has one size: a request to maximise it, from a title bar that offers it all the
    // same, is turned back.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The fonts and colours of the controls wanted says.
    void applyLooks(const std::function<bool(const QWidget*)>& wanted);
    // The looks of the controls that hold lists, now; a page's others, when it is finished.
    void startLooks();
    // A page's looks and fitted captions, once.
    void finishPage(QWidget* page);
    // The first unfinished page, then the next in a later idle turn.
    void finishNextPage();
    void fitMakersPanel();
    void buildComponents();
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
    void pathChoiceClick(QRadioButton* button, const QString& name);

    QString ImageFullPath;
    QString ImageFileName;
    QList<QWidget*> unfinishedPages_;
    bool pagesPending_ = false;
    QString memo1Text_; // change notifications fire only on a real change of the text
};
