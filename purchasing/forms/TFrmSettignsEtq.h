#pragma once
// "Configurações de Etiqueta(s)": the totals of the labels about to print and the
// company's label-printer settings. " Etiquetas " shows the company and the two
// totals, "&Imprimir" closes with OK; " Configurações " holds the model, DPI, port,
// layout, price, reduced description and font, "&Gravar" writes them (edited or
// inserted; a clean write closes with Cancel, an error is shown) and "&Sair" closes
// with Cancel; "Porta" lists the USB printers found. Enter moves on, Esc cancels.
// Made once by the price table screen and kept while it lives; the product data
// module must outlive it. UI thread.

#include "purchasing/LabelSettingsStore.h"

#include <QDialog>

class BitButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class TDmProduct;

class TFrmSettignsEtq final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmSettignsEtq(TDmProduct& products, QWidget* parent = nullptr);

    QTabWidget* pages;
    QLabel* lblCompany;
    QLabel* lblTotProducts;
    QLabel* lblTotLabels;
    BitButton* btnImprimir;
    QComboBox* cbModelo;
    QComboBox* cbDpi;
    QComboBox* cbPorta;
    QComboBox* cbColunas;
    QCheckBox* ckPreco;
    QCheckBox* ckDescRed;
    QComboBox* cbFonte;
    BitButton* btnGravar;
    BitButton* btnSair;
    BitButton* btnLocalizaUsb;
    QPlainTextEdit* memoUsb;

    // Opens on the first page with the company, the totals and the stored settings.
    void Start(int companyId, const QString& companyName, int products, int labels);
    StoredLabelSettings Values() const;
    // The folder the USB printers are looked for in (tests point it elsewhere).
    void setUsbDeviceDir(const QString& dir) { m_usbDir = dir; }

public slots:
    void btnGravarClick();
    void btnLocalizaUsbClick();

private:

    TDmProduct& m_products;
    int m_company = 0;
    QString m_usbDir = QStringLiteral("/dev/usb");
};
