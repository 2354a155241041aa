#pragma once
// "Remessa Banco": writes the remittance file of the boletos of the marked titles
// under the name the user gives (asked for when the field is empty), numbered from
// the bank account and never over an existing file; the text area tells what was
// written. Each of the shop's banks has one layout, so the layout choice is kept
// only as the user's note. Return files are not read yet: "Retorno" is refused.
// Modal, owned by its caller; UI thread.

#include <QDialog>

class BitButton;
class DBRadioGroup;
class DbConnection;
class QLineEdit;
class QPlainTextEdit;
class TDmAccReceivable;

class TFrmRemessa final : public QDialog
{
    Q_OBJECT

public:
    TFrmRemessa(TDmAccReceivable& dm, QWidget* parent = nullptr);

    QLineEdit* edtArqRemessa;
    DBRadioGroup* rgTypeFile;
    DBRadioGroup* rdgLayoutArquivoRemessa;
    QPlainTextEdit* Memo1;
    BitButton* Button1;
    BitButton* btnSair;

public slots:
    void Button1Click();

private:
    TDmAccReceivable& m_dm;
};
