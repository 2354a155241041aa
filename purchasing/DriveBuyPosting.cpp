#include "purchasing/DriveBuyPosting.h"

#include "core/session/Session.h"
#include "platform/base/TivraError.h"
#include "purchasing/DriveBuyHeader.h"
#include "purchasing/PurchaseKeys.h"
#include "purchasing/PurchasePayables.h"
#include "purchasing/StockLedger.h"
#include "purchasing/TDmDriveBuy.h"
#include "core/helpers/Instalments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

struct Record {
    ClientDataSet* cds;
    DataField* operator()(const char* name) const { return cds->FieldByName(QString::fromLatin1(name)); }
};

bool blank(const DataField* f)
{
    return f->isNull() || f->asString().trimmed().isEmpty();
}

bool yes(const DataField* f)
{
    return f->asString().trimmed() == QLatin1String("S");
}

// The invoices reached through the suppliers of the document: the + 0 keep the engine
// off a walk over every invoice (towards the supplier's key, or down the company's
// index, which holds nearly every invoice).
const char* const kDuplicateSql =
    "SELECT COUNT(*) FROM SUPPLIER SUP INNER JOIN DRIVEBUY DVB ON DVB.SUP_ID = SUP.SUP_ID + 0 "
    "WHERE DVB.DVB_STATUS <> 'I' AND SUP.SUP_DOC = :SUP_DOC AND DVB.DVB_NUMBER = :NUMBER "
    "AND DVB.DVB_SERIE = :SERIE AND DVB.COP_ID + 0 = :COP_ID";

} // namespace

DriveBuyPosting::DriveBuyPosting(TDmDriveBuy& module) : m_dm(module) {}

Outcome DriveBuyPosting::check(const DriveBuyPostInput& input, bool& notesCut)
{
    const Record f{m_dm.cdsDriveBuy};
    const auto refuse = [](const char* field, const char* message) {
        return Outcome::Refusal(QString::fromLatin1(field), QString::fromUtf8(message));
    };
    if (m_dm.cdsItemDriveBuy->IsEmpty())
        return refuse("ITEMS", "Nota Fiscal sem Item de Entrada!");
    if (blank(f("COP_ID")))
        return refuse("COP_ID", "O Campo Empresa deve ser preenchido!");
    if (!LookupHeader(m_dm, HeaderKind::Company, false, input.rememberedCompany))
        return refuse("COP_ID", "O campo Empresa é inválido!");
    if (blank(f("TPT_ID")))
        return refuse("TPT_ID", "O Campo Tipo de Operação deve ser preenchido!");
    if (!LookupHeader(m_dm, HeaderKind::TypeOperation, true, 0, &notesCut))
        return refuse("TPT_ID", "O Campo Tipo de Operação é invalido!");
    if (blank(f("OCC_ID")))
        return refuse("OCC_ID", "O Campo Centro de Custo deve ser preenchido!");
    if (!LookupHeader(m_dm, HeaderKind::CostCenter))
        return refuse("OCC_ID", "O campo Centro de Custo é inválido");
    if (blank(f("SUP_ID")))
        return refuse("SUP_ID", "O Campo cliente deve ser preenchido!");
    if (!LookupHeader(m_dm, HeaderKind::Issuer))
        return refuse("SUP_ID", "O campo Cliente é inválido");
    if (blank(f("PAY_ID")))
        return refuse("PAY_ID", "O Campo Forma de Pagto deve ser preenchida!");
    if (!LookupHeader(m_dm, HeaderKind::Payment))
        return refuse("PAY_ID", "O Campo Forma de Pagto é invalido!");
    if (yes(f("TPT_GERFINAN"))) {
        if (f("DVB_ONEVENCTO")->isNull())
            return refuse("DVB_ONEVENCTO", "O Campo Data do 1º Vencto deve ser preenchida!");
        if (!f("DVB_DATE")->isNull() && f("DVB_DATE")->asDate() > f("DVB_ONEVENCTO")->asDate())
            return refuse("DVB_ONEVENCTO", "A Data do 1º Vencto não pode ser menor que a data da Venda");
    }
    if (f("DVB_DATEDELIVERY")->isNull())
        return refuse("DVB_DATEDELIVERY", "O Campo Data da Saída deve ser preenchida!");
    if (yes(f("DVB_PREPAID"))) {
        if (blank(f("TPR_ID")))
            return refuse("TPR_ID", "O Campo Transporte deve ser preenchido!");
        if (!LookupHeader(m_dm, HeaderKind::Transport))
            return refuse("TPR_ID", "O Endereço de Entrega é inválido");
        if (blank(f("VHC_ID")))
            return refuse("VHC_ID", "O Campo Veículo deve ser preenchido!");
        if (!LookupHeader(m_dm, HeaderKind::Vehicle))
            return refuse("VHC_ID", "O Veículo de Transporte é inválido");
    }
    const QString issuer = f("DVB_THIRD")->asString().trimmed();
    if (issuer == QLatin1String("T")) {
        if (f("DVB_MODELNFE")->asString().trimmed() == QLatin1String("55") && blank(f("DVB_KEYACCESS")))
            return refuse("DVB_KEYACCESS", "Para o modelo 55 a chave deve ser preenchido!");
        if (!blank(f("DVB_KEYACCESS")) && blank(f("DVB_NUMBER")))
            return refuse("DVB_NUMBER", "O Campo NF-E deve ser preenchido!");
        if (blank(f("DVB_MODELNFE")))
            return refuse("DVB_MODELNFE", "O Campo Modelo deve ser preenchido!");
        if (blank(f("DVB_SERIE")))
            return refuse("DVB_SERIE", "O Campo Série deve ser preenchido!");
        if (yes(f("TPT_GERSINTEG")) && blank(f("DVB_NUMBER")))
            return refuse("DVB_NUMBER", "O Campo NF-E deve ser preenchido!");
    }
    if (issuer == QLatin1String("P") && f("CIT_UF")->asString().trimmed() == QLatin1String("EX")) {
        if (blank(f("DVB_PROTDI")))
            return refuse("DVB_PROTDI", "O Campo Nro D.I deve ser preenchido!");
        if (blank(f("DVB_DIDESEMB")))
            return refuse("DVB_DIDESEMB", "O Campo Desembarque D.I deve ser preenchido!");
        if (blank(f("DVB_DIDESEMBUF")))
            return refuse("DVB_DIDESEMBUF", "O Campo UF D.I deve ser preenchido!");
        if (f("DVB_DITPTRANSP")->isNull() || f("DVB_DITPTRANSP")->asInteger() < 0)
            return refuse("DVB_DITPTRANSP", "O Campo Tipo Intermedio D.I deve ser preenchido!");
        if (input.transportWay < 0)
            return refuse("DVB_DIVIATRANSP", "O Campo Transporte D.I deve ser preenchido!");
    }
    f("DVB_DIVIATRANSP")->setAsInteger(input.transportWay);
    return duplicate();
}

