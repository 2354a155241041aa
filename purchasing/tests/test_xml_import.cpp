// The supplier NF-e import without its window, on the seeded shop: the load into
// the three datasets with the supplier found or registered from the file, the
// refusals of files that are no NF-e (nothing written), the validation's not-found
// list and its fiscal checks, the hand-over into a new purchase invoice and its
// posting, and the quick registration of the products not found.

#include "purchasing/tests/XmlImportFixture.h"

#include "core/session/Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "purchasing/QuickProductRegistration.h"
#include "purchasing/XmlInvoiceHandOver.h"
#include "purchasing/XmlPurchaseImport.h"

#include <QFile>

using namespace purchasetest;

namespace {

// 10 x 5.00 = 50.00. Reference and bar code both match the shop's rice, so this item passes
// validation when nothing else is changed.
const XmlItem kRiceItem{.reference = QStringLiteral("ARZ-01"), .ean = QStringLiteral("7891000100103"), .quantity = "10",
                        .unit = "5.00"};
// 4 x 6.50 = 26.00, which together with the rice makes the 76.00 that the posted invoice must
// show.
const XmlItem kBeansItem{.reference = QStringLiteral("FJ-02"), .ean = QStringLiteral("7891000200209"), .quantity = "4",
                         .unit = "6.50"};

// Holds the import object under test and short ways to the current row of its three datasets. The
// field helpers do not move a cursor, so a test has to position the dataset first.
class XmlImport : public XmlImportFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the import object is built on the data module and supplier
        // registration it sets up.
        XmlImportFixture::SetUp();
        xml = std::make_unique<XmlPurchaseImport>(*dm, *suppliers);
    }
    void TearDown() override
    {
        // The import object was built on references to the fixture's objects, so it goes before
        // the base takes those down.
        xml.reset();
        XmlImportFixture::TearDown();
    }

    // Goes through a real file on disk, the same entry point that the files with wrong content
    // use.
    Outcome load(const XmlDocument& wanted) { return xml->LoadXmlFile(writeFile(wanted)); }
    QString nfe(const char* name) const { return xml->cdsNFE->FieldByName(QString::fromLatin1(name))->asString(); }
    // Reads the row the cursor is on; after Next() the same call gives the next item's value.
    DataField* line(const char* name) const { return xml->cdsIntemNFE->FieldByName(QString::fromLatin1(name)); }
    DataField* missing(const char* name) const { return xml->cdsValidateProduct->FieldByName(QString::fromLatin1(name)); }
    // Returns the references in list order and leaves the cursor at the end, so a test that reads
    // fields afterwards must call First() again.
    QStringList missingReferences() const
    {
        QStringList out;
        ClientDataSet* list = xml->cdsValidateProduct;
        for (list->First(); !list->Eof(); list->Next())
            out << missing("IDB_COD")->asString();
        return out;
    }

    // The validated file handed over; the invoice's payment keyed for its save.
    Outcome handOver()
    {
        // Made anew for each run, so nothing carries over when a test hands the same file over
        // twice.
        XmlInvoiceHandOver handOver(*xml, *entry, *items);
        const Outcome r = handOver.Run();
        // A refused hand-over leaves no invoice open, and there would be no field to fill.
        if (r.ok() && dm->Editing()) {
            // The payment is entered here because the later save needs it. Setting the field alone
            // is not enough: the entry is told through HeaderEntered, as after a keyed value.
            field("PAY_ID")->setAsInteger(kCash);
            entry->HeaderEntered(HeaderKind::Payment);
        }
        // The outcome is that of the hand-over itself; the payment step does not change it.
        return r;
    }

    // Held by pointer so that a test can replace it after changing a shop parameter.
    std::unique_ptr<XmlPurchaseImport> xml;
};

TEST_F(XmlImport, theLoadFillsTheDocumentAndItsItemsAndFindsProductsByTheSuppliersReference)
{
    XmlDocument doc;
    // Three ways of matching: a reference as stored, one that differs in case, and one that the
    // supplier has no product for.
    doc.items = {kRiceItem,
                 {.reference = QStringLiteral("SB-10"), .quantity = "3", .unit = "8.00"},
                 {.reference = QStringLiteral("XX 99"), .ean = QStringLiteral("7890000000000"), .quantity = "1.5",
                  .unit = "2.00", .discount = "0.50"}};
    doc.additionalInfo = QStringLiteral("PEDIDO 123 ENTREGA NA DOCA 2");
    const Outcome r = load(doc);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_TRUE(r.message.isEmpty()) << "the supplier is registered: nothing is said";
    // The document is kept here as bare digits, whereas SUP_DOC in the header row below is
    // punctuated for display.
    EXPECT_EQ(xml->SupplierDoc(), QStringLiteral("11222333000181"));
    // The key is derived again from the same test document, so the check does not depend on a key
    // written out by hand.
    EXPECT_EQ(xml->AccessKey(), SupplierDocument(doc).accessKey().digits());

    // The header fields hold text ready for display: dates as day/month/year, a decimal comma,
    // punctuated documents. The quantity is 10 + 3 + 1.5 = 14,50, and street and number are joined
    // without a blank.
    const struct {
        const char* field;
        const char* value;
    } header[] = {
        {"DVB_DATE", "15/03/2024"},      {"DVB_NUMBER", "5001"},
        {"DVS_SERIE", "1"},              {"DVB_NUMBERPROT", "135240000123456"},
        {"DVB_MOTIVO", "Autorizado o uso da NF-e"},
        {"SUP_ID", "10"},                {"SUP_DOC", "11.222.333/0001-81"},
        {"SUP_NAME", "Distribuidora Paulista"}, {"SUP_INSESTADUAL", "110042490114"},
        {"SUP_INSMUNIC", "98765"},       {"SUP_ADDRESS", "RUA DAS FLORES100"},
        {"SUP_CEP", "01001-000"},        {"SUP_TELEPHONE1", "(11)3333-4444"},
        {"CIT_NAME", "SAO PAULO"},       {"CIT_UF", "SP"},
        {"COP_DOC", "12.345.678/0001-95"}, {"COP_UF", "SP"},
        {"DVB_MODFRETE", "0 - Por conta do emitente "}, {"DVB_QUANTIDY", "14,50"},
        {"DVB_ESPECIE", "CAIXA"},        {"DVB_NRODUP", "001"},
        {"DVB_VENCTO", "15/04/2024"},    {"DVB_OBS", "PEDIDO 123 ENTREGA NA DOCA 2"},
    };
    for (const auto& h : header)
        EXPECT_EQ(nfe(h.field), QString::fromUtf8(h.value)) << h.field;
    // 50.00 + 24.00 + 3.00 less the discount of 0.50 gives 76.50.
    EXPECT_EQ(money(xml->cdsNFE->FieldByName(QStringLiteral("DVB_VALUETOTNFE"))->value()), money("76.50"));

    ClientDataSet* lines = xml->cdsIntemNFE;
    ASSERT_EQ(lines->RecordCount(), 3);
    // The rows keep the order of the items in the file, which the checks below rely on as they
    // step through.
    lines->First();
    EXPECT_EQ(line("PRD_ID")->asString(), QStringLiteral("1"));
    EXPECT_EQ(line("IDB_CST")->asString(), QStringLiteral("000"));
    // Margin, markup and sale price are not set on the test's item; they come with the product
    // that was found.
    EXPECT_EQ(line("IDB_MARGIN")->asMoney(), money("40"));
    EXPECT_EQ(line("IDB_MARKUP")->asMoney(), money("30"));
    EXPECT_EQ(line("IDB_PRSALE")->asMoney(), money("25.90"));
    lines->Next();
    // Stored in lower case: found all the same.
    EXPECT_EQ(line("PRD_ID")->asString(), QString::number(kSoap));
    lines->Next();
    // An item without a product is still loaded, with an empty product id; reporting it is left to
    // the validation.
    EXPECT_TRUE(line("PRD_ID")->asString().isEmpty());
    // The blank is taken out of the reference but stays in the description.
    EXPECT_EQ(line("IDB_COD")->asString(), QStringLiteral("XX99"));
    EXPECT_EQ(line("IDB_DESCRIPTION")->asString(), QStringLiteral("ITEM XX 99"));
    EXPECT_EQ(line("IDB_QTDE")->asMoney(), money("1.5"));
    EXPECT_EQ(line("IDB_VLRDESC")->asMoney(), money("0.50"));
    // 1.5 x 2.00 = 3.00: the item total is the gross amount and the discount stands in its own
    // field.
    EXPECT_EQ(line("IDB_VLRTOT")->asMoney(), money("3.00"));
    EXPECT_EQ(line("IDB_CFOP")->asInteger(), 5102);
    // A successful load does not open the import; only a validation without findings does.
    EXPECT_FALSE(xml->ImportEnabled());
}

