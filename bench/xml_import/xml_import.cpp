// Supplier NF-e files imported as purchase invoices, two figures over the same files:
//  1. reading each file through the supplier-document reader (parse with its bounds,
//     the signed infNFe, the key's checks, the fields of the three import datasets)
//     beside parsing the same bytes bare with libxml2 (xmlReadMemory) and walking the
//     same elements for their texts (aim: at most 1.5 times);
//  2. importing each file headless as the invoice window does (load into the
//     datasets, the two validation phases, the hand-over through the item editor's
//     rules, "Gravar" with its payables, price rows and stock credits) beside the
//     bare parse plus plain prepared inserts of the rows that import stored, in one
//     transaction per file through platform/db (aim: at most 3 times).
// The files are made first: from TestDocuments' NF-e, 20 goods items each, from 50
// suppliers of the shop, signed with TestSigner's certificate as an nfeProc and
// checked against the official schemas; the suppliers, products and references are
// in the shop. The two sides of each figure take turns round by round. After each
// tenth of the files the peak memory and that round's times are printed: once the
// engine's page caches are full (a few hundred files) both stay flat in the number
// of files. Prints the figures and the ratios; asserts nothing.
//     build/bench/bench_xml_import [files]

#include "bench/support/ShopBench.h"
#include "bench/support/StoredRows.h"
#include "core/base/MessageRecorder.h"
#include "core/session/Session.h"
#include "platform/base/FirebirdEnv.h"
#include "platform/db/DbConnection.h"
#include "platform/fiscal/NfeXmlReader.h"
#include "platform/fiscal/SchemaValidator.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/testsupport/TestSupplierFiles.h"
#include "purchasing/DriveBuyEntry.h"
#include "purchasing/DriveBuyPosting.h"
#include "purchasing/ItemDriveBuyEntry.h"
#include "purchasing/TDmDriveBuy.h"
#include "purchasing/XmlInvoiceHandOver.h"
#include "purchasing/XmlPurchaseImport.h"
#include "registrations/ProductService.h"
#include "registrations/TDmProduct.h"
#include "registrations/TDmSupplier.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdio>