Outcome DriveBuyPosting::duplicate()
{
    const Record f{m_dm.cdsDriveBuy};
    if (!IsPlaceholderKey(f("DVB_ID")->value()) || blank(f("DVB_NUMBER")))
        return {};
    const DbResult r = m_dm.Lookup(QString::fromLatin1(kDuplicateSql), {{QStringLiteral("SUP_DOC"), f("SUP_DOC")->asString().trimmed()},
                                                                      {QStringLiteral("NUMBER"), f("DVB_NUMBER")->asInteger()},
                                                                      {QStringLiteral("SERIE"), f("DVB_SERIE")->asString().trimmed()},
                                                                      {QStringLiteral("COP_ID"), f("COP_ID")->asInteger()}});
    if (r.value(0, 0).toInt() > 0)
        return Outcome::Refusal(QStringLiteral("DVB_ID"), QStringLiteral("NF-E do Fornecedor já existente no Sistema!"));
    return {};
}

void DriveBuyPosting::totals()
{
    const Record f{m_dm.cdsDriveBuy};
    const DriveBuyItemTotals t = m_dm.ItemTotals();
    f("DVB_VALUEBASECALC")->setAsMoney(t.icmsBase);
    f("DVB_VALUEICMS")->setAsMoney(t.icms);
    f("DVB_VALUEICMSST")->setAsMoney(t.st);
    f("DVB_VALUEIPI")->setAsMoney(t.ipi);
    f("DVB_QUANTIDY")->setAsMoney(t.quantity);
    if (t.discount > Money())
        f("DVB_VALUEDISCOUNT")->setAsMoney(t.discount);
    if (t.stBase > Money())
        f("DVB_VALUEBCICMSST")->setAsMoney(t.stBase);
    f("DVB_VALUETOTUNIT")->setAsMoney(t.products);
    f("DVB_VALUEFRETE")->setAsMoney(t.freight);
    f("DVB_VALUEDESP")->setAsMoney(t.expenses);
    f("DVB_VALUETOTGERAL")->setAsMoney(t.products + t.st + t.ipi + t.freight + f("DVB_VALUEFCPST")->asMoney() +
                                       f("DVB_VALUESEG")->asMoney() + t.expenses - f("DVB_VALUEDISCOUNT")->asMoney());
}

