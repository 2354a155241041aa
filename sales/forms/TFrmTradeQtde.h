#pragma once
// "Altera Qtde e Valor Unitário": the quantity and value of one returned product of
// the exchange list. "&Gravar" closes with OK, "&Sair" and Esc with Cancel; Enter
// moves to the next field. Shown modally by the exchange window, which applies what
// it returns. UI thread only.

#include "platform/base/Money.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmTradeQtde final : public QDialog
{
    Q_OBJECT

public:
    TFrmTradeQtde(const QString& description, const QString& quantity, const QString& value, QWidget* parent = nullptr);

    QLabel* lblDescription;
    QLineEdit* edtQtde;
    QLineEdit* edtValor;
    QPushButton* btnGravar;
    QPushButton* btnSair;

    // What was typed; nullopt when it is no amount above zero.
    std::optional<Money> quantity() const;
    std::optional<Money> value() const;
};