namespace {

using ShopBench::Check;
using ShopBench::CreateSchemaDatabase;
using ShopBench::Params;
using ShopBench::PlainInserts;
using ShopBench::ReadInvoiceRows;
using ShopBench::SeedPurchaseShop;
using ShopBench::StoredRows;

// These sizes give 50 x 400 = 20,000 products, one for each supplier reference. kRounds also sets
// the least number of files that main accepts.
constexpr int kItems = 20;
constexpr int kSuppliers = 50;
constexpr int kReferencesPerSupplier = 400;
constexpr int kRounds = 10;

// Builds the 14-digit document of a supplier counted from zero: supplier 7 gives 21000007000100.
// buildShop stores it and supplierFile issues with it, so both must take it from here for the
// file's issuer to match a row of SUPPLIER.
QString supplierDocument(int supplier)
{
    return QStringLiteral("21") + QStringLiteral("%1").arg(supplier, 6, 10, QLatin1Char('0')) + QStringLiteral("000100");
}

// Picks the product id for an item, within the 400 ids that buildShop gave the file's supplier.
// File 53, item 2: supplier 3, offset (371 + 26) % 400 = 397, product 1200 + 1 + 397 = 1598. Since
// 13 and 400 share no factor, the items of one file are distinct products as long as kItems stays
// at or below 400.
int productOf(int file, int item)
{
    const int supplier = file % kSuppliers;
    return supplier * kReferencesPerSupplier + 1 + (file * 7 + item * 13) % kReferencesPerSupplier;
}

QString buildShop(const QString& home)
{
    const QString path = home + QStringLiteral("/shop.fdb");
    // Forced writes are off here, and main copies this finished file for both sides, so neither
    // gains from how its database was made.
    CreateSchemaDatabase(path, ForcedWrites::Off);
    DbConnection db(Params(path));
    SeedPurchaseShop(db);
    DbTransaction tx = db.begin();
    DbStatement supplier = db.prepare(QStringLiteral(
        "INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_DOC, CIT_ID, SUP_STATUS, SUP_OPTSIMPLES, SUP_TYPE) "
        "VALUES (:ID, :NAME, :DOC, 1, 'A', 'N', 1)"));
    // A name used twice takes one value: :D fills both description and reference text, so execute
    // passes three values here, in the order in which the names first appear. The reference insert
    // below does the same with :ID.
    DbStatement product = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCT (PRD_ID, GRP_ID, PRG_ID, FGA_ID, PRD_DESCRIPTION, PRD_DESCREFERENCE, PRD_BARCODE, PRD_STATUS, "
        "PRD_CONTROLSTOCK, PRD_PRICESALE, PRD_TYPEDISCOUNT, PRD_EMBSALE, PRD_ORIGEM, PRD_MARKUP, PRD_MRGLUCRO, PRD_IPI) "
        "VALUES (:ID, 1, 1, 1, :D, :D, :EAN, 'A', 'S', 9.90, 'P', 'UND', 'NC', 30, 40, 0)"));
    DbStatement reference = db.prepare(QStringLiteral(
        "INSERT INTO PRODUCTXSUPPLIER (PDS_ID, PRD_ID, SUP_ID, PDS_IDSUP, PDS_STATUS) VALUES (:ID, :ID, :SUP, :REF, 'A')"));
    // s counts from zero while SUP_ID is s + 1; supplierDocument and productOf work with the
    // zero-based number. Mixing the two would attach references to the neighbouring supplier.
    for (int s = 0; s < kSuppliers; ++s) {
        supplier.execute(tx, QVariantList{s + 1, QStringLiteral("FORNECEDOR %1").arg(s + 1), supplierDocument(s)});
        for (int r = 1; r <= kReferencesPerSupplier; ++r) {
            // The same formula as productOf, with r running from 1 to 400. Product 1598 gets the
            // 13-digit barcode 7800000001598 and the supplier reference R1598, the code
            // supplierFile writes as cProd.
            const int p = s * kReferencesPerSupplier + r;
            product.execute(tx, QVariantList{p, QStringLiteral("PRODUTO %1").arg(p),
                                             QStringLiteral("78%1").arg(p, 11, 10, QLatin1Char('0'))});
            reference.execute(tx, QVariantList{p, s + 1, QStringLiteral("R%1").arg(p)});
        }
    }
    tx.commit();
    // The suppliers were inserted with ids chosen here, so their sequence row is set to the
    // highest one used, 50.
    db.execute(QStringLiteral("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_VALUE, SEQ_STATUS) VALUES ('SUP_ID', :V, 'A')"),
               {{QStringLiteral("V"), kSuppliers}});
    // The connection is closed before the path is handed back because main copies the database as
    // a plain file, which needs its pages written out and no engine still holding it.
    db.close();
    return path;
}

