#pragma once
// "Tabela de Produto(s) ": the labelled products with price, discount, stock and
// promotion (the product data module's cdsSearchTablePrice, narrowed by the filter
// boxes through PriceTableFilter), ticked by a double click or Space (with the label
// count asked while "Etiqueta / Conferência" is ticked), and the actions on the
// ticked rows: shelf labels ("&Etiqueta": a label printer in the background, with
// its progress in the status bar and "Cancelar", or the sheet layouts on an ordinary
// printer), the price table ("&Tabela"), the bulk price change (for a supervisor
// holding the product registration's right), the scale file (when the company's
// FILEBALANCE is on) and the export of every listed product. Opened by the main
// menu; frees itself when closed. UI thread only.

#include "core/forms/TFrmPadrao.h"
#include "purchasing/LabelSettingsStore.h"

#include <memory>

class DBGrid;
class DataSource;
class LabelPrintTask;
class LabelPrinter;
class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TFrmSettignsEtq;
class TDmProduct;

class TFrmTablePriceProduct final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmTablePriceProduct(QWidget* parent = nullptr);
    ~TFrmTablePriceProduct() override;

    TDmProduct& products() const { return m_products; }

    QLineEdit* edtCodProduct;
    QLineEdit* edtDescription;
    QLineEdit* edtBarcode;
    QLineEdit* edtIdCompany;
    BitButton* btnCompany;
    QLineEdit* edtCompanyName;
    QLineEdit* edtCompanyCity;
    QLineEdit* edtCompanyState;
    QComboBox* cbOrder;
    QLineEdit* edtNote;
    QLineEdit* edtOrderBuy;
    QLineEdit* edtCodFiscal;
    QLineEdit* edtCodRef;
    BitButton* btnCodRef;
    QComboBox* cbEmbalagem;
    QLineEdit* edtMark;
    QComboBox* cbChecked;
    QCheckBox* ckMarkAll;
    QCheckBox* ckStock;
    QCheckBox* ckPesado;
    QCheckBox* ckTicket;
    BitButton* btnPesquisar;
    BitButton* btnEtiqueta;
    BitButton* btnTabela;
    QFrame* pnUpdatePrice;
    BitButton* btnUpdatePrice;
    QFrame* pnBalance;
    BitButton* btnBalance;
    BitButton* btnCancelPrint;
    DataSource* dsTablePrice;
    DBGrid* dbgProducts;
    QAction* actLocateBarcode;
    QAction* actExport;

    // The label printing under way; null when none is.
    LabelPrintTask* printTask() const { return m_task.get(); }
    TFrmSettignsEtq* settingsDialog() const { return m_settings.get(); }
    // Where the export's CSV folder goes (the program folder unless a test says otherwise).
    void setExportDir(const QString& dir) { m_exportDir = dir; }

public slots:
    void FormShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void edtIdCompanyReturn();
    void btnCompanyClick();
    void btnCodRefClick();
    void btnPesquisarClick();
    void ToggleCurrentRow();
    void ckMarkAllClick();
    void dbgProductsTitleClick(int column);
    void btnEtiquetaClick();
    void btnTabelaClick();
    void btnUpdatePriceClick();
    void btnBalanceClick();
    void btnCancelPrintClick();
    void actLocateBarcodeClick();
    void actExportClick();

private:
    bool listHasRows() const;
    void showTotals();
    void printOnLabelPrinter(const StoredLabelSettings& stored);
    void printFinished(bool searchAgain);

    TDmProduct& m_products;
    int m_company = 0;
    QString m_tradeName;
    QString m_phone;
    QString m_mobile;
    QString m_exportDir;
    std::unique_ptr<TFrmSettignsEtq> m_settings;
    std::unique_ptr<LabelPrinter> m_printer;
    std::unique_ptr<LabelPrintTask> m_task;
};
