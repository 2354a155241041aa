#pragma once
// "Mapa Resumo ECF": the Z reductions of a period (ZReductionMap), optionally of one
// company and one terminal, with the gross and net totals in the status bar. A double
// click opens the adjustment of the row's reduction (an empty map opens it with none
// loaded); when the adjustment closes with OK the map searches again. UI thread.

#include "core/forms/TFrmPadrao.h"

#include <functional>
#include <memory>

class DBDateEdit;
class DBGrid;
class DataSource;
class QLineEdit;
class TFrmAdjustZ;
class ZReductionMap;

class TFrmMapResume final : public TFrmPadrao
{
    Q_OBJECT

public:
    explicit TFrmMapResume(QWidget* parent = nullptr);
    ~TFrmMapResume() override;

    DBDateEdit* dtInicial;
    DBDateEdit* dtFinal;
    QLineEdit* edtEmpId;
    BitButton* btnIdCompany;
    QLineEdit* edtDescEmp;
    QLineEdit* edtTerminal;
    BitButton* btnPesquisar;
    DBGrid* grdMap;

    // Shows the adjustment modally; true when it closed with OK. Tests put their
    // own steps in its place.
    std::function<bool(TFrmAdjustZ&)> showAdjustment;

public slots:
    void btnPesquisarClick();
    void btnIdCompanyClick();
    void edtEmpIdReturn();
    void grdMapDblClick();

private:
    std::unique_ptr<ZReductionMap> m_map;
    DataSource* m_source;
};