// One supplier's file: TestDocuments' NF-e to the shop, its items goods of the shop's
// references, totals that add up.
QByteArray supplierFile(int file, const SigningCertificate& certificate)
{
    // Suppliers go round by file number, so files 0 and 50 share one. The last argument, file + 1,
    // differs for each file, which keeps two documents of one supplier apart.
    NfeDocument d = TestDocuments::nfe(1, supplierDocument(file % kSuppliers), file + 1);
    d.ide.idDest = QStringLiteral("1");
    d.ide.NFref.clear();
    NfeDocument::Dest dest;
    dest.CNPJ = QStringLiteral("12345678000195");
    dest.xNome = QStringLiteral("LOJA");
    // The recipient borrows the issuer's address, so both parties are in the same state.
    dest.enderDest = d.emitente.enderEmit;
    dest.indIEDest = QStringLiteral("9");
    d.dest = dest;
    d.autXML.clear();
    // The model has to be a copy, not a reference: the next line empties the list it comes from.
    // The totals are reset as well, because the loop adds to them.
    const NfeDocument::Item model = d.det.first();
    d.det.clear();
    d.total = {};
    auto& t = d.total.ICMSTot;
    for (int i = 0; i < kItems; ++i) {
        NfeDocument::Item item = model;
        const int product = productOf(file, i);
        item.nItem = 0;
        // cProd repeats the PDS_IDSUP stored by buildShop for this product. The barcode is
        // declared absent although the product has one in the shop, so the item can't be
        // recognised by its EAN.
        item.prod.cProd = QStringLiteral("R%1").arg(product);
        item.prod.cEAN = QStringLiteral("SEM GTIN");
        item.prod.cEANTrib = item.prod.cEAN;
        item.prod.xProd = QStringLiteral("PRODUTO %1").arg(product);
        item.prod.qCom = Money::fromInt(3);
        item.prod.qTrib = item.prod.qCom;
        // Prices are in cents and rise by ten per item, from 1.90 to 3.80. Item 2 costs 2.10, so
        // three of them make 6.30. The line value is computed from the same integers and therefore
        // needs no rounding.
        item.prod.vUnCom = ExactDecimal::fromMoney(Money::fromScaled(190 + i * 10, 2));
        item.prod.vUnTrib = item.prod.vUnCom;
        item.prod.vProd = Money::fromScaled((190 + i * 10) * 3, 2);
        // Discount and freight are removed here and the IPI group is emptied below, so that the
        // invoice total can equal the sum of the line values.
        item.prod.vDesc.reset();
        item.prod.vFrete.reset();
        item.imposto.ICMSUFDest = NfeTaxGroup();
        // The tax is 18% of the line value, rounded to cents: 6.30 gives 1.134, stored as 1.13.
        // Each line is rounded before it is added to the total, so the total equals the sum of the
        // amounts written in the items.
        item.imposto.ICMS = NfeTaxGroup::icms(QStringLiteral("0"), QStringLiteral("00"))
                                .set(QStringLiteral("modBC"), QStringLiteral("3"))
                                .set(QStringLiteral("vBC"), item.prod.vProd)
                                .set(QStringLiteral("pICMS"), Money::fromInt(18))
                                .set(QStringLiteral("vICMS"), item.prod.vProd.mul(Money::fromScaled(18, 2), Rounding::HalfEven)
                                                                  .rounded(2, Rounding::HalfEven));
        item.imposto.IPI = NfeTaxGroup();
        item.imposto.PIS = NfeTaxGroup::pis(QStringLiteral("08"));
        item.imposto.COFINS = NfeTaxGroup::cofins(QStringLiteral("08"));
        t.vProd += item.prod.vProd;
        t.vBC += item.imposto.ICMS.value(QStringLiteral("vBC")).value_or(Money());
        t.vICMS += item.imposto.ICMS.value(QStringLiteral("vICMS")).value_or(Money());
        d.det << item;
    }
    // This holds because nothing but goods value was put into the items. With 20 items it comes to
    // 171.00. The payment below must follow it, since the base document's payment belonged to
    // other totals.
    t.vNF = t.vProd;
    d.cobr = {};
    d.pag.detPag.first().vPag = t.vNF;
    return TestSupplierFiles::write(d, certificate);
}