TEST_F(XmlImport, aSupplierTheShopLacksIsRegisteredFromTheFileWithoutItsMunicipalRegistration)
{
    // One of the two documents is empty in each case; the one that is filled decides the supplier
    // type.
    struct Case {
        const char* name;
        QString cnpj;
        QString cpf;
        // 1 for an issuer with a CNPJ, 0 for one with a CPF.
        int type;
    };
    const Case cases[] = {
        {"a new CNPJ", QStringLiteral("11444777000161"), QString(), 1},
        {"a CNPJ held only by an inactive supplier", QStringLiteral("55666777000181"), QString(), 1},
        {"an issuer by CPF", QString(), QStringLiteral("52998224725"), 0},
    };
    // The cases share one database, so each must use a document that no earlier case has
    // registered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument doc;
        doc.issuerCnpj = c.cnpj;
        doc.issuerCpf = c.cpf;
        doc.items = {kRiceItem};
        const QString document = c.cpf.isEmpty() ? c.cnpj : c.cpf;
        const Outcome r = load(doc);
        ASSERT_TRUE(r.ok()) << r.text().toStdString();
        const int id = xml->SupplierId();
        // An id of 14 or less would fail here, so handing back an older row, such as the inactive
        // holder of the CNPJ, does not count as registering.
        EXPECT_GT(id, 14);
        // The user is told of the registration in the message of a load that otherwise succeeded.
        EXPECT_TRUE(r.message.contains(QStringLiteral("cadastrado a partir do XML"))) << r.message.toStdString();
        const DbResult s = db.query(QStringLiteral("SELECT SUP_NAME, SUP_FANTASY, SUP_DOC, SUP_TYPE, SUP_INSESTADUAL, "
                                                   "SUP_INSPRODRURAL, SUP_CEP, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES "
                                                   "FROM SUPPLIER WHERE SUP_ID = :ID"),
                                    {{QStringLiteral("ID"), id}});
        ASSERT_EQ(s.rowCount(), 1);
        // Names are registered in capitals, whatever the file's spelling.
        EXPECT_EQ(s.value(0, "SUP_NAME").toString(), QStringLiteral("DISTRIBUIDORA PAULISTA"));
        EXPECT_EQ(s.value(0, "SUP_FANTASY").toString(), QStringLiteral("PAULISTA"));
        EXPECT_EQ(s.value(0, "SUP_DOC").toString(), document);
        EXPECT_EQ(s.value(0, "SUP_TYPE").toInt(), c.type);
        EXPECT_EQ(s.value(0, "SUP_INSESTADUAL").toString(), QStringLiteral("110042490114"));
        EXPECT_TRUE(s.value(0, "SUP_INSPRODRURAL").isNull()) << "the municipal registration is no producer's";
        // The table takes the bare digits of the postal code, without the hyphen that the header
        // row shows.
        EXPECT_EQ(s.value(0, "SUP_CEP").toString(), QStringLiteral("01001000"));
        EXPECT_EQ(s.value(0, "CIT_ID").toInt(), 1);
        // The loaded header must already point to the new supplier, not just the table.
        EXPECT_EQ(nfe("SUP_ID"), QString::number(id));
        // Registered once: the next load of its file finds it.
        ASSERT_TRUE(load(doc).ok());
        // The same id shows that no second row was made, and the empty notice that nothing is
        // announced again.
        EXPECT_EQ(xml->SupplierId(), id);
        EXPECT_TRUE(xml->SupplierNotice().isEmpty());
    }
}

