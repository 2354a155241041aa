#pragma once
// The buyer's document at the counter ("CPF Cliente"): a CPF or a CNPJ with its mask
// and its check digits, and the buyer's name (30 letters, upper case). Enter in the
// document checks it by its length and goes on to the name; Enter in the name or
// "OK" checks it by the kind chosen and closes with OK; "Cancelar" empties both and
// gives up, as Esc does. Shown modally by the sale screen. UI thread; handlers
// behind the form guard.

#include <QDialog>

class DBRadioGroup;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmDocPeople final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmDocPeople(QWidget* parent = nullptr);

    DBRadioGroup* rgDocument;
    QLabel* lblDocument;
    QLineEdit* edtDocument;
    QLineEdit* edtName;
    QPushButton* btnOk;
    QPushButton* btnCancelar;

    // The document's digits and the name, as typed.
    QString Document() const;
    QString Name() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKind(int kind);
    bool checkByLength();
    bool checkByKind();
    void confirm();
};
