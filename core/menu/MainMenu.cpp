/*
 * Keeps the main menu as one constant table and answers questions about it. The rows are turned
 * into a list of items on the first request, and the look-ups for top menus, children and submenus
 * scan that list, so their results follow the table's order. Nesting exists just as a parent's
 * name repeated in the child's row. Which items start a program is held apart, in a short list of
 * names that has to be kept in step with the table.
 */
#include "core/menu/MainMenu.h"

namespace {

// A row with a parent of null is a top menu; `submenu` marks the six items that open
// a submenu; Tag 1 marks an item the program wires.
struct MenuRow {
    // Null becomes an empty string in the finished item, which is what isTopMenu() tests.
    const char* parent;
    const char* name;
    const char* caption;
    // The defaults let a plain row end after its caption. Values are given by position, so a row
    // that changes a later one must spell out those before it, as ContasReceber1 does with 0,
    // false, false.
    int tag = 1;
    bool submenu = false;
    bool visible = true;
};

// The order here is the order on screen. A parent has to match the name of its row letter by
// letter, case included; with a misspelt one the item turns up in no menu's children, and nothing
// reports it.
const MenuRow kMenu[] = {
    {nullptr, "Cadastro", "Cadastros"},
    {"Cadastro", "FrmAgencyBank", "Bancos"},
    {"Cadastro", "frmBank", "Conta Bancária"},
    {"Cadastro", "frmCity", "Cidade"},
    {"Cadastro", "N1", "-", 0},
    {"Cadastro", "frmPayment", "Formas de Pagamento"},
    {"Cadastro", "GrupodeReceitas", "Centro de Custo", 1, true},
    {"GrupodeReceitas", "FrmGroupCostCenter", "Conta"},
    {"GrupodeReceitas", "FrmSubGroupCostCenter", "Sub Conta"},
    {"GrupodeReceitas", "FrmOperationCostCenter", "Operação"},
    {"Cadastro", "N2", "-", 0},
    {"Cadastro", "frmPeople", "Cliente"},
    {"Cadastro", "frmSupplier", "Fornecedor"},
    {"Cadastro", "FrmSalesMan", "Vendedor"},
    {"Cadastro", "N3", "-", 0},
    {"Cadastro", "FrmConductor", "Condutor"},
    {"Cadastro", "FrmTransport", "Transporte"},
    {"Cadastro", "FrmVehicle", "Veículo"},
    {"Cadastro", "N4", "-", 0},
    {"Cadastro", "Departamentos", "Departamento", 1, true},
    {"Departamentos", "FrmSessionProduct", "Seção"},
    {"Departamentos", "FrmGroupProduct", "Grupo"},
    {"Departamentos", "FrmSubGroup", "Sub Grupo"},
    {"Cadastro", "FrmGenero", "Genero"},
    {"Cadastro", "frmProduct", "Produto"},
    {"Cadastro", "N6", "-", 0},
    {"Cadastro", "FrmNcm", "NCM"},
    {"Cadastro", "FrmFiguraFiscalProduct", "Figura Fiscal"},
    {"Cadastro", "frmCfop", "CFOP "},
    {"Cadastro", "FrmTemplateNF", "Modelo de Documento Fiscal"},
    {"Cadastro", "FrmTypeOperation", "Tipo de Operação"},

    {nullptr, "Entrada1", "Entrada"},
    {"Entrada1", "FrmDriveBuy", "Faturamento Entrada     -> NF-e"},
    {"Entrada1", "FrmNfeEmitidaEntrada", "Movimentação Entrada -> NF-e"},
    {"Entrada1", "FrmManifest", "Manifesto de Entrada    -> NF-e"},
    {"Entrada1", "FrmReleasePayble", "Despesa"},
    {"Entrada1", "FrmOrderBuy", "Pedido de Compra"},

    {nullptr, "Estoque1", "Estoque"},
    {"Estoque1", "FrmTablePriceProduct", "Tabela de Produto(s)"},
    {"Estoque1", "FrmDriveStockAdjust", "Ajuste           -> Estoque"},
    {"Estoque1", "FrmConferenceStock", "Conferência -> Estoque"},

    {nullptr, "Sada1", "Saída"},
    {"Sada1", "FrmOrderSale", "Pedido de Venda / Orçamento"},
    {"Sada1", "FrmPreSale", "Pré Venda "},
    {"Sada1", "frmDriveSale", "Faturamento Saída       -> NF-e"},
    {"Sada1", "FrmNfeEmitidaSaida", "Movimentação Saída   -> NF-e / NFC-e"},
    {"Sada1", "FrmDriveManifestEletronic", "Manifesto Eletrônico    -> MF-e"},
    {"Sada1", "FrenteCaixa", "Frente de Caixa             -> NFC-e / SAT"},
    {"Sada1", "FrmSaleEcf", "Vendas ECF"},

    {nullptr, "Relatrios1", "Financeiro"},
    {"Relatrios1", "frmAccountReceivable", "Contas a Receber"},
    {"Relatrios1", "FrmAccountPayble", "Contas a Pagar"},
    {"Relatrios1", "FrmLanceBox", "Lançamento de Caixa"},
    {"Relatrios1", "frmClosingCash", "Fechamento Caixa"},

    {nullptr, "EscritaFiscal1", "Fiscal"},
    {"EscritaFiscal1", "FrmSintegraxSped", "Sintegra x Sped"},
    {"EscritaFiscal1", "FrmMapResume", "Mapa Resumo"},

    {nullptr, "Relatorios1", "Relatório"},
    {"Relatorios1", "FrmReport", "Cadastro"},
    {"Relatorios1", "GeradordeRelatrio", "Menu de Relatório"},
    {"Relatorios1", "RptEntrada", "Entrada", 1, true},
    {"RptEntrada", "FrmReportItenNfeBuy", "Notas Recebidas"},
    {"Relatorios1", "RptEstoque", "Estoque", 1, true},
    {"RptEstoque", "FrmReportInventario", "Inventário"},
    {"RptEstoque", "FrmReportAdjust", "Ajuste de Produtos"},
    {"Relatorios1", "RptVendas", "Saídas", 1, true},
    {"RptVendas", "FrmReportSales", "Por:  Cliente / Vendedor / Tipo de Operação"},
    {"RptVendas", "FrmReportCfop", "Por: CFOP"},
    {"RptVendas", "FrmReportSaleProduct", "Por: Produto com Custos/Lucros"},
    {"RptVendas", "FrmReportSaleProductStock", "Por: Movimentaçao por Período"},
    {"RptVendas", "FrmReportSaleSupplier", "Por: Fornecedor"},
    {"RptVendas", "FrmReportSaleNfe", "Por: Cliente / Nota"},
    {"Relatorios1", "RptFinanceiro", "Financeiro", 1, true},
    {"RptFinanceiro", "FrmReportAccountPayable", "Contas à Pagar"},
    {"RptFinanceiro", "ContasReceber1", "Contas à Receber", 0, false, false},
    {"RptFinanceiro", "FrmReportClosingCash", "Fechamento de Caixa(s)"},

    {nullptr, "Configuraes1", "Configurações"},
    {"Configuraes1", "FrmCertifyEletronic", "Certificado Digital"},
    {"Configuraes1", "frmCompany", "Empresa"},
    {"Configuraes1", "frmUsers", "Usuário"},
    {"Configuraes1", "frmPermitionUsers", "Perfil de Usuários"},
    {"Configuraes1", "frmBackup", "Backup"},

    {nullptr, "Utilitrios1", "Utilitários"},
    {"Utilitrios1", "FrmImportXls", "Importador Xls / Banco"},
    {"Utilitrios1", "frmExecuteScript", "Manutenção de Tabelas"},
    {"Utilitrios1", "AtualizaVersao", "Atualiza Zafiranta"},
};

// These names repeat rows of the table above, and nothing ties the two together: a row renamed
// there must be renamed here, or it stops counting as a program item.
const char* const kProgramItems[] = {"FrenteCaixa", "GeradordeRelatrio", "AtualizaVersao"};

} // namespace