// The bare side of the first figure: the same elements the reader takes, their texts
// read as the reader reads them, from a tree libxml2 parses without any bound.
struct BareWalk {
    // Finds the first direct child element of that name, comparing local names and ignoring
    // namespaces. A null parent gives null, so lookups can be chained through optional groups
    // without a test at each level.
    static xmlNode* child(xmlNode* parent, const char* name)
    {
        for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar*>(name)))
                return n;
        return nullptr;
    }
    static QString text(xmlNode* parent, const char* name)
    {
        xmlNode* n = child(parent, name);
        if (!n)
            return QString();
        // xmlNodeGetContent returns a buffer that the caller owns. The text is copied into the
        // QString before the buffer is freed.
        xmlChar* v = xmlNodeGetContent(n);
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(v)).trimmed();
        xmlFree(v);
        return s;
    }
    // Adds up the lengths of the texts, with an absent element counting as zero. The sum has no
    // meaning of its own; it makes the reading of the texts yield a result that the caller uses.
    static int texts(xmlNode* parent, std::initializer_list<const char*> names)
    {
        int n = 0;
        for (const char* name : names)
            n += int(text(parent, name).size());
        return n;
    }

    // Expects an nfeProc that contains an infNFe, the shape supplierFile writes; the loop over the
    // items reads the children of inf directly. Returns the total text length, which main only
    // tests for being above zero.
    static qint64 run(const QByteArray& xml)
    {
        xmlDoc* doc = xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
        Check(doc != nullptr, "the bare parse failed");
        xmlNode* root = xmlDocGetRootElement(doc);
        xmlNode* inf = child(child(root, "NFe"), "infNFe");
        qint64 n = 0;
        xmlChar* id = xmlGetProp(inf, reinterpret_cast<const xmlChar*>("Id"));
        n += QString::fromUtf8(reinterpret_cast<const char*>(id)).size();
        xmlFree(id);
        n += texts(child(inf, "ide"), {"mod", "cUF", "serie", "nNF", "dhEmi"});
        for (const char* party : {"emit", "dest"}) {
            xmlNode* p = child(inf, party);
            n += texts(p, {"CNPJ", "xNome", "xFant", "IE", "IM", "CNAE"});
            // The address element is named after its party, so the first letter chooses: "emit"
            // reads enderEmit, "dest" reads enderDest.
            n += texts(child(p, party[0] == 'e' ? "enderEmit" : "enderDest"),
                       {"xLgr", "nro", "xBairro", "cMun", "xMun", "UF", "CEP", "fone"});
        }
        // det repeats once per item, and child() would find only the first, so the siblings are
        // walked here. Nodes that are not elements, such as white space, are skipped.
        for (xmlNode* det = inf->children; det; det = det->next) {
            if (det->type != XML_ELEMENT_NODE || !xmlStrEqual(det->name, reinterpret_cast<const xmlChar*>("det")))
                continue;
            n += texts(child(det, "prod"),
                       {"cProd", "cEAN", "CFOP", "NCM", "xProd", "qCom", "vUnCom", "vDesc", "vProd", "vOutro", "uTrib", "qTrib"});
            xmlNode* taxes = child(det, "imposto");
            xmlNode* icms = child(taxes, "ICMS");
            // ICMS wraps a group whose name changes with the tax situation, so the first element
            // inside is taken whatever it is called. Names missing from that group, such as CSOSN
            // beside a CST, add nothing.
            for (xmlNode* g = icms ? icms->children : nullptr; g; g = g->next)
                if (g->type == XML_ELEMENT_NODE) {
                    n += texts(g, {"CSOSN", "CST", "vBC", "vBCST", "vICMSST"});
                    break;
                }
            n += texts(child(child(taxes, "IPI"), "IPITrib"), {"vIPI"});
        }
        n += texts(child(child(inf, "total"), "ICMSTot"), {"vBC", "vICMS", "vBCST", "vST", "vFCPST", "vProd", "vFrete", "vSeg",
                                                           "vOutro", "vIPI", "vII", "vPIS", "vCOFINS", "vDesc", "vNF"});
        xmlNode* transport = child(inf, "transp");
        n += texts(transport, {"modFrete"}) + texts(child(transport, "vol"), {"esp", "pesoL", "pesoB"});
        xmlNode* billing = child(inf, "cobr");
        // The generated files have no billing group, so both lookups pass a null parent down and
        // add zero.
        n += texts(child(billing, "fat"), {"vLiq"}) + texts(child(billing, "dup"), {"nDup", "dVenc", "vDup"});
        n += texts(child(inf, "infAdic"), {"infCpl"});
        n += texts(child(child(root, "protNFe"), "infProt"), {"nProt", "xMotivo", "chNFe"});
        xmlFreeDoc(doc);
        return n;
    }
};

// The import as the invoice window runs it, on a connection of its own.
class Importer
{
public:
    // The connection is opened and the data modules are built once for all files, so this cost
    // stays outside the time measured per file.
    explicit Importer(const QString& path)
        : db(Params(path)), dm(db), productData(db), products(productData), suppliers(db), entry(dm, suppliers),
          items(dm, products), xml(dm, suppliers)
    {
    }

    // Everything but the payment, which the clerk keys before "Gravar".
    int import(const QString& file, qint64& elapsed)
    {
        // Adds to elapsed instead of setting it, so the caller can pass one running total for many
        // files. The time is taken in two stretches, with the payment entry between them left out.
        QElapsedTimer clock;
        clock.start();
        Outcome r = xml.LoadXmlFile(file);
        Check(r.ok(), qPrintable(QStringLiteral("load: ") + r.text()));
        r = xml.Validate(QStringLiteral("1"));
        Check(r.ok(), qPrintable(QStringLiteral("validation: ") + r.text()));
        XmlInvoiceHandOver handOver(xml, entry, items);
        r = handOver.Run();
        // The hand-over must leave the invoice open for editing, because the payment is still to
        // be written into that record before posting.
        Check(r.ok() && dm.Editing(), qPrintable(QStringLiteral("hand-over: ") + r.text()));
        elapsed += clock.nsecsElapsed();
        // The field is set first and HeaderEntered called after it, as when a user leaves the
        // field. Both steps fall outside the clock, which starts again from zero at clock.start()
        // below.
        dm.cdsDriveBuy->FieldByName(QStringLiteral("PAY_ID"))->setAsInteger(2);
        Check(entry.HeaderEntered(HeaderKind::Payment).ok(), "payment");
        clock.start();
        DriveBuyPosting posting(dm);
        r = posting.Post({});
        elapsed += clock.nsecsElapsed();
        Check(r.ok(), qPrintable(QStringLiteral("posting: ") + r.text()));
        // Read only after Post has succeeded; main uses this id to fetch the rows that were
        // stored.
        return posting.InvoiceId();
    }

