#pragma once
// The print options of an order or a quote ("Ordem de Visualização"): the item order,
// whether a quote's values are hidden on screen, and which document prints (the
// order itself or its first receivable's duplicate). It only collects the choices;
// the caller shows it modally, reads them and prints. "&Imprimir" closes it with OK,
// "&Sair" and Esc with Cancel. Lives on the caller's stack. UI thread.

#include "sales/printing/OrderPrintSet.h"

#include <QDialog>

class BitButton;
class QComboBox;
class QGroupBox;
class QRadioButton;

class TFrmOrderPreview final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmOrderPreview(QWidget* parent = nullptr);

    QComboBox* cbOrdem;
    QGroupBox* rbOcultar;
    QRadioButton* rbOcultarSim;
    QRadioButton* rbOcultarNao;
    QComboBox* cbTypeDoc;
    BitButton* btnPrint;
    BitButton* btnSair;

    // The item order chosen (after OK).
    PrintItemOrder itemOrder() const;
    // rbOcultar's index: 0 hides the values, 1 shows them.
    int hideValuesIndex() const;
    // cbTypeDoc's index: 0 the order, 1 its duplicate.
    int documentIndex() const;
};