const QList<MainMenuItem>& MainMenuItems()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const QList<MainMenuItem> items = [] {
        QList<MainMenuItem> out;
        // Names are plain ASCII, but captions carry accents in UTF-8: read as Latin-1, the á of
        // "Conta Bancária" would become two characters.
        for (const MenuRow& row : kMenu)
            out.append({row.parent ? QString::fromLatin1(row.parent) : QString(), QString::fromLatin1(row.name),
                        QString::fromUtf8(row.caption), row.tag, row.submenu, row.visible});
        return out;
    }();
    return items;
}

QList<MainMenuItem> MainMenuTopMenus()
{
    QList<MainMenuItem> out;
    for (const MainMenuItem& item : MainMenuItems())
        if (item.isTopMenu())
            out.append(item);
    return out;
}

// Goes one level down. For Relatorios1 it gives six items, four of them submenus whose own items
// take another call with the submenu's name. Separators and the invisible row are included, so the
// caller has to look at those marks itself.
QList<MainMenuItem> MainMenuChildren(const QString& parent)
{
    QList<MainMenuItem> out;
    // Top menus have an empty parent, so without the first test an empty name would return all of
    // them as children; as it is, it returns nothing.
    for (const MainMenuItem& item : MainMenuItems())
        if (!item.isTopMenu() && item.parent == parent)
            out.append(item);
    return out;
}

// Goes by the row's submenu mark and not by whether it has children, so a top menu such as
// Cadastro gives false. The name must match in case too.
bool IsMainMenuSubmenuParent(const QString& name)
{
    for (const MainMenuItem& item : MainMenuItems())
        if (item.submenu && item.name == name)
            return true;
    return false;
}

// Ignores case, unlike the submenu look-up above: "frentecaixa" is found as well.
bool IsMainMenuProgramItem(const QString& name)
{
    for (const char* p : kProgramItems)
        if (name.compare(QLatin1String(p), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