    // Declaration order matters: members are built from top to bottom and destroyed in reverse,
    // and each one below the connection is constructed from members above it. Moving one up would
    // hand it an object not yet constructed.
    DbConnection db;
    TDmDriveBuy dm;
    TDmProduct productData;
    ProductService products;
    TDmSupplier suppliers;
    DriveBuyEntry entry;
    ItemDriveBuyEntry items;
    XmlPurchaseImport xml;
};

// The bare side of the second figure: the file read and parsed, the rows the import
// stored inserted again, one transaction per file.
class PlainImport
{
public:
    explicit PlainImport(const QString& path) : m_db(Params(path)), m_inserts(m_db) {}

    // Everything in here is timed by the caller: reading the file, parsing, preparing, inserting
    // and committing. The tree is freed unused, because the values to insert come from rows.
    void run(const QString& file, const StoredRows& rows)
    {
        QFile f(file);
        Check(f.open(QIODevice::ReadOnly), "cannot read a file");
        const QByteArray bytes = f.readAll();
        xmlDoc* doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
        Check(doc != nullptr, "the bare parse failed");
        xmlFreeDoc(doc);
        m_inserts.prepare(rows);
        DbTransaction tx = m_db.begin();
        m_inserts.insert(tx, rows);
        tx.commit();
    }

private:
    DbConnection m_db;
    PlainInserts m_inserts;
};

