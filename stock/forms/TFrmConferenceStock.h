#pragma once
// "Conferência Estoque": the stock count (TDmConference does the work). Opening a
// count lists every product with stock; clerks scan products (+1 at once, or the
// quantity typed with "Digita Qtde"), an unknown one is added; closing ends the
// scanning. On the page "Histórico" the counted products of a period are listed and
// the marked ones update the inventory under the supervisor's password; "Retirar
// Inventário" voids the stock of the open count's marked items, under the same
// password. UI thread.

#include "core/forms/TFrmPadrao.h"
#include "stock/TDmConference.h"

#include <memory>

class DBDateEdit;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

class TFrmConferenceStock final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmConferenceStock(QWidget* parent = nullptr);
    ~TFrmConferenceStock() override;

    QLineEdit* edtEmpId;
    BitButton* btnIdCompany;
    QLineEdit* edtDescEmp;
    QLineEdit* edtCodigo;
    BitButton* btnSearchProduct;
    QLineEdit* edtDescProduct;
    QLineEdit* rcQtde;
    QCheckBox* cbEan;
    QCheckBox* cbDigitaQtde;
    BitButton* btnGravar;
    QFrame* pnStatus;
    QLabel* lblConferencia;
    QLabel* lblData;
    BitButton* btnConferencia;
    BitButton* btnVisualizar;
    BitButton* btnAtualizar;
    BitButton* btnRetirar;
    QTabWidget* pgcConference;
    QTableWidget* dbgConference;
    DBDateEdit* dtInicio;
    DBDateEdit* dtFim;
    QLineEdit* edtCodProdHist;
    BitButton* btnSearchProdHist;
    QLineEdit* edtDescProdHist;
    BitButton* btnPesquisar;
    QCheckBox* cbMarcaTodos;
    QTableWidget* dbgHistorico;
    QLabel* lblItens;
    QLabel* lblTotal;

    TDmConference& Conference() const { return *m_dm; }

public slots:
    void btnConferenciaClick();
    void edtCodigoReturn();
    void btnGravarClick();
    void btnPesquisarClick();
    void edtCodProdHistReturn();
    void btnAtualizarClick();
    void btnRetirarClick();
    void btnVisualizarClick();
    void edtEmpIdReturn();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FormShow() override;

private:
    int companyId() const;
    void showConference();
    void showItems();
    void clearProduct();
    void searchProduct(QLineEdit* code, QCheckBox* ean);
    void toggle(QTableWidget* grid, int row);

    std::unique_ptr<TDmConference> m_dm;
    QList<CountItem> m_items;
    QList<CountHistoryRow> m_history;
    int m_currentItem = 0;
    bool m_shown = false;
};
