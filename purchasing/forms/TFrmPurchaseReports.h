#pragma once
// The two purchase report screens, which no menu item reaches (they are registered
// by name like every screen the menu opens):
// - "Listagem de Compras" (TFrmRelCompraAnalitico): the purchase invoices' items of
//   a period by supplier, of the suppliers listed (F9 or the button searches, Enter
//   adds the typed code, a double click or Delete removes one; none listed: every
//   supplier), the cancelled invoices with "Inativo";
// - "Tabela de Preço e Estoque" (TFrmRelTablePriceStock): the price tables whose
//   validity lies within a period, with the table price and the stock.
// "&Visualizar" shows the report in the preview; "&Sair" closes. Both share the
// report data module (AcquireDmReports). Enter moves on. Free themselves when
// closed; UI thread only.

#include "core/forms/TFrmPadrao.h"

#include <memory>

class DBDateEdit;
class QCheckBox;
class QLineEdit;
class QListWidget;
class TDmReports;

class TFrmRelCompraAnalitico final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmRelCompraAnalitico(QWidget* parent = nullptr);
    ~TFrmRelCompraAnalitico() override;

    TDmReports& module() const { return *m_dm; }

    DBDateEdit* dtStart;
    DBDateEdit* dtEnd;
    QLineEdit* edtSupId;
    BitButton* btnOwners;
    QListWidget* lSupDesc;
    QCheckBox* cbStatus;
    BitButton* SpeedButton1;
    BitButton* SpeedButton2;

public slots:
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void btnOwnersClick();
    // Kind 1 (the supplier): its code and name added to the list; false when the
    // code names no supplier.
    bool ValidaDescription(int kind);
    void removeSupplier();
    void SpeedButton1Click();

private:
    std::shared_ptr<TDmReports> m_dm;
};

class TFrmRelTablePriceStock final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmRelTablePriceStock(QWidget* parent = nullptr);
    ~TFrmRelTablePriceStock() override;

    TDmReports& module() const { return *m_dm; }

    DBDateEdit* dtStart;
    DBDateEdit* dtEnd;
    QCheckBox* cbStatus;
    BitButton* SpeedButton1;
    BitButton* SpeedButton2;

public slots:
    void FormShow() override;
    void SpeedButton1Click();

private:
    std::shared_ptr<TDmReports> m_dm;
};
