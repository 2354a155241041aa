#pragma once
// "Produto Rápido": the section, group, sub-group, fiscal figure and prices that the
// products marked in the XML import's not-found list share. Code fields take digits
// only; F9 or the button beside one searches it; Enter in a filled one shows its
// description or warns and keeps the focus there. "&Gravar" runs the five checks of
// QuickProductRegistration in order (the refused field takes the focus) and closes
// with OK; "&Sair" and Esc close with Cancel. The caller reads Values(). Lives on
// the caller's stack; the registration service must outlive it. UI thread.

#include "purchasing/QuickProductRegistration.h"

#include <QDialog>

class BitButton;
class QKeyEvent;
class QLineEdit;

class TFrmProductSpeed final : public QDialog
{
    Q_OBJECT

public:
    TFrmProductSpeed(QuickProductRegistration& quick, QWidget* parent = nullptr);

    QLineEdit* edtSessionId;
    BitButton* btnSession;
    QLineEdit* edtSessionDesc;
    QLineEdit* edtGroupId;
    BitButton* btnGroup;
    QLineEdit* edtGroupDesc;
    QLineEdit* edtSupGroupId;
    BitButton* btnSubGroup;
    QLineEdit* edtSubDescription;
    QLineEdit* edtFigId;
    BitButton* btnFigure;
    QLineEdit* edtFiguraDesc;
    QLineEdit* rxEdtPriceSale;
    QLineEdit* rxEdtMarkup;
    QLineEdit* rxEdtMgrLucro;
    BitButton* btnPost;
    BitButton* btnSair;

    // The dialog filled with `values`, each code looked up as Enter does.
    void Start(const QuickProduct& values);
    QuickProduct Values() const;

public slots:
    void btnPostClick();

private:
    struct CodeControls {
        QuickProductRegistration::Code code;
        QLineEdit* edit;
        QLineEdit* description;
    };
    bool keyPressed(QKeyEvent* key);
    // Enter in a code field; false when it was refused (the focus back on it).
    bool codeEntered(const CodeControls& c);
    void search(const CodeControls& c);
    QWidget* controlOf(const QString& field) const;

    QuickProductRegistration& m_quick;
    QList<CodeControls> m_codes;
};