// Each text is filled to the length the test takes as the layout's limit, then compared with the
// same text built at the column's length. A text that is too long must be shortened rather than
// make the insert fail.
TEST_F(XmlImport, textsAsLongAsTheLayoutAllowsAreCutToTheColumnsThatTakeThem)
{
    XmlDocument wanted;
    wanted.issuerCnpj = QStringLiteral("11444777000161");
    wanted.items = {kRiceItem};
    // The lengths are set on the full document, as the short form used by the other tests does not
    // carry all these fields.
    NfeDocument d = SupplierDocument(wanted);
    // Starts with the field's own word and fills up with X, so a text in the wrong column is
    // noticed. The shorter form is a prefix of the longer: size 10 gives "NUMEROXXXX".
    const auto longest = [](const char* start, int size) {
        return QString::fromLatin1(start).leftJustified(size, QLatin1Char('X'));
    };
    d.emitente.xNome = longest("NOME", 60);
    d.emitente.xFant = longest("FANTASIA", 60);
    d.emitente.enderEmit.xLgr = longest("RUA", 60);
    d.emitente.enderEmit.nro = longest("NUMERO", 60);
    d.emitente.enderEmit.xBairro = longest("BAIRRO", 60);
    d.det[0].prod.xProd = longest("PRODUTO", 120);
    const QString path = QDir(folder).filePath(QStringLiteral("long.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SupplierFile(d));
    // Closed before the load so that the whole content is on disk when the import opens it.
    file.close();

    const Outcome r = xml->LoadXmlFile(path);
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    const DbResult s = db.query(QStringLiteral("SELECT SUP_NAME, SUP_FANTASY, SUP_ADDRESS, SUP_NUMBER, SUP_NEIGHBOR "
                                               "FROM SUPPLIER WHERE SUP_ID = :ID"),
                                {{QStringLiteral("ID"), xml->SupplierId()}});
    ASSERT_EQ(s.rowCount(), 1);
    // The name's 60 characters fit and come through whole; the other supplier texts here are cut.
    EXPECT_EQ(s.value(0, "SUP_NAME").toString(), longest("NOME", 60));
    EXPECT_EQ(s.value(0, "SUP_FANTASY").toString(), longest("FANTASIA", 40));
    EXPECT_EQ(s.value(0, "SUP_ADDRESS").toString(), longest("RUA", 50));
    EXPECT_EQ(s.value(0, "SUP_NUMBER").toString(), longest("NUMERO", 10));
    EXPECT_EQ(s.value(0, "SUP_NEIGHBOR").toString(), longest("BAIRRO", 30));
    // The item's description is cut from 120 to 50 characters in the loaded dataset already, not
    // first at the invoice.
    EXPECT_EQ(line("IDB_DESCRIPTION")->asString(), longest("PRODUTO", 50));
}

// Each case differs from a good file in one respect and must end with its own reason. The same
// import object runs through them all, so anything kept from a refused file would show in a later
// case.
TEST_F(XmlImport, filesThatAreNoSupplierNfeEndInTheirMessageWithNothingWritten)
{
    XmlDocument doc;
    doc.items = {kRiceItem};
    // The good file from which the truncated one and the one with the wrong check digit are cut.
    const QByteArray valid = SupplierFile(doc);
    const QByteArray key = SupplierDocument(doc).accessKey().digits().toLatin1();
    NfeDocument nfce = SupplierDocument(doc);
    // Changed in the document before the file is built, unlike the edits below, which alter the
    // finished text.
    nfce.ide.mod = 65;
    XmlDocument otherNumber = doc;
    // Only the number in the body changes; the access key still carries 5001, and that
    // contradiction is what must be found.
    otherNumber.file.edit = [](QByteArray& x) { x.replace("<nNF>5001</nNF>", "<nNF>5002</nNF>"); };
    XmlDocument negative = doc;
    negative.file.edit = [](QByteArray& x) { x.replace("<vUnCom>5.00", "<vUnCom>-5.00"); };
    XmlDocument notADate = doc;
    // 30 February has the right form for a date, so a check of the pattern alone would let it
    // pass.
    notADate.file.edit = [](QByteArray& x) { x.replace("<dhEmi>2024-03-15", "<dhEmi>2024-02-30"); };
    // The layout's public samples of an event: a request and its answer.
    const auto sample = [](const char* name) {
        QFile f(QStringLiteral(":/purchasing/tests/data/") + QLatin1String(name));
        // A sample that cannot be opened gives empty bytes. The assertions below stop the test
        // then, as the case would otherwise meet the "empty file" reason.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray eventBytes = sample("ERP1.xml");
    const QByteArray requestBytes = sample("EPP1.xml");
    ASSERT_FALSE(eventBytes.isEmpty());
    ASSERT_FALSE(requestBytes.isEmpty());

    struct Case {
        const char* name;
        QByteArray bytes;
        // A part of the expected reason, enough to tell that the file was refused for this cause
        // and not for another.
        const char* reason;
    };
    // The wrong check digit keeps the key's first 43 digits and raises the last by one modulo 10,
    // so 9 becomes 0 and the length stays right. The file cut short loses its last 40 bytes and
    // with them the closing tags.
    const Case cases[] = {
        {"an empty file", QByteArray(), "vazio"},
        {"HTML", "<html><body>NF-e</body></html>", "não é uma NF-e (elemento html)"},
        {"a document type", "<!DOCTYPE NFe [<!ENTITY a \"aaaa\">]><NFe/>", "DOCTYPE não é aceito"},
        {"an event detail", eventBytes, "evento de NF-e (detEvento)"},
        {"an event request", requestBytes, "evento de NF-e (detEvento)"},
        {"an NFC-e", SupplierFile(nfce), "NFC-e (modelo 65)"},
        {"a key that disagrees with the number", SupplierFile(otherNumber), "o número 5001 na chave, 5002 no documento"},
        {"a wrong check digit",
         QByteArray(valid).replace("NFe" + key, "NFe" + key.left(43) + QByteArray::number((key.right(1).toInt() + 1) % 10)),
         "dígito verificador"},
        {"a negative unit value", UncheckedSupplierFile(negative), "valor negativo"},
        {"a date that is no date", UncheckedSupplierFile(notADate), "não é uma data"},
        {"a file cut short", valid.left(valid.size() - 40), "XML mal formado"},
    };
    // Counted before the loop, so that a supplier registered by any of the refused files shows at
    // the end.
    const int suppliersBefore = rows("SUPPLIER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/hostile.xml");
        QFile f(path);
        // The same path is written for every case; truncating keeps the tail of a longer file from
        // surviving behind a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const Outcome r = xml->LoadXmlFile(path);
        // These end as failures, not as refusals: the message is the same for all and the cause
        // stands in the reason.
        EXPECT_TRUE(r.failed());
        // The trailing blank belongs to the message.
        EXPECT_EQ(r.message, QStringLiteral("Erro a Executar XML "));
        EXPECT_TRUE(r.reason.contains(QString::fromUtf8(c.reason))) << r.reason.toStdString();
        // All three must be empty, so that no half-read document is left for a validation to work
        // on.
        EXPECT_TRUE(xml->cdsNFE->IsEmpty());
        EXPECT_TRUE(xml->cdsIntemNFE->IsEmpty());
        EXPECT_TRUE(xml->SupplierDoc().isEmpty());
    }
    // Beyond the bound, refused by its size before a byte is read.
    const QString large = folder + QStringLiteral("/large.xml");
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the bound, made by resizing, so no large content has to be written.
    ASSERT_TRUE(big.resize(SupplierNfe::MaxBytes + 1));
    big.close();
    const Outcome tooLarge = xml->LoadXmlFile(large);
    EXPECT_TRUE(tooLarge.reason.contains(QStringLiteral("no máximo"))) << tooLarge.reason.toStdString();
    // A path with no file behind it ends the same way, as a failure.
    EXPECT_TRUE(xml->LoadXmlFile(folder + QStringLiteral("/none.xml")).failed());
    EXPECT_EQ(rows("SUPPLIER"), suppliersBefore);
    // Counts the seeded products; none may have been added.
    EXPECT_EQ(rows("PRODUCT"), 11);
}

// The list is named after the items not found, but takes in every item that cannot be imported as
// it stands, each for a cause of its own.
TEST_F(XmlImport, theValidationListsTheItemsWithoutProductMarkupOrQuantityOrWithAnotherBarcode)
{
    XmlDocument doc;
    // Of the six items the first and the last are in order, the last although its reference is in
    // lower case. The others lack a product, a markup, a quantity, or carry a bar code other than
    // the product's.
    doc.items = {kRiceItem,
                 {.reference = QStringLiteral("NEW-1"), .ean = Ean13(QStringLiteral("789100099900")), .quantity = "2",
                  .unit = "3.00"},
                 {.reference = QStringLiteral("NM-11"), .quantity = "1", .unit = "5.00"},
                 {.reference = QStringLiteral("QJ-08"), .quantity = "0", .unit = "5.00", .total = "0.01"},
                 {.reference = QStringLiteral("FJ-02"), .ean = Ean13(QStringLiteral("789100020021")), .quantity = "1",
                  .unit = "6.50"},
                 {.reference = QStringLiteral("sb-10"), .quantity = "1", .unit = "8.00"}};
    ASSERT_TRUE(load(doc).ok());
    // The operation type is asked for before any item is looked at.
    EXPECT_EQ(xml->Validate(QString()).text(), QStringLiteral("O campo Tipo de Operação deve ser preenchido!"));
    int steps = 0;
    // The callback reports progress; the maximum is the number of items.
    const Outcome r = xml->Validate(QStringLiteral("1"), [&steps](int, int maximum) {
        EXPECT_EQ(maximum, 6);
        ++steps;
    });
    // Found items give their own kind of outcome with no message, as the list itself is what the
    // user is shown.
    EXPECT_EQ(r.kind, Outcome::NotFound);
    EXPECT_TRUE(r.message.isEmpty());
    // One call for each of the six items and one more.
    EXPECT_EQ(steps, 7);
    EXPECT_FALSE(xml->ImportEnabled());
    // In the order of the file, with the rice and the soap left out.
    EXPECT_EQ(missingReferences(), (QStringList{QStringLiteral("NEW-1"), QStringLiteral("NM-11"), QStringLiteral("QJ-08"),
                                                 QStringLiteral("FJ-02")}));
    // missingReferences() has run to the end of the list, so the cursor has to go back.
    xml->cdsValidateProduct->First();
    // Without a product there is nothing to take markup or margin from, and both stay empty rather
    // than 0.
    EXPECT_TRUE(missing("IDB_MRKP")->asString().isEmpty());
    EXPECT_TRUE(missing("IDB_MARGIN")->asString().isEmpty());
    // Unit value and quantity come from the file, so they are there even when the product is not.
    EXPECT_EQ(missing("IDB_VLRUNIT")->asMoney(), money("3"));
    EXPECT_EQ(missing("IDB_QUANTIDY")->asMoney(), money("2"));
    xml->cdsValidateProduct->Next();
    EXPECT_TRUE(missing("IDB_MRKP")->asString().isEmpty()) << "no markup recorded";
    // The margin is recorded for this product, so just the markup is why it is listed.
    EXPECT_EQ(missing("IDB_MARGIN")->asString(), QStringLiteral("40"));
    xml->cdsValidateProduct->Next();
    // This one has its markup; it is the quantity of 0 that puts it on the list.
    EXPECT_EQ(missing("IDB_MRKP")->asString(), QStringLiteral("30"));
    // No row is marked at first; the mark is what the quick registration goes by.
    EXPECT_TRUE(missing("X")->asString().isEmpty());

    // The beginning of a reference is enough, and the cursor moves to the row found.
    EXPECT_TRUE(xml->LocateReference(QStringLiteral("FJ")));
    EXPECT_EQ(missing("IDB_COD")->asString(), QStringLiteral("FJ-02"));
    EXPECT_FALSE(xml->LocateReference(QStringLiteral("ZZ")));
    // While the validation has findings, the import does nothing and gives no message of its own.
    EXPECT_EQ(xml->ImportClicked(QStringLiteral("1"), QStringLiteral("COMPRA")).kind, Outcome::Nothing);
}

// Three settings of the same good item: the company the invoice is for, a company whose state has
// no rule, and a recipient in another state. Just the first may open the import.
TEST_F(XmlImport, theFiscalChecksUseTheInvoicesCompanyAndTheRecipientsState)
{
    XmlDocument doc;
    doc.items = {kRiceItem};
    // Logged on in Curitiba, the invoice is the São Paulo company's (COMPANY): the
    // figure's rule for São Paulo is the one that counts.
    CurrentSession().logOn(path, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA SILVA"), 1},
                           {kBranch, QStringLiteral("22333444000155")});
    ASSERT_TRUE(load(doc).ok());
    EXPECT_TRUE(xml->Validate(QStringLiteral("1")).ok());
    EXPECT_TRUE(xml->ImportEnabled());
    // The code alone is not enough: the description of the operation must be there too.
    EXPECT_EQ(xml->ImportClicked(QStringLiteral("1"), QString()).text(),
              QStringLiteral("O campo Tipo de Operação deve ser preenchido!"));
    EXPECT_TRUE(xml->ImportClicked(QStringLiteral("1"), QStringLiteral("COMPRA PARA REVENDA")).ok());

    // The invoices entered for the Curitiba company: its state has no rule.
    setParameter(QStringLiteral("COMPANY"), QStringLiteral("2"));
    // Built again after the parameter has changed, so that the new company is the one in force;
    // the earlier object was made under the old value.
    xml = std::make_unique<XmlPurchaseImport>(*dm, *suppliers);
    ASSERT_TRUE(load(doc).ok());
    Outcome r = xml->Validate(QStringLiteral("1"));
    // This message names the product by its id in the shop, while the one about the CFOP further
    // down uses the supplier's reference.
    EXPECT_EQ(r.text(), QStringLiteral("Figura Fiscal inválida para o produto [  1 - ITEM ARZ-01 ]"));
    EXPECT_FALSE(xml->ImportEnabled());
    setParameter(QStringLiteral("COMPANY"), QStringLiteral("1"));
    // Back to the first company, so that the next refusal can come from the recipient's state
    // alone.
    xml = std::make_unique<XmlPurchaseImport>(*dm, *suppliers);

    // Sent to Paraná: no rule of the figure leads there.
    doc.file.edit = [](QByteArray& x) {
        // The issuer's address has the same UF element, so the search starts at the recipient's
        // address. 11 is the length of "<UF>SP</UF>".
        const qsizetype dest = x.indexOf("<enderDest>");
        x.replace(x.indexOf("<UF>SP</UF>", dest), 11, "<UF>PR</UF>");
    };
    ASSERT_TRUE(load(doc).ok());
    r = xml->Validate(QStringLiteral("1"));
    EXPECT_EQ(r.text(), QStringLiteral("Produto [ARZ-01 - ITEM ARZ-01 ] com CFOP do Tipo da Operação Inexistente na Figura Fiscal!"));
    // Names the field the user has to correct, here the operation type.
    EXPECT_EQ(r.field, QStringLiteral("TPT_ID"));
    EXPECT_FALSE(xml->ImportEnabled());

    EXPECT_EQ(xml->TypeOperationEntered(QStringLiteral("1")).value, QStringLiteral("COMPRA PARA REVENDA"));
    // Type 5 exists but is not accepted as the operation of a purchase, while the plain lookup
    // below still gives its name.
    EXPECT_EQ(xml->TypeOperationEntered(QStringLiteral("5")).text(), QStringLiteral("Tipo de Operação Inválida!"));
    EXPECT_EQ(xml->TypeOperationDescription(QStringLiteral("5")), QStringLiteral("PEDIDO DE VENDA"));
    // An empty code gives an empty description, not a message.
    EXPECT_TRUE(xml->TypeOperationDescription(QString()).isEmpty());
}

// Follows one file all the way: load, validation, hand-over, posting, stock, and then the same
// file once more. The order matters, as the later refusal depends on the invoice posted here.
TEST_F(XmlImport, theHandOverStartsAnOutsideInvoiceThatPostsWithItsXmlAndIsNotImportedTwice)
{
    XmlDocument doc;
    doc.items = {kRiceItem, kBeansItem};
    // 600 characters, 100 more than the invoice's remark takes.
    doc.additionalInfo = QString(600, QLatin1Char('A'));
    // Beans without a bar code of their own get the supplier's.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = NULL WHERE PRD_ID = 2"));
    ASSERT_TRUE(load(doc).ok());
    ASSERT_TRUE(xml->Validate(QStringLiteral("1")).ok());
    const Outcome r = handOver();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("gravado no cadastro do(s) produto(s): 2 (7891000200209)")))
        << r.message.toStdString();
    // The cut of the remark is told to the user, not made silently.
    EXPECT_TRUE(r.message.contains(QStringLiteral("passam de 500 caracteres"))) << r.message.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT PRD_BARCODE FROM PRODUCT WHERE PRD_ID = 2")).toString(),
              QStringLiteral("7891000200209"));

    // The hand-over does not save: it leaves a new invoice open for the user to complete and post.
    EXPECT_TRUE(dm->Editing());
    // Tells the entry that its items came from a file.
    EXPECT_TRUE(entry->ItemsImported);
    EXPECT_EQ(field("DVB_THIRD")->asString(), QStringLiteral("T"));
    EXPECT_EQ(field("SUP_ID")->asInteger(), kPaulista);
    EXPECT_EQ(field("TPT_ID")->asInteger(), kPurchase);
    EXPECT_EQ(field("DVB_NUMBER")->asInteger(), 5001);
    EXPECT_EQ(field("DVB_SERIE")->asString(), QStringLiteral("1"));
    EXPECT_EQ(field("DVB_MODELNFE")->asString(), QStringLiteral("55"));
    EXPECT_EQ(field("DVB_KEYACCESS")->asString(), xml->AccessKey());
    EXPECT_EQ(field("DVB_DATE")->asDate(), QDate(2024, 3, 15));
    // The file's issue date is used for the delivery date as well.
    EXPECT_EQ(field("DVB_DATEDELIVERY")->asDate(), QDate(2024, 3, 15));
    // The first 500 characters are kept and the rest is dropped.
    EXPECT_EQ(field("DVB_OBS")->asString(), QString(500, QLatin1Char('A')));
    ClientDataSet* stored = dm->cdsXmlBuy;
    ASSERT_EQ(stored->RecordCount(), 1);
    EXPECT_EQ(stored->FieldByName(QStringLiteral("DVB_STATUS"))->asString(), QStringLiteral("T"));
    // The stored XML must equal the file byte for byte, as a signed document would no longer
    // verify after a change in formatting.
    EXPECT_EQ(stored->FieldByName(QStringLiteral("DVB_XML"))->asBytes(), xml->Document().xml);
    ASSERT_EQ(dm->cdsItemDriveBuy->RecordCount(), 2);

    const Outcome posted = post();
    ASSERT_TRUE(posted.ok()) << posted.text().toStdString();
    const int id = invoiceId();
    // 50.00 for the rice and 26.00 for the beans.
    EXPECT_EQ(money(value(QStringLiteral("SELECT DVB_VALUETOTGERAL FROM DRIVEBUY WHERE DVB_ID = :ID"), {{QStringLiteral("ID"), id}})),
              money("76.00"));
    EXPECT_EQ(value(QStringLiteral("SELECT DVB_STATUS FROM DRIVEBUYXML WHERE DVB_ID = :ID"), {{QStringLiteral("ID"), id}}).toString(),
              QStringLiteral("T"));
    // The stock moves with the posting, by the quantities in the file.
    EXPECT_EQ(directStock(kRice), money("10"));
    EXPECT_EQ(directStock(kBeans), money("4"));

    // The same file again: refused while the invoice lives, allowed once it is deleted.
    ASSERT_TRUE(load(doc).ok());
    ASSERT_TRUE(xml->Validate(QStringLiteral("1")).ok());
    // Load and validation accept the file again; it is the hand-over that looks for an invoice
    // already entered.
    EXPECT_EQ(handOver().text(), QStringLiteral("NF-E já existente no sistema!"));
    // Deleting an invoice means setting it to status I, so the check for an existing one must pass
    // over such rows. Its stock rows are voided along with it to keep the ledger in step.
    exec(QStringLiteral("UPDATE DRIVEBUY SET DVB_STATUS = 'I' WHERE DVB_ID = :ID"), {{QStringLiteral("ID"), id}});
    exec(QStringLiteral("UPDATE PRODUCTXSTOCK SET PRS_STATUS = 'I' WHERE DVB_ID = :ID"), {{QStringLiteral("ID"), id}});
    // Goes on from the validation above: the refused hand-over has left the loaded file as it was.
    EXPECT_TRUE(handOver().ok());
    // The invoice is open again and is dropped, so the test does not end in the middle of an edit.
    entry->CancelEdit();
}

