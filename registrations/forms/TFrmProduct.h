#pragma once
// The product registration ("Produto"): the product's record with its classification,
// fiscal figure, NCM, packaging, prices and offer; the tabs "Preço" (the price rows
// per company and supplier with Inserir, Alterar and Excluir through TFrmPriceProduct),
// " Controlado " (controlled medicines) and "ANP" (fuels); the buttons to the stock
// movements, the supplier references and the taxes. Everything runs on a
// ProductService over the program's product data module, the same the purchasing
// imports use: they may create this form (shown or not), press Novo, write fields of
// DmProduct() and press Gravar.
//
// Gravar asks "Deseja gerar Código de Barra ?" for a labelled product without one;
// the saved product is shown again with its key in the code box. Excluir asks the
// supervisor first. Opened by the menu item frmProduct; frees itself when closed.
// UI thread only.

#include "registrations/forms/TFrmRegistration.h"

class DBComboBox;
class DBGrid;
class DBMemo;
class DBRadioGroup;
class ProductService;
class QTabWidget;

class TFrmProduct final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmProduct(QWidget* parent = nullptr);
    ~TFrmProduct() override;

    ProductService& products() const { return *m_products; }

    DBEdit* dbeBarCode;
    DBEdit* dbeNumNcm;
    DBEdit* dbeDescription;
    DBEdit* dbeDescRed;
    DBEdit* dbeIdFiscal;
    DBEdit* dbeSessionId;
    DBEdit* dbeGroupId;
    DBEdit* dbeSubGroupId;
    DBEdit* dbeFigureId;
    DBEdit* dbeGeneroId;
    DBComboBox* dbcEmbBuy;
    DBComboBox* dbcEmbSale;
    DBComboBox* dbcOrigem;
    DBRadioGroup* dbrDiscount;
    QTabWidget* pgProduct;
    QWidget* tsPrice;
    QWidget* tsControlado;
    QWidget* tsAnp;
    QWidget* tsNote;
    QFrame* pnPrice;
    DBGrid* dbProduct;
    QPushButton* btnEditar;
    QPushButton* btnInserirItem;
    QPushButton* btnExcluir;
    QFrame* pnControlado;
    DBComboBox* dbcClassTherapeutic;
    DBComboBox* dbUF;
    DBMemo* dbObs;
    QLabel* lblStock;
    BitButton* BitBtn3;
    BitButton* BitBtn1;
    BitButton* btnImposto;

public slots:
    void edtCodigoKeyDown() override;
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnPostClick() override;
    void btnDeleteClick() override;
    void btnInserirItemClick();
    void btnEditarClick();
    void btnExcluirClick();
    void BitBtn3Click();
    void BitBtn1Click();
    void btnImpostoClick();
    void dbeNumNcmExit();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormShow() override;

protected:
    void RecordShown() override;

private:
    TFrmProduct(ProductService* products, QWidget* parent);
    void followEditing();
    void lockFiscalCode(bool locked);
    void runPriceDialog();
    bool checkNcm();

    ProductService* m_products;
    bool m_posting = false;
};
