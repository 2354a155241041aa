/*
 * Turns a loaded transport manifest into an MDF-e document in two steps. The first step copies the
 * header, drivers, invoices and route out of the datasets into a plain DriveManifestInput and runs
 * one query for the product. The second step works on that input alone: it stops at the first
 * check that fails, naming the field, and otherwise maps the values onto the document. Missing
 * data travels between them as empty text, zero or a null date, so it is the second step that
 * decides whether a gap is acceptable.
 */
#include "taxfiles/DriveManifestDocument.h"

#include "core/helpers/DocumentChecks.h"
#include "core/system/SystemInfo.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/FiscalError.h"
#include "taxfiles/TDmDriveManifest.h"

#include <QSet>
#include <QTimeZone>

namespace {

// A field that is absent, null or blank gives the same empty string, so callers can test isEmpty()
// without first asking whether the dataset has the field.
QString text(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asString().trimmed() : QString();
}

// An absent or null amount reads as zero, which is how an invoice without a weight later fails the
// greater-than-zero check.
Money money(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asMoney() : Money();
}

int integer(const ClientDataSet& ds, const char* name)
{
    const DataField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}

// Strips punctuation from documents, postal codes and phones, so "01310-100" becomes "01310100".
// The choice between CPF and CNPJ below counts characters and depends on this.
QString digits(const QString& s)
{
    QString out;
    for (QChar c : s)
        if (c.isDigit())
            out += c;
    return out;
}

// The whole units of a weight or capacity (the layout takes integers).
qint64 whole(Money m)
{
    // The division drops the fraction instead of rounding: 1500.75 scales to 15007500 and gives
    // 1500.
    return m.toScaled(4) / 10000;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

// Header, company and vehicle all come from the one header record. The three detail datasets are
// walked from first to last, which moves their cursors and leaves them at the end.
DriveManifestInput ReadDriveManifestInput(TDmDriveManifest& dm)
{
    const ClientDataSet& h = *dm.cdsDriveManifest;
    DriveManifestInput in;
    in.number = text(h, "DVM_NUMBER").toLongLong();
    in.code = text(h, "DVM_NUMBERDFE");
    // The manifest's own series wins over the one in the company's template. If both are blank the
    // result is 0, not the default of 1 in the struct.
    in.series = text(h, "DVM_SERIE").isEmpty() ? text(h, "TNF_SERIE").toInt() : text(h, "DVM_SERIE").toInt();
    const DataField* day = h.FindField(QStringLiteral("DVM_DATE"));
    in.date = day && !day->isNull() ? day->value().toDate() : QDate();
    in.hours = text(h, "DVM_HOURS");
    in.emitterType = text(h, "DVM_MFETYPEEMITENTE");
    in.transportType = text(h, "DVM_MFETYPETRANSPORT");
    in.ufEnd = text(h, "DVM_UFDESC");
    in.ciot = text(h, "DVM_CIOT");
    in.note = text(h, "DVM_NOTE");
    in.environment = text(h, "COP_MFEWEBENVIRON");
    in.emissionMode = text(h, "COP_MFEMODEEMISSION");
    in.programVersion = GetExeVersion();

    auto& c = in.company;
    c.cUF = integer(h, "CITIDUFCOMPANY");
    c.doc = digits(text(h, "COP_DOC"));
    c.ie = text(h, "COP_INSESTADUAL");
    c.name = text(h, "COP_NAME");
    c.fantasy = text(h, "COP_FANTASY");
    c.address = text(h, "COP_ADDRESS");
    c.number = text(h, "COP_NUMBER");
    c.completion = text(h, "COP_COMPLETION");
    c.neighbor = text(h, "COP_NEIGHBOR");
    c.cityIbge = text(h, "CITIBGECOMPANY");
    c.cityName = text(h, "CITCOMPANY");
    c.cep = digits(text(h, "COP_CEP"));
    c.uf = text(h, "CITUF");
    c.phone = digits(text(h, "COP_TELEPHONE1"));

    auto& v = in.vehicle;
    v.id = integer(h, "VHC_ID");
    v.plate = text(h, "VHC_PLAQUE");
    v.renavam = text(h, "VHC_RENAVAM");
    v.rntrc = text(h, "VHC_RNTRC");
    v.tara = money(h, "VHC_TARA");
    v.capKg = money(h, "VHC_PESOKLG");
    v.capM3 = money(h, "VHC_PESOMCB");
    v.truckType = integer(h, "VHC_TYPECAM");
    v.bodyType = integer(h, "VHC_TYPECAR");
    // A blank owner type has to become 3 (none) here, because integer() would return 0 and the
    // builder treats 0 as a contractor.
    v.ownerType = text(h, "VHC_TYPEPROP").isEmpty() ? 3 : integer(h, "VHC_TYPEPROP");
    v.ownerDoc = digits(text(h, "VHC_DOCPROP"));
    v.ownerName = text(h, "VHC_NAMEPROP");
    v.ownerIe = text(h, "VHC_IESTPROP");
    v.ownerUf = text(h, "CITUFVEHICLE");
    in.customerCep = digits(text(h, "PEO_CEP"));

    ClientDataSet& drivers = *dm.cdsItemConductor;
    for (drivers.First(); !drivers.Eof(); drivers.Next())
        in.drivers.append({integer(drivers, "CND_ID"), text(drivers, "CND_NAME"), digits(text(drivers, "CND_DOC")),
                           text(drivers, "CND_STATUS")});
    ClientDataSet& items = *dm.cdsItemDriveManifest;
    for (items.First(); !items.Eof(); items.Next())
        in.items.append({integer(items, "DVS_ID"), text(items, "DVS_KEYACCESS"), text(items, "DVS_STATUS"),
                         money(items, "DVS_VALUETOTGERAL"), money(items, "IDM_PESO"), text(items, "IDM_LACRE"),
                         text(items, "CIT_IBGE"), text(items, "CIT_NAME")});
    // Rows without a state are skipped, so the route holds no empty entries and keeps the
    // dataset's order.
    ClientDataSet& route = *dm.cdsItemPerc;
    for (route.First(); !route.Eof(); route.Next())
        if (!text(route, "IMP_UF").isEmpty())
            in.route << text(route, "IMP_UF");

    // The guard is needed because last() requires a non-empty list. The query takes the item with
    // the lowest IDS_ID of that invoice; if there is none, the product fields stay empty and the
    // document is marked as having no product.
    if (!in.items.isEmpty()) {
        const DbResult product = dm.Connection().query(
            QStringLiteral("SELECT FIRST 1 IDS.IDS_NCM, PRD.PRD_DESCRIPTION, PRD.PRD_BARCODE FROM ITEMDRIVESALE IDS "
                           "INNER JOIN PRODUCT PRD ON PRD.PRD_ID = IDS.PRD_ID "
                           "INNER JOIN DRIVESALE DVS ON DVS.DVS_ID = IDS.DVS_ID "
                           "WHERE IDS.DVS_ID = :ID ORDER BY IDS.IDS_ID"),
            {{QStringLiteral("ID"), in.items.last().invoiceId}});
        if (product.rowCount() > 0) {
            in.productNcm = product.value(0, 0).toString().trimmed();
            in.productDescription = product.value(0, 1).toString().trimmed();
            in.productBarcode = product.value(0, 2).toString().trimmed();
        }
    }
    return in;
}

// Checks run from the manifest as a whole to its drivers and then its invoices, and the first
// failure is returned, so a user sees one problem at a time. No part of the document is filled
// until they have passed.
OutcomeWith<MdfeDocument> BuildDriveManifest(const DriveManifestInput& in)
{
    using R = OutcomeWith<MdfeDocument>;
    // Pairs the field to be corrected with its message, so each check below stays a single return.
    const auto refuse = [](const char* field, const QString& message) {
        return R(Outcome::Refusal(QString::fromLatin1(field), message));
    };
    // The mapping below fills only the road section and sets modal to 1, so other transport types
    // must stop here.
    if (in.transportType != QLatin1String("R"))
        return refuse("DVM_MFETYPETRANSPORT", QStringLiteral("Somente o modal rodoviário é emitido: informe o tipo de "
                                                             "transporte Rodoviário"));
    if (in.items.isEmpty())
        return refuse("DVS_ID", QStringLiteral("Informe ao menos uma NF-e no manifesto!"));
    if (in.drivers.isEmpty())
        return refuse("CND_ID", QStringLiteral("Informe ao menos um condutor no manifesto!"));
    if (in.drivers.size() > 10)
        return refuse("CND_ID", QStringLiteral("O manifesto aceita no máximo 10 condutores!"));
    if (in.vehicle.plate.isEmpty())
        return refuse("VHC_PLAQUE", QStringLiteral("O veículo do manifesto não tem placa!"));
    if (in.vehicle.renavam.isEmpty())
        return refuse("VHC_RENAVAM", QStringLiteral("O veículo do manifesto não tem Renavam!"));
    if (in.ciot.size() > 12)
        return refuse("DVM_CIOT", QStringLiteral("O CIOT tem no máximo 12 caracteres!"));
    if (in.ufEnd.isEmpty())
        return refuse("DVM_UFDESC", QStringLiteral("Informe o estado de descarregamento!"));
    for (const auto& d : in.drivers) {
        if (d.status == QLatin1String("I"))
            return refuse("CND_ID", QStringLiteral("Condutor inválido! [%1]").arg(d.name));
        if (!ValidateCPF(d.cpf))
            return refuse("CND_DOC", QStringLiteral("C.P.F do condutor %1 inválido!").arg(d.name));
    }
    // Collects the access keys already seen, so a key that occurs on two rows is refused even when
    // the rows carry different invoice ids.
    QSet<QString> keys;
    for (const auto& it : in.items) {
        if (it.key.isEmpty() || it.invoiceStatus != QLatin1String("P"))
            return refuse("DVS_KEYACCESS", QStringLiteral("A NF-e %1 não está autorizada!").arg(it.invoiceId));
        if (!AccessKey::isValid(it.key))
            return refuse("DVS_KEYACCESS", QStringLiteral("Chave de acesso inválida: %1").arg(it.key));
        if (keys.contains(it.key))
            return refuse("DVS_KEYACCESS", QStringLiteral("A NF-e de chave %1 está duas vezes no manifesto!").arg(it.key));
        keys.insert(it.key);
        if (it.weight <= Money())
            return refuse("IDM_PESO", QStringLiteral("O peso da NF-e %1 deve ser maior que zero!").arg(it.invoiceId));
        // A city without a code reads as empty text and fails here too, since the code must have
        // exactly seven characters.
        if (it.cityIbge.size() != 7)
            return refuse("CIT_ID", QStringLiteral("A cidade de descarregamento da NF-e %1 não tem código IBGE!")
                                        .arg(it.invoiceId));
    }

    MdfeDocument d;
    auto& ide = d.ide;
    // The conversion reports an unknown setting by throwing FiscalError. Catching it here keeps
    // the function's contract of answering with a refusal.
    try {
        ide.tpEmis = MdfeDocument::emissionTypeFromSetting(in.emissionMode);
    } catch (const FiscalError& e) {
        return refuse("COP_MFEMODEEMISSION", e.message());
    }
    ide.cUF = in.company.cUF;
    // Production needs an explicit "P"; a blank or different setting gives 2.
    ide.tpAmb = in.environment == QLatin1String("P") ? 1 : 2;
    ide.tpEmit = in.emitterType == QLatin1String("C") ? 2 : 1;
    // Types 0 and 1 are the contractor types and give 2; types 2 and 3 give 0. The same pair adds
    // the company to the contractors further down.
    ide.tpTransp = in.vehicle.ownerType == 0 || in.vehicle.ownerType == 1 ? 2 : 0;
    ide.series = in.series;
    ide.number = in.number;
    ide.code = in.code;
    ide.modal = 1;
    // The length picks the format: "14:30" is read as HH:mm, while "14:30:15.000" is cut to eight
    // characters and read as HH:mm:ss. Text that does not parse becomes midnight on the next line.
    const QTime time = QTime::fromString(in.hours.left(8), in.hours.size() >= 8 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    // The offset is a fixed number of seconds and the reading step does not set it, so it stays at
    // the default of three hours behind UTC unless a caller changes it.
    ide.dhEmi = QDateTime(in.date, time.isValid() ? time : QTime(0, 0), QTimeZone(in.utcOffsetSeconds));
    ide.verProc = in.programVersion;
    ide.UFIni = in.company.uf;
    ide.UFFim = in.ufEnd;
    ide.loading.append({in.company.cityIbge, in.company.cityName});
    ide.route = in.route;

    // An 11-digit document goes into CPF and one of another length into CNPJ. The owner's document
    // below follows the same rule.
    auto& e = d.emitente;
    (in.company.doc.size() == 11 ? e.CPF : e.CNPJ) = in.company.doc;
    e.IE = in.company.ie;
    e.xNome = in.company.name;
    e.xFant = in.company.fantasy;
    e.xLgr = in.company.address;
    e.nro = in.company.number;
    e.xCpl = in.company.completion;
    e.xBairro = in.company.neighbor;
    e.cMun = in.company.cityIbge;
    e.xMun = in.company.cityName;
    e.CEP = in.company.cep;
    e.UF = in.company.uf;
    e.fone = in.company.phone;

    auto& r = d.road;
    const auto& v = in.vehicle;
    r.RNTRC = v.rntrc;
    r.CIOT = in.ciot;
    // The company is named as responsible only when there is a CIOT to be responsible for.
    if (!in.ciot.isEmpty())
        r.ciotResponsible = in.company.doc;
    if (v.ownerType == 0 || v.ownerType == 1)
        r.contractors << in.company.doc;
    r.cInt = QString::number(v.id);
    r.placa = v.plate;
    r.RENAVAM = v.renavam;
    r.tara = whole(v.tara);
    r.capKG = whole(v.capKg);
    r.capM3 = whole(v.capM3);
    // The stored type starts at 0 and the written code at 1, so 0 gives "01" and 5 gives "06".
    // Clamping comes first, so a stored 9 also gives "06".
    r.tpRod = twoDigits(qBound(0, v.truckType, 5) + 1);
    // Unlike the truck type, the body type is written without a shift: 0 gives "00" and 5 gives
    // "05".
    r.tpCar = twoDigits(qBound(0, v.bodyType, 5));
    r.UF = in.company.uf;
    // The owner is written for a vehicle of someone else (a document of its own).
    if (!v.ownerDoc.isEmpty() && v.ownerDoc != in.company.doc) {
        r.hasOwner = true;
        (v.ownerDoc.size() == 11 ? r.owner.CPF : r.owner.CNPJ) = v.ownerDoc;
        r.owner.RNTRC = v.rntrc;
        r.owner.xNome = v.ownerName;
        r.owner.IE = v.ownerIe;
        r.owner.UF = v.ownerUf;
        // Type 3 (none) is clamped to 2 (other), so a vehicle with a blank owner type but someone
        // else's document is written as "other".
        r.owner.tpProp = qBound(0, v.ownerType, 2);
    }
    for (const auto& drv : in.drivers)
        r.drivers.append({drv.name, drv.cpf});

    Money total;
    Money weight;
    // Value and weight are summed in the same pass that adds the invoices, so the totals cover
    // exactly the invoices carried.
    for (const auto& it : in.items) {
        MdfeDocument::CarriedNfe nfe;
        nfe.chNFe = it.key;
        nfe.idUnidTransp = v.plate;
        nfe.seal = it.seal;
        d.carry(it.cityIbge, it.cityName, nfe);
        total += it.value;
        weight += it.weight;
    }
    // The description alone decides whether there is a product; NCM and barcode may be empty.
    d.hasProduct = !in.productDescription.isEmpty();
    d.product.xProd = in.productDescription;
    d.product.NCM = in.productNcm;
    d.product.cEAN = in.productBarcode;
    d.product.loadingCep = in.company.cep;
    d.product.unloadingCep = in.customerCep;
    d.tot.qNFe = in.items.size();
    d.tot.vCarga = total;
    d.tot.cUnid = QStringLiteral("01");
    d.tot.qCarga = weight;
    d.infCpl = in.note;
    return R(Outcome::Success(), std::move(d));
}
