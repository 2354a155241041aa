#pragma once
// The fiscal figures ("Figura Fiscal"): the description and the grid of the figure's
// rules, with Incluir, Alterar and Excluir (through TFrmItemFiguraFiscalProduct)
// enabled while the figure is new or edited; a title click sorts the rules. Deleting
// removes the figure with its rules. Opened by the menu item FrmFiguraFiscalProduct.

#include "registrations/forms/TFrmRegistration.h"

class DBGrid;
class TDmFiguraFiscal;

class TFrmFiguraFiscalProduct final : public TFrmRegistration
{
    Q_OBJECT

public:
    explicit TFrmFiguraFiscalProduct(QWidget* parent = nullptr);

    TDmFiguraFiscal* DmFiguraFiscal() const;

    DBEdit* dbeDescFigura;
    DBGrid* DBGrid1;
    QFrame* pnButton;
    QPushButton* btnInserirItem;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;

public slots:
    void edtCodigoKeyDown() override;
    void btnSearchClick() override;
    void btnInsertClick() override;
    void btnEditClick() override;
    void btnInserirItemClick();
    void BitBtn3Click();
    void BitBtn4Click();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

protected:
    void RecordShown() override;

private:
    void runRuleDialog();
};