// One bar code may not end up on two products. The clash costs just the bar code, not the invoice.
TEST_F(XmlImport, aBarcodeAnotherProductHoldsIsNotWrittenAndTheImportSaysSo)
{
    XmlDocument doc;
    doc.items = {kRiceItem, kBeansItem};
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = NULL WHERE PRD_ID = 2"));
    // Puts the beans' code from the file on the water, so that the two products compete for it.
    exec(QStringLiteral("UPDATE PRODUCT SET PRD_BARCODE = '7891000200209' WHERE PRD_ID = :P"), {{QStringLiteral("P"), kWater}});
    ASSERT_TRUE(load(doc).ok());
    ASSERT_TRUE(xml->Validate(QStringLiteral("1")).ok());
    const Outcome r = handOver();
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
    // The outcome is a success that carries a warning, so a caller that checks ok() alone would
    // not show the clash.
    EXPECT_TRUE(r.warns);
    EXPECT_EQ(r.message, QStringLiteral("Código de barras 7891000200209 não gravado no produto 2\nO código já é do produto %1.")
                             .arg(kWater));
    // Still null: the product is left as it was, without a code.
    EXPECT_TRUE(value(QStringLiteral("SELECT PRD_BARCODE FROM PRODUCT WHERE PRD_ID = 2")).isNull());
    // The invoice goes on with both items.
    EXPECT_TRUE(dm->Editing());
    EXPECT_EQ(dm->cdsItemDriveBuy->RecordCount(), 2);
    entry->CancelEdit();
}

