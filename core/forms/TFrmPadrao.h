#pragma once
// Base of the back office's MDI child windows: a title bar (pnConsulta with lblForm,
// which always shows the window's caption), the data area pnDados, the button bar
// pnBotoes with btnSair in Panel1, and a two-panel status bar. Key preview: Enter
// moves to the next control, Esc closes the window. Frees itself when closed.
//
// The handlers derived forms redefine are virtual slots; a redefinition calls the
// base handler first, then does its own work. Buttons, keys, the close query and the
// show run behind the form guard (FormGuard.h): an exception a handler lets out is
// logged and shown, and the window stays; derived forms connect their own controls
// with ConnectGuarded. Whatever a form does at creation goes
// in its constructor, which runs after its base's.

#include "platform/ui/BitButton.h"
#include "platform/ui/PanelStatusBar.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

class QKeyEvent;
class QHBoxLayout;
class KeyPreview;

class TFrmPadrao : public QWidget
{
    Q_OBJECT

public:
    // The window's border icons, as the menu reads them when it opens the form.
    enum BorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4 };

    explicit TFrmPadrao(QWidget* parent = nullptr);

    QFrame* pnConsulta;
    QLabel* lblForm;
    QFrame* pnDados;
    QFrame* pnBotoes;
    QFrame* Panel1;
    BitButton* btnSair;
    PanelStatusBar* StatusBar1;

    int borderIcons() const { return m_borderIcons; }
    void setBorderIcons(int icons) { m_borderIcons = icons; }

    // Closes the window the form sits in: its MDI sub-window when it has one, else
    // itself. The close can be refused by FormCloseQuery.
    void closeForm();

    // Focus helpers: focus a control only when it can take the focus (enabled and
    // visible), and the Enter move.
    static bool FocusControl(QWidget* control);
    void FocusNext();

public slots:
    virtual void FormCreate();
    virtual void btnSairClick();
    // Enter and Esc; setting key to 0 swallows it.
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    virtual void FormCloseQuery(bool& canClose);
    virtual void FormShow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Adds a button to Panel1 before btnSair.
    BitButton* addButton(const QString& name, const QString& text);

private:
    QHBoxLayout* m_buttonsLayout = nullptr;
    int m_borderIcons = biSystemMenu | biMinimize | biMaximize;
};