// Peak resident memory of the process so far, in kB.
long peakKb()
{
    // The line reads like "VmHWM:   123456 kB": the six characters of the label are cut off, then
    // the first word after the blanks is the number. Gives 0 where the file can't be opened or has
    // no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A count below ten, or an argument that is not a number (toInt gives 0), becomes ten, so that
    // each round has at least one file.
    const int files = std::max(kRounds, app.arguments().value(1, QStringLiteral("1000")).toInt());
    QTemporaryDir home;
    ::setenv("TIVRA_HOME", QFile::encodeName(home.path()).constData(), 1);
    QString error;
    // Must come after TIVRA_HOME is set, so that the engine's root is set up under the temporary
    // folder, which is removed when home goes out of scope.
    Check(EnsureEmbeddedFirebird(&error), "no Firebird root");
    // Created before any import so that message boxes are answered without a user; their count is
    // printed at the end.
    MessageRecorder boxes;

    QElapsedTimer clock;
    clock.start();
    const QString shop = buildShop(home.path());
    // Each side works on its own copy of the same shop. The plain side inserts rows with the ids
    // the import stored, which would clash with the originals in one shared database.
    const QString viaImport = home.path() + QStringLiteral("/import.fdb");
    const QString viaPlain = home.path() + QStringLiteral("/plain.fdb");
    Check(QFile::copy(shop, viaImport) && QFile::copy(shop, viaPlain), "cannot copy the database");
    TestSigner signer(home.path() + QStringLiteral("/signer"));
    const QString folder = home.path() + QStringLiteral("/xml");
    QDir().mkpath(folder);
    // The contents stay in memory for the first figure, so it measures no disk reads. The second
    // figure goes through the paths, and there both sides read the files from disk.
    QList<QByteArray> bytes;
    QStringList paths;
    int invalid = 0;
    for (int n = 0; n < files; ++n) {
        const QByteArray xml = supplierFile(n, signer.certificate);
        invalid += SchemaValidator::validate(xml, QStringLiteral("procNFe_v4.00.xsd")).isEmpty() ? 0 : 1;
        const QString path = folder + QStringLiteral("/%1.xml").arg(n + 1);
        QFile out(path);
        Check(out.open(QIODevice::WriteOnly) && out.write(xml) == xml.size(), "cannot write a file");
        bytes << xml;
        paths << path;
    }
    Check(invalid == 0, "a file the schemas refuse");
    std::printf("%d supplier files of %d items (%.0f kB each) made and checked against the schemas in %.1f s\n", files, kItems,
                double(bytes.first().size()) / 1024.0, double(clock.elapsed()) / 1000.0);

    // The session is logged on to the import's copy before the Importer is built, and cleared
    // after the inner block has closed both connections.
    CurrentSession().logOn(viaImport, {1, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1}, {1, QString()});
    try {
        // Integer division may leave a remainder, which becomes an extra, shorter round: 1,234
        // files make ten rounds of 123 and an eleventh of 4. That is why end is capped at files in
        // both loops.
        const int perRound = std::max(1, files / kRounds);
        qint64 reader = 0;
        qint64 bare = 0;
        // Collects a result from both sides so that neither loop's work goes unused. With 20 items
        // read from each of 1,000 files it prints 20,000 + 1,000 = 21,000.
        qint64 check = 0;
        QElapsedTimer t;
        for (int done = 0; done < files; done += perRound) {
            const int end = std::min(files, done + perRound);
            t.start();
            for (int n = done; n < end; ++n)
                check += NfeXmlReader::readSupplier(bytes[n]).items.size();
            reader += t.nsecsElapsed();
            t.start();
            for (int n = done; n < end; ++n)
                check += BareWalk::run(bytes[n]) > 0 ? 1 : 0;
            bare += t.nsecsElapsed();
        }
        std::printf("reading %d files, in alternating rounds (%lld)\n", files, static_cast<long long>(check));
        std::printf("  supplier-document reader : %8.3f ms per file\n", ms(reader) / files);
        std::printf("  bare libxml2 parse + walk: %8.3f ms per file\n", ms(bare) / files);
        std::printf("  reader / bare            : %8.2f x  (aim <= 1.5)\n", double(reader) / double(std::max<qint64>(bare, 1)));

        qint64 routine = 0;
        qint64 plain = 0;
        {
            // Both sides stay open across all rounds, so caches that have filled remain filled for
            // the files that follow.
            Importer importer(viaImport);
            PlainImport plainSide(viaPlain);
            const long before = peakKb();
            std::printf("importing %d files headless, in alternating rounds; peak memory before: %ld kB\n", files, before);
            for (int done = 0; done < files; done += perRound) {
                const int end = std::min(files, done + perRound);
                // Holds the rows of one round and is dropped at its end. Keeping them for all
                // files would make the peak memory grow with the number of files and hide what the
                // import itself uses.
                QList<StoredRows> stored;
                const qint64 routineBefore = routine;
                const qint64 plainBefore = plain;
                // The import takes the whole round first because the plain side needs the rows it
                // stored. Reading them back happens after import() has stopped its clock, so it
                // counts for neither side.
                for (int n = done; n < end; ++n) {
                    const int invoice = importer.import(paths[n], routine);
                    stored << ReadInvoiceRows(importer.db, {"DRIVEBUY", "DRIVEBUYXML", "ITEMDRIVEBUY", "PRICEPRODUCT",
                                                            "PRODUCTXSTOCK", "ACCOUNTPAYABLE"},
                                              invoice);
                }
                for (int n = done; n < end; ++n) {
                    t.start();
                    // stored starts anew each round, so file n is found at n - done.
                    plainSide.run(paths[n], stored[n - done]);
                    plain += t.nsecsElapsed();
                }
                // Both totals keep running, so this round's share is the difference from the
                // values saved at its start. Dividing by end - done keeps the average right in a
                // shorter last round.
                std::printf("  after %5d files: peak memory %ld kB; this round %.2f ms per file beside %.2f\n", end, peakKb(),
                            ms(routine - routineBefore) / (end - done), ms(plain - plainBefore) / (end - done));
            }
        }
        std::printf("  import (load, validation, hand-over, posting): %8.2f ms per file\n", ms(routine) / files);
        std::printf("  bare parse + plain prepared inserts          : %8.2f ms per file\n", ms(plain) / files);
        std::printf("  import / bare                                : %8.2f x  (aim <= 3)\n",
                    double(routine) / double(std::max<qint64>(plain, 1)));
        if (boxes.count() > 0)
            std::printf("  (%d boxes answered; last: %s)\n", boxes.count(), qPrintable(boxes.last().text));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    CurrentSession().clear();
    return 0;
}