// The data can change between validation and hand-over, so the hand-over looks each product up
// again and does not trust the earlier result.
TEST_F(XmlImport, aHandOverStopsAtAnItemWhoseProductWentAway)
{
    XmlDocument doc;
    doc.items = {kRiceItem, kBeansItem};
    ASSERT_TRUE(load(doc).ok());
    ASSERT_TRUE(xml->Validate(QStringLiteral("1")).ok());
    // Ends the link between the supplier's reference and the beans after the validation has
    // passed.
    exec(QStringLiteral("UPDATE PRODUCTXSUPPLIER SET PDS_STATUS = 'I' WHERE PDS_ID = 2"));
    EXPECT_EQ(handOver().text(),
              QStringLiteral("Produto [7891000200209 - ITEM FJ-02 ] com a referência do fornecedor ou margem de lucro não "
                             "preenchido!"));
    // The rice before it was in order, yet no invoice with one item may be left behind: the
    // dataset is not even open.
    EXPECT_FALSE(dm->Editing());
    EXPECT_FALSE(dm->cdsDriveBuy->Active());
}

// The lookup for many items at once has to give each the product it would get if asked alone,
// whatever else is in the same question.
TEST_F(XmlImport, aLargeDocumentsItemsFindTheirProductsAsEachOneAlone)
{
    // A second row of the rice's reference, carrying another bar code, for the water.
    exec(QStringLiteral("INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS, PDS_BARCODE) "
                        "VALUES (12, 9, 10, 'ARZ-01', 'A', '7890000000017')"));
    const struct {
        const char* reference;
        const char* ean;
        // 0 means that no product may be found.
        int product;
    } known[] = {
        {"ARZ-01", "7891000100103", kRice},  {"ARZ-01", "", kRice},         {"ARZ-01", "7890000000017", kWater},
        {"ARZ-01", "7890000000024", 0},      {"  qj-08 ", "", kCheese},      {"sb-10", "SEM GTIN", kSoap},
        {"SB-10", "", kSoap},                {"PR-FEIJAO", "", 0},           {"", "7891000200209", 0},
    };
    // Unknown references between them, enough for the questions to come in several
    // chunks, and a reference asked twice.
    QList<std::pair<QString, QString>> asked;
    // Filled side by side with the questions, so that index i of one belongs to index i of the
    // other.
    QList<int> expected;
    // Even places ask for something unknown, odd ones go through the nine known entries in turn,
    // 65 questions that come round about seven times.
    for (int i = 0; i < 130; ++i) {
        if (i % 2 == 0) {
            // The remainder makes places 100 to 128 ask again for ZZ-0 to ZZ-28, so unknown
            // references repeat as well.
            asked.append({QStringLiteral("ZZ-%1").arg(i % 100), QString()});
            expected << 0;
        } else {
            // Place 9 gives 9 / 2 = 4, the fifth entry, which is the cheese. An empty or "SEM
            // GTIN" code leaves the reference to decide, an unknown code rules the product out,
            // and a code without a reference finds nothing.
            const auto& k = known[(i / 2) % std::size(known)];
            asked.append({QString::fromLatin1(k.reference), QString::fromLatin1(k.ean)});
            expected << k.product;
        }
    }
    const QList<XmlPurchaseImport::ReferenceMatch> found = xml->FindByReferences(10, asked);
    // Every question has an answer at its own place, found or not; the loop below indexes by that.
    ASSERT_EQ(found.size(), asked.size());
    for (qsizetype i = 0; i < asked.size(); ++i)
        EXPECT_EQ(found[i].productId, expected[i]) << i << ' ' << asked[i].first.toStdString() << ' '
                                                   << asked[i].second.toStdString();
    // Asked as "  qj-08 " in lower case with blanks, answered in the spelling of the table.
    EXPECT_EQ(found[9].reference, QStringLiteral("QJ-08")) << "the reference as stored";
    EXPECT_TRUE(xml->FindByReferences(0, asked).first().productId == 0) << "no supplier, no product";
}

