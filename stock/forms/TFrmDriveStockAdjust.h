#pragma once
// "Manutenção de Estoque": one product's active stock movements, newest first, with
// their documents, and its stock per company; the period filter; the debit and
// credit dialogs; "Zerar Estoque" of the product loaded, or of every product of a
// company, under the supervisor's password; and the movement listing. The product is
// typed by key, or by bar code with "EAN" ticked. UI thread.

#include "core/forms/TFrmPadrao.h"

#include <functional>

class DBDateEdit;
class DbConnection;
class QCheckBox;
class QDialog;
class QLineEdit;
class QTableWidget;

class TFrmDriveStockAdjust final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmDriveStockAdjust(QWidget* parent = nullptr);

    QLineEdit* edtCodigo;
    QCheckBox* cbCodigoBarra;
    BitButton* btnSearchProduct;
    QLineEdit* edtDescProduct;
    QTableWidget* dbgMovimentacao;
    QTableWidget* dbgResumo;
    DBDateEdit* dtStartMov;
    DBDateEdit* dtEndMov;
    BitButton* btnPesqMov;
    BitButton* btnZerar;
    BitButton* btnAjusteSaida;
    BitButton* btnAjusteEntrada;
    BitButton* btnImprimir;

    // The product loaded; 0 when none.
    int productId() const { return m_productId; }

public slots:
    void edtCodigoReturn();
    void btnSearchProductClick();
    void btnPesqMovClick();
    void btnZerarClick();
    void btnAjusteSaidaClick();
    void btnAjusteEntradaClick();
    void btnImprimirClick();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

private:
    DbConnection& db() const;
    void load(const QDate& from = {}, const QDate& to = {});
    void clearProduct();
    void showSummary();
    void adjust(QDialog& dialog);

    int m_productId = 0;
};
