#pragma once
// The two manual-adjustment dialogs of the movement browser: "Ajuste de Estoque -
// Saída" (TFrmAdjustStockDebit) and "Ajuste de Estoque - Entrada"
// (TFrmAdjustStockCredit). Both show the product the browser loaded, take the
// company (digits only, its name shown on Enter), the date, the adjustment kind and
// the quantity, and "&Gravar" posts them through PostStockAdjustment: a refusal
// warns and focuses its field, a failed save shows the database's error and the
// dialog stays open with its data; a save closes it with Accepted. Modal; UI thread.

#include <QDialog>

#include "purchasing/StockLedger.h"

class BitButton;
class DBDateEdit;
class DbConnection;
class QComboBox;
class QLineEdit;

class TFrmAdjustStock : public QDialog
{
    Q_OBJECT

public:
    QLineEdit* dbeIdCompany;
    BitButton* btnIdCompany;
    QLineEdit* edtDescCompany;
    DBDateEdit* dtAjuste;
    QComboBox* dbcTipoAjuste;
    QLineEdit* edtCodProduct;
    QLineEdit* edtDescProduct;
    QLineEdit* dbeQtde;
    BitButton* btnGravar;
    BitButton* btnCancelar;
    BitButton* btnSair;

    // The document key of the last save; 0 before one.
    int savedDocument() const { return m_saved; }

public slots:
    void btnGravarClick();
    void btnIdCompanyClick();
    void dbeIdCompanyReturn();

protected:
    TFrmAdjustStock(DbConnection& connection, StockDirection direction, int productId, const QString& description,
                    QWidget* parent);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* controlOf(const QString& field) const;

    DbConnection& m_db;
    StockDirection m_direction;
    int m_productId;
    int m_saved = 0;
};

class TFrmAdjustStockDebit final : public TFrmAdjustStock
{
    Q_OBJECT

public:
    TFrmAdjustStockDebit(DbConnection& connection, int productId, const QString& description, QWidget* parent = nullptr);
};

class TFrmAdjustStockCredit final : public TFrmAdjustStock
{
    Q_OBJECT

public:
    TFrmAdjustStockCredit(DbConnection& connection, int productId, const QString& description, QWidget* parent = nullptr);
};