// Three parts: starting needs a marked product, the first values come from the shop's parameters,
// and each field is checked with its own message.
TEST_F(XmlImport, quickRegistrationStartsFromTheParametersAndChecksItsFieldsInOrder)
{
    XmlDocument doc;
    doc.items = {{.reference = QStringLiteral("NEW-1"), .quantity = "2", .unit = "3.00"}};
    ASSERT_TRUE(load(doc).ok());
    EXPECT_EQ(xml->Validate(QStringLiteral("1")).kind, Outcome::NotFound);
    QuickProductRegistration quick(*xml, *products);
    // The list has a row, but none is marked yet.
    EXPECT_EQ(quick.CanStart().text(), QStringLiteral("Produto(s) não selecionado(s)!"));

    struct Defaults {
        const char* classification;
        const char* figure;
        const char* markup;
        const char* margin;
        QuickProduct expected;
    };
    // "0" stands for a parameter not set and leaves the codes empty and the amounts zero. In the
    // second set the single classification 1 is resolved into section, group and sub-group.
    const Defaults defaults[] = {
        {"0", "0", "0", "", {}},
        {"1", "2", "35", "12.5",
         {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"), Money(), money("35"),
          money("12.5")}},
    };
    // The same registration object is used for both sets, so the parameters have to be read at
    // each call and not once at the start.
    for (const Defaults& d : defaults) {
        SCOPED_TRACE(d.classification);
        for (const auto& [code, v] : {std::pair{"SESGRUSUB", d.classification}, std::pair{"FIGUREFISCAL", d.figure},
                                      std::pair{"MARKUP", d.markup}, std::pair{"MARGEM", d.margin}})
            putParameter(QString::fromLatin1(code), QString::fromLatin1(v));
        const QuickProduct v = quick.Defaults();
        EXPECT_EQ(v.section, d.expected.section);
        EXPECT_EQ(v.group, d.expected.group);
        EXPECT_EQ(v.subGroup, d.expected.subGroup);
        EXPECT_EQ(v.figure, d.expected.figure);
        EXPECT_EQ(v.markup, d.expected.markup);
        EXPECT_EQ(v.margin, d.expected.margin);
    }

    // Section, group, sub-group, figure, sale price, markup and margin, in that order; the checks
    // below each spoil one of them.
    const QuickProduct valid{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), money("9.90"),
                             money("30"), money("40")};
    struct Check {
        const char* name;
        // Changes a single field, so the message can come from that field alone.
        std::function<void(QuickProduct&)> change;
        const char* field;
        const char* message;
    };
    // Each code has two messages, one for an empty field and one for a code that does not exist. A
    // group is looked up within its section, and a sale price of zero counts as not filled in.
    const Check checks[] = {
        {"no section", [](QuickProduct& v) { v.section.clear(); }, "SSP_ID", "O Campo Sessão deve ser preenchido!"},
        {"unknown section", [](QuickProduct& v) { v.section = QStringLiteral("7"); }, "SSP_ID", "O campo Sessão é inválido"},
        {"no group", [](QuickProduct& v) { v.group.clear(); }, "GRP_ID", "O Campo Grupo deve ser preenchido!"},
        {"a group of no such section", [](QuickProduct& v) { v.group = QStringLiteral("2"); }, "GRP_ID",
         "O campo grupo é inválido"},
        {"no sub-group", [](QuickProduct& v) { v.subGroup.clear(); }, "SBG_ID", "O Campo Sub Grupo deve ser preenchido!"},
        {"unknown sub-group", [](QuickProduct& v) { v.subGroup = QStringLiteral("5"); }, "SBG_ID", "O campo Sub Grupo é inválido"},
        {"no figure", [](QuickProduct& v) { v.figure.clear(); }, "FGA_ID", "O Campo Figura Fiscal deve ser preenchido!"},
        {"unknown figure", [](QuickProduct& v) { v.figure = QStringLiteral("99"); }, "FGA_ID", "O campo Figura Fiscal é inválido"},
        {"a sale price of 0", [](QuickProduct& v) { v.salePrice = Money(); }, "PRD_PRICESALE",
         "O Campo Preço de Venda deve ser preenchido!"},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        // A fresh copy for every case, or the changes would add up and the first one would answer
        // for all.
        QuickProduct v = valid;
        c.change(v);
        const Outcome r = quick.Check(v);
        // The outcome names the field, so that a window can take the user to it.
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
    EXPECT_TRUE(quick.Check(valid).ok());
    EXPECT_EQ(quick.CodeEntered(QuickProductRegistration::Code::Group, valid).value, QStringLiteral("GRAOS"));
    QuickProduct unknownFigure = valid;
    unknownFigure.figure = QStringLiteral("99");
    // The check on leaving the field calls it "Figura", the check of the whole form "Figura
    // Fiscal"; the two texts are separate.
    EXPECT_EQ(quick.CodeEntered(QuickProductRegistration::Code::Figure, unknownFigure).text(),
              QStringLiteral("O campo Figura é inválido"));
}