Outcome DriveBuyPosting::splitPayables()
{
    m_split = {};
    const Record f{m_dm.cdsDriveBuy};
    if (!yes(f("TPT_GERFINAN")))
        return {};
    const int payment = f("PAY_ID")->asInteger();
    const DbResult pay = m_dm.Lookup(QString::fromLatin1(kPaymentTermsSql), {{QStringLiteral("PAY_ID"), payment}});
    if (pay.isEmpty())
        return Outcome::Refusal(QStringLiteral("PAY_ID"), QStringLiteral("O Campo Forma de Pagto é invalido!"));
    const InstalmentTerms terms = PaymentTerms(pay);
    const Money total = f("DVB_VALUETOTGERAL")->asMoney();
    m_split.parts = SplitInstalments(total, f("DVB_ONEVENCTO")->asDate(), terms);
    m_split.paymentId = payment;
    // Each instalment is the total's share to the cent and the last takes the rest:
    // a total too small for the count leaves that one with nothing.
    if (m_split.parts.isEmpty() || m_split.parts.last().value <= Money())
        return Outcome::Refusal(QStringLiteral("PAY_ID"),
                                QStringLiteral("O valor total da nota não comporta as %1 parcela(s) da forma de pagamento!")
                                    .arg(std::max(1, terms.count)));
    return {};
}

Outcome DriveBuyPosting::drawKeys()
{
    const Record f{m_dm.cdsDriveBuy};
    m_next = {};
    QString failed;
    if (!DrawKeys(m_dm.Connection(),
                  {{"DVB_ID", IsPlaceholderKey(f("DVB_ID")->value()) ? 1 : 0, &m_next.invoice},
                   {"IDB_ID", CountPlaceholderKeys(m_dm.cdsItemDriveBuy, "IDB_ID"), &m_next.items},
                   {"PRP_ID", CountPlaceholderKeys(m_dm.cdsPriceProduct, "PRP_ID"), &m_next.prices},
                   {"IVR_ID", CountPlaceholderKeys(m_dm.cdsInvoiceReturn, "IVR_ID"), &m_next.returns},
                   {"ACP_ID", int(m_split.parts.size()), &m_next.payables},
                   {"PRS_ID", yes(f("TPT_GERESTOCK")) ? StockControlledItems(*m_dm.cdsItemDriveBuy) : 0, &m_next.stock}},
                  failed)) {
        m_next = {};
        return Outcome::Failure(QStringLiteral("Erro ao gerar a chave ") + failed + QStringLiteral(": a nota não foi gravada."));
    }
    return {};
}

void DriveBuyPosting::payables()
{
    const Record f{m_dm.cdsDriveBuy};
    if (!yes(f("TPT_GERFINAN")))
        return;
    ClientDataSet* rows = m_dm.cdsAccountPayable;
    while (!rows->IsEmpty()) {
        rows->First();
        rows->Delete();
    }
    const int user = CurrentSession().user().id;
    PayableHeader header;
    header.companyId = f("COP_ID")->value();
    header.supplierId = f("SUP_ID")->value();
    header.typeOperationId = f("TPT_ID")->value();
    header.paymentId = m_split.paymentId;
    header.costCenterId = f("OCC_ID")->value();
    header.userId = user > 0 ? QVariant(user) : f("USU_ID")->value();
    header.issued = f("DVB_DATEDELIVERY")->asDate();
    header.today = m_dm.ServerDate();
    header.documentColumn = QStringLiteral("DVB_ID");
    header.documentId = f("DVB_ID")->value();
    AppendPayables(*rows, m_split.parts, header, m_next.payables);
}

// Every earlier row of the invoice goes, whatever item it came from, and the current
// stock-controlled items credit anew: an item taken off the invoice credits nothing.
void DriveBuyPosting::stock()
{
    const Record f{m_dm.cdsDriveBuy};
    ClientDataSet* rows = m_dm.cdsProductxStock;
    ClearStockRows(*rows);
    if (!yes(f("TPT_GERESTOCK")))
        return;
    StockMove invoice;
    invoice.date = f("DVB_DATEDELIVERY")->asDate();
    invoice.companyId = f("COP_ID")->value();
    invoice.documentColumn = QStringLiteral("DVB_ID");
    invoice.documentId = f("DVB_ID")->value();
    AppendItemCredits(*rows, *m_dm.cdsItemDriveBuy, "IDB_QUANTIDY", invoice, m_next.stock);
}

