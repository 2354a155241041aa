#pragma once
// "DANFE": the small modal dialog that views the printed form of one authorised NF-e
// or mails its XML and PDF files, for a sales invoice (TypeDocument "S", the
// invoice window's data module) or a purchase-side invoice the shop issued ("E",
// the purchase invoice's), or views the DAMDFE of an authorised transport manifest
// or mails its XML and PDF ("M", the manifest as its window read it; the window
// titles the dialog "DAMFE"). Any other kind does nothing. The caller creates it
// with `new`, sets TypeDocument and shows it modally: it deletes itself when it
// closes, so the caller never deletes it. UI thread; every handler runs behind the error guard.
#include <QDialog>
#include <QString>

#include <memory>

class BitButton;
class QGroupBox;
class QRadioButton;
class TDmDriveBuy;
class TDmDriveSale;
struct PrintSaleDocument;

class TFrmPrintSale final : public QDialog
{
    Q_OBJECT

public:
    TFrmPrintSale(QWidget* owner, TDmDriveSale& sale);
    TFrmPrintSale(QWidget* owner, TDmDriveBuy& buy);
    TFrmPrintSale(QWidget* owner, const PrintSaleDocument& manifest);
    ~TFrmPrintSale() override;

    QString TypeDocument;

    QGroupBox* rgType;
    QRadioButton* rbVisualizar;
    QRadioButton* rbEmail;
    BitButton* btnPrint;
    BitButton* btnSair;

    // The live dialog, if any (cleared when it is destroyed).
    static TFrmPrintSale* Instance();

public slots:
    void btnPrintClick();
    void btnSairClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFrmPrintSale(QWidget* owner, TDmDriveSale* sale, TDmDriveBuy* buy);
    void view(const PrintSaleDocument& document);
    void mail(const PrintSaleDocument& document);

    TDmDriveSale* m_sale = nullptr;
    TDmDriveBuy* m_buy = nullptr;
    std::unique_ptr<PrintSaleDocument> m_manifest;
};