TEST_F(XmlImport, quickRegistrationCreatesOrUpdatesTheMarkedProductsAndTheValidationThenFindsThem)
{
    // Ean13 completes the 12 digits with their check digit, so the code passes as a real EAN-13.
    const QString newEan = Ean13(QStringLiteral("789555000001"));
    XmlDocument doc;
    doc.items = {
        // Rice by its bar code under a reference the supplier has not used yet: updated.
        {.reference = QStringLiteral("ARZ-NOVO"), .ean = QStringLiteral("7891000100103"), .quantity = "1", .unit = "5.00"},
        {.reference = QStringLiteral("NEW-1"), .ean = newEan, .quantity = "2", .unit = "3.00",
         .description = QStringLiteral("Arroz Integral 1kg")},
        {.reference = QStringLiteral("NEW-2"), .ean = QStringLiteral("SEM GTIN"), .quantity = "1", .unit = "4.00",
         .ncm = QStringLiteral("22011000")},
        {.reference = QStringLiteral("NEW-3"), .ean = QString(), .quantity = "1", .unit = "4.00"},
        {.reference = QStringLiteral("NEW-4"), .ean = Ean13(QStringLiteral("789555000002")), .quantity = "1", .unit = "4.00",
         .ncm = QStringLiteral("17019900")},
        {.reference = QStringLiteral("NEW-5"), .ean = Ean13(QStringLiteral("789555000003")), .quantity = "1", .unit = "4.00"},
    };
    ASSERT_TRUE(load(doc).ok());
    ASSERT_EQ(xml->Validate(QStringLiteral("1")).kind, Outcome::NotFound);
    // All six are listed, including the rice: its bar code is known, but not under this reference.
    ASSERT_EQ(xml->NotFoundCount(), 6);
    // Every row but the last marked.
    ClientDataSet* list = xml->cdsValidateProduct;
    // Marks rows 1 to 5. The loop ends before row 6 is edited, so NEW-5 stays unmarked and shows
    // that unmarked rows are left alone.
    for (list->First(); !list->Eof(); list->Next()) {
        if (list->RecNo() == 6)
            break;
        // Each mark is posted before the cursor moves on to the next row.
        list->Edit();
        list->FieldByName(QStringLiteral("X"))->setAsString(QStringLiteral("X"));
        list->Post();
    }
    QuickProductRegistration quick(*xml, *products);
    ASSERT_TRUE(quick.CanStart().ok());
    const QuickProduct values{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), money("9.90"),
                              money("30"), money("40")};
    // One product that cannot be saved does not stop the others: the result lists just the
    // failures, and NEW-5 is not among them as it was never tried.
    const QList<Outcome> failures = quick.RegisterMarked(values);
    ASSERT_EQ(failures.size(), 1) << failures[0].text().toStdString();
    EXPECT_EQ(failures[0].message, QStringLiteral("Erro ao salvar cadastro rápido!"));
    // The genre is the first two digits of the NCM, 17 of 17019900, and no such genre is
    // registered in the shop.
    EXPECT_TRUE(failures[0].reason.contains(QStringLiteral("[NEW-4 - ITEM NEW-4] O Gênero 17 do NCM 17019900 não está cadastrado!")))
        << failures[0].reason.toStdString();

    // The existing product is changed in place: its sale price goes from 25.90 to the 9.90
    // entered.
    const DbResult rice = db.query(QStringLiteral("SELECT SBG_ID, PRD_PRICESALE, PRD_MARKUP FROM PRODUCT WHERE PRD_ID = 1"));
    EXPECT_EQ(rice.value(0, 0).toInt(), 1);
    EXPECT_EQ(money(rice.value(0, 1)), money("9.90"));
    // The new reference is added to the rice as a link of its own with the file's bar code, which
    // lets the next validation find it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRODUCTXSUPPLIER WHERE PRD_ID = 1 AND PDS_IDSUP = 'ARZ-NOVO' "
                                   "AND PDS_BARCODE = '7891000100103' AND SUP_ID = 10")),
              1);
    // Products above 11 are those created here. The left join keeps a product that got no supplier
    // reference, which an inner join would hide.
    const DbResult created = db.query(QStringLiteral(
        "SELECT PRD.PRD_DESCRIPTION, PRD.PRD_BARCODE, PRD.PRG_ID, PRD.PRD_EMBBUY, PRD.PRD_EMBSALE, PRD.PRD_ORIGEM, "
        "PRD.PRD_TIKET, PRD.FGA_ID, PDS.PDS_IDSUP, PDS.PDS_BARCODE FROM PRODUCT PRD LEFT JOIN PRODUCTXSUPPLIER PDS "
        "ON PDS.PRD_ID = PRD.PRD_ID WHERE PRD.PRD_ID > 11 ORDER BY PRD.PRD_ID"));
    // NEW-1, NEW-2 and NEW-3. The rice was updated, NEW-4 failed and NEW-5 was not marked.
    ASSERT_EQ(created.rowCount(), 3);
    // The file has "Arroz Integral 1kg"; descriptions are stored in capitals.
    EXPECT_EQ(created.value(0, 0).toString(), QStringLiteral("ARROZ INTEGRAL 1KG"));
    EXPECT_EQ(created.value(0, 1).toString(), newEan);
    EXPECT_EQ(created.value(0, 2).toInt(), 10);
    // Buying and selling unit are both UND; joining the two values checks them in one comparison.
    EXPECT_EQ(created.value(0, 3).toString() + created.value(0, 4).toString(), QStringLiteral("UNDUND"));
    EXPECT_EQ(created.value(0, 5).toString() + created.value(0, 6).toString(), QStringLiteral("NCS"));
    EXPECT_EQ(created.value(0, 8).toString(), QStringLiteral("NEW-1"));
    // The bar code is stored twice, on the product and on its link to the supplier.
    EXPECT_EQ(created.value(0, 9).toString(), newEan);
    // "SEM GTIN": no bar code, but the supplier's reference.
    EXPECT_TRUE(created.value(1, 1).isNull() || created.value(1, 1).toString().isEmpty());
    // 22 are the first two digits of the item's NCM, 22011000.
    EXPECT_EQ(created.value(1, 2).toInt(), 22);
    EXPECT_EQ(created.value(1, 8).toString(), QStringLiteral("NEW-2"));
    // No EAN at all: no reference either.
    EXPECT_TRUE(created.value(2, 8).isNull());

    // The import object has to see the new links in the database without loading the file again.
    EXPECT_EQ(xml->Validate(QStringLiteral("1")).kind, Outcome::NotFound);
    // The rice, NEW-1 and NEW-2 are now found. NEW-3 has a product but no supplier reference to
    // find it by, NEW-4 was not saved, and NEW-5 was left out.
    EXPECT_EQ(missingReferences(), (QStringList{QStringLiteral("NEW-3"), QStringLiteral("NEW-4"), QStringLiteral("NEW-5")}));
}

} // namespace
