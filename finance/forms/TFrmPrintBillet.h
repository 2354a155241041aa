#pragma once
// "Boleto ": how the boletos of a run go out, shown on screen ("Visualizar") or sent
// to each customer as a PDF ("Enviar por e-mail"). "&Executar" closes with OK,
// "&Sair" closes the staged boletos and cancels; Enter moves to the next control.
// Modal, owned by its caller; UI thread.

#include <QDialog>

class BitButton;
class ClientDataSet;
class DBRadioGroup;

class TFrmPrintBillet final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPrintBillet(ClientDataSet* billets, QWidget* parent = nullptr);

    DBRadioGroup* rgType;
    BitButton* btnPrint;
    BitButton* btnSair;

    bool sendsEmail() const;

public slots:
    void btnSairClick();

private:
    ClientDataSet* m_billets;
};