QString DriveBuyPosting::moveImportedXml(const DriveBuyPostInput& input)
{
    if (input.importedXml.isEmpty() || input.dataFolder.isEmpty() || !QFileInfo::exists(input.importedXml))
        return QString();
    const QString folder = QDir(input.dataFolder).filePath(QStringLiteral("XML/IMPORTADO"));
    if (!QDir().mkpath(folder))
        return QString();
    const QString target = QDir(folder).filePath(QFileInfo(input.importedXml).fileName());
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(input.importedXml).absoluteFilePath())
        return QString();
    QFile::remove(target);
    if (!QFile::copy(input.importedXml, target) || !QFile::remove(input.importedXml))
        return QString();
    return QStringLiteral("XML Movido para diretório [ ") + QDir::toNativeSeparators(folder) + QStringLiteral(" ]");
}

Outcome DriveBuyPosting::Post(const DriveBuyPostInput& input)
{
    m_invoiceId = 0;
    if (!m_dm.Editing())
        return Outcome::NothingToDo();
    ClientDataSet* invoice = m_dm.cdsDriveBuy;
    const Record f{invoice};
    try {
        bool notesCut = false;
        Outcome r = check(input, notesCut);
        if (!r.ok())
            return r;
        // A paid instalment is never written over: the invoice keeps its payables
        // as they are or is not saved.
        if (yes(f("TPT_GERFINAN"))) {
            ClientDataSet* rows = m_dm.cdsAccountPayable;
            for (int row = 0; row < rows->VisibleRowCount(); ++row) {
                const QVariant paid = rows->ValueAt(row, rows->FieldByName(QStringLiteral("ACP_DATEPAYMENT"))->index());
                if (paid.isValid() && !paid.isNull())
                    return Outcome::Refusal(QString(), QStringLiteral("Registro já baixado no Financeiro!"));
            }
        }
        totals();
        r = splitPayables();
        if (!r.ok())
            return r;
        r = drawKeys();
        if (!r.ok())
            return r;
        const bool outside = f("DVB_THIRD")->asString().trimmed() != QLatin1String("P");
        if (m_next.invoice > 0)
            f("DVB_ID")->setAsInteger(m_next.invoice);
        if (!blank(f("DVB_PROTDI")) &&
            AppendNote(m_dm, QStringLiteral("DECLARAÇÃO DE IMPORTAÇÃO Nº ") + f("DVB_PROTDI")->asString().trimmed()))
            notesCut = true;
        if (f("DVB_SEQLETCOR")->isNull() || f("DVB_SEQLETCOR")->asInteger() == 0)
            f("DVB_SEQLETCOR")->setAsInteger(1);
        invoice->Post();
        KeyPlaceholderRows(m_dm.cdsItemDriveBuy, "IDB_ID", m_next.items);
        KeyPlaceholderRows(m_dm.cdsPriceProduct, "PRP_ID", m_next.prices);
        KeyPlaceholderRows(m_dm.cdsInvoiceReturn, "IVR_ID", m_next.returns);
        payables();
        stock();
        m_dm.ClearApplyError();
        m_dm.EndLookups();
        if (invoice->ApplyUpdates(0) > 0) {
            invoice->Edit();
            return Outcome::Failure(QStringLiteral("Erro ao grava registro"), m_dm.LastApplyError());
        }
        m_invoiceId = f("DVB_ID")->asInteger();
        const int company = f("COP_ID")->asInteger();
        QStringList notices;
        if (notesCut)
            notices << QStringLiteral("As observações passaram de %1 caracteres e foram cortadas.").arg(kInvoiceNotesLength);
        if (outside) {
            const QString moved = moveImportedXml(input);
            if (!moved.isEmpty())
                notices << moved;
        }
        m_dm.OpenInvoice(m_invoiceId, company);
        return notices.isEmpty() ? Outcome() : Outcome::Notice(notices.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        const TivraError* t = dynamic_cast<const TivraError*>(&e);
        if (invoice->Active() && invoice->State() == DataSetState::Browse && invoice->ChangeCount() > 0)
            invoice->Edit();
        return Outcome::Failure(t ? t->message() : QString::fromUtf8(e.what()));
    }
}
