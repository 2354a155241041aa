// The DANFE drawn from stored nfeProc files: a table of documents rendered to PDF and
// read back as a person reads the paper (key, protocol, items, totals, duplicates,
// pages, the homologation mark), the bar code decoded from the page, and the inputs
// it must refuse or print as far as they go.

#include "platform/fiscal/FiscalError.h"
#include "platform/fiscal/print/DanfeReport.h"
#include "platform/fiscal/print/widgets/FiscalPrintOutput.h"
#include "platform/fiscal/testsupport/TestDocuments.h"
#include "platform/fiscal/testsupport/TestSigner.h"
#include "platform/fiscal/testsupport/TestSupplierFiles.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/report/ReportError.h"
#include "platform/report/testsupport/PdfText.h"
#include "platform/testsupport/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Shared by the whole suite and filled by SetUpTestSuite. proc() dereferences it, so it can be
// called only while a test of this fixture runs.
std::unique_ptr<TestSigner> signing;

class DanfeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { signing = std::make_unique<TestSigner>(TestEnv::newDir(QStringLiteral("danfe-signer"))); }
    static void TearDownTestSuite() { signing.reset(); }

    // Writes the document with the suite's certificate. Any change to the document itself must be
    // made before this call: the protocol is checked against the signature, so only the refusal
    // tests edit the bytes afterwards.
    static QByteArray proc(const NfeDocument& d, const SupplierFileOptions& o = {})
    {
        return TestSupplierFiles::write(d, signing->certificate, o);
    }
    // Renders through the output function the dialogs use; the PDF's texts.
    static PdfText render(const QByteArray& xml, const DanfeOptions& options = {}, QString* path = nullptr)
    {
        const QString pdf = TestEnv::newDir(QStringLiteral("danfe")) + QStringLiteral("/danfe.pdf");
        EXPECT_TRUE(PrintDanfe(xml, options, {.device = ReportDevice::Pdf, .fileName = pdf}));
        // The path is handed out only to callers that go on to read bar codes or images from the
        // same file.
        if (path)
            *path = pdf;
        PdfText text = ReadPdfText(pdf);
        EXPECT_TRUE(text.error.isEmpty()) << text.error.toStdString();
        return text;
    }
};

// Expected amounts go through the DisplayFormat helper instead of being typed in, so the checks
// can follow whatever values the test document holds. Amounts ask for two decimals, and Qty below
// for four.
QString Amount(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), v);
}

QString Qty(Money v)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.0000"), v);
}

// Takes a copy, so the caller's document keeps its environment. With tpAmb 1 the homologation mark
// must be absent from every page, which CheckCommonContent verifies.
NfeDocument Production(NfeDocument d)
{
    d.ide.tpAmb = QStringLiteral("1");
    return d;
}

// An issuer under CRT 1 with CSOSN 102 on every item. The origin 0 and the code 102 are printed
// together, which gives the "0102" expected in the table of cases.
NfeDocument Simples()
{
    NfeDocument d = TestDocuments::nfe(5, QStringLiteral("11222333000181"), 31);
    d.emitente.CRT = QStringLiteral("1");
    for (NfeDocument::Item& item : d.det)
        item.imposto.ICMS = NfeTaxGroup::icmsSimples(QStringLiteral("0"), QStringLiteral("102"));
    // The items no longer carry an ICMS base or value, so both totals are set to zero to agree
    // with them.
    d.total.ICMSTot.vBC = Money();
    d.total.ICMSTot.vICMS = Money();
    return d;
}

// A goods return: finNFe 4 gives the purpose, tpNF 0 makes it an entry instead of an exit, and
// NFref names the key of the NF-e being returned.
NfeDocument Return()
{
    NfeDocument d = TestDocuments::nfe(3, QStringLiteral("11222333000181"), 41);
    d.ide.natOp = QStringLiteral("DEVOLUCAO DE COMPRA");
    d.ide.finNFe = QStringLiteral("4");
    d.ide.tpNF = QStringLiteral("0");
    d.ide.NFref = {NfeDocument::Reference{QStringLiteral("35240311222333000181550010000000071876543210"), QString()}};
    return d;
}

// The document is made by a function so that it is built inside the loop, under the trace that
// names its case. An empty `expected` means that the common content is all there is to check.
struct DocumentCase {
    const char* name;
    std::function<NfeDocument()> make;
    QStringList expected; // besides what every DANFE shows, in this order
    int minPages = 1;
};

// What every DANFE shows of its document: the key in groups of four, the protocol
// with its date, each item's code, quantity and total on its own row, the totals,
// each duplicate, and the mark of the homologation environment only there.
void CheckCommonContent(const NfeDocument& d, const PdfText& pdf)
{
    const QString key = d.accessKey().digits();
    // pageOf gives the first page that holds the text, counted from 1, and 0 when there is none;
    // this one check therefore covers both presence and place.
    EXPECT_EQ(pdf.pageOf(GroupedAccessKey(key)), 1);
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), QStringLiteral("135240000123456 - 15/03/2024 10:21:00")}));
    const QStringList lines = pdf.allLines();
    for (const NfeDocument::Item& item : d.det) {
        // The blank after the code keeps an item from being matched by the row of a longer code
        // that begins with the same characters.
        const QString code = item.prod.cProd + QLatin1Char(' ');
        const QString qty = Qty(item.prod.qCom);
        const QString total = Amount(item.prod.vProd);
        bool found = false;
        // Code, quantity and total must stand on one and the same line; found on different rows
        // they would prove nothing about this item.
        for (const QString& line : lines)
            found = found || (line.startsWith(code) && line.contains(qty) && line.contains(total));
        EXPECT_TRUE(found) << "item " << item.prod.cProd.toStdString() << " " << qty.toStdString() << " " << total.toStdString();
    }
    const auto& t = d.total.ICMSTot;
    // The headings on both sides hold the two amounts inside the tax block, so an equal figure
    // among the items cannot satisfy the check.
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("CÁLCULO DO IMPOSTO"), Amount(t.vProd), Amount(t.vNF), QStringLiteral("DADOS DO PRODUTO")}));
    // Each duplicate is looked for between its own heading and that of the tax block. A document
    // without duplicates skips the loop.
    for (const NfeDocument::Instalment& dup : d.cobr.dup) {
        EXPECT_TRUE(pdf.inOrder({QStringLiteral("FATURA / DUPLICATAS"), QStringLiteral("Núm.: ") + dup.nDup,
                                 QStringLiteral("Valor: R$ ") + Amount(dup.vDup), QStringLiteral("CÁLCULO DO IMPOSTO")}));
    }
    const QString mark = QStringLiteral("NF-e EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL");
    for (int page = 1; page <= pdf.pageCount(); ++page) {
        const QString text = pdf.pages[page - 1];
        // Compares two truths, so it fails both when the mark is missing in homologation and when
        // it appears in production.
        EXPECT_EQ(text.contains(mark), d.ide.tpAmb == QLatin1String("2")) << "page " << page;
        // Pages are numbered from 1 on paper but from 0 in the list, hence the page - 1 above. The
        // total must be the real page count on every page.
        EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pdf.pageCount()))) << "page " << page;
    }
}

TEST_F(DanfeTest, everyKindOfDocumentShowsItsBlocksItemsAndTotals)
{
    // The cases with few items need only one page; "many pages" raises the minimum to 3, so the
    // loop over continuation pages surely has something to check there.
    const DocumentCase cases[] = {
        {"goods", [] { return Production(TestDocuments::nfe(5, QStringLiteral("11222333000181"), 1234)); },
         {QStringLiteral("RECEBEMOS DE EMPRESA TESTE LTDA"), QStringLiteral("Nº 000.001.234"), QStringLiteral("1 - SAÍDA"),
          QStringLiteral("VENDA DE MERCADORIA"), QStringLiteral("110042490114"), QStringLiteral("11.222.333/0001-81"),
          QStringLiteral("DESTINATÁRIO / REMETENTE"), QStringLiteral("123.456.789-09"), QStringLiteral("RIO DE JANEIRO"),
          QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"), QStringLiteral("TRANSPORTES RAPIDOS LTDA"),
          QStringLiteral("0-EMITENTE"), QStringLiteral("ABC1D23"), QStringLiteral("55.666.777/0001-88"), QStringLiteral("CAIXA"),
          QStringLiteral("13,125"), QStringLiteral("12,500"), QStringLiteral("INFORMAÇÕES COMPLEMENTARES"),
          QStringLiteral("Dados de Entrega: RUA B N.1")}},
        {"services with ISSQN", [] { return Production(TestDocuments::nfe(6, QStringLiteral("11222333000181"), 2)); },
         {QStringLiteral("CÁLCULO DO ISSQN"), QStringLiteral("12345"), QStringLiteral("50,00"), QStringLiteral("2,50"),
          QStringLiteral("DADOS ADICIONAIS")}},
        {"simples", [] { return Production(Simples()); }, {QStringLiteral("CSOSN"), QStringLiteral("0102")}},
        {"interstate sharing", [] { return Production(TestDocuments::nfe(2, QStringLiteral("11222333000181"), 3)); },
         {QStringLiteral("V. FCP UF DEST."), QStringLiteral("V. ICMS UF DEST."), QStringLiteral("0,20"), QStringLiteral("0,80")}},
        {"return", [] { return Production(Return()); }, {QStringLiteral("DEVOLUCAO DE COMPRA")}},
        {"many pages", [] { return Production(TestDocuments::nfe(150, QStringLiteral("11222333000181"), 5)); }, {}, 3},
        {"homologation", [] { return TestDocuments::nfe(4, QStringLiteral("11222333000181"), 6); }, {}},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NfeDocument d = c.make();
        const PdfText pdf = render(proc(d));
        // Fatal, so a case with too few pages ends the test here and the later cases do not run.
        ASSERT_GE(pdf.pageCount(), c.minPages);
        CheckCommonContent(d, pdf);
        EXPECT_TRUE(c.expected.isEmpty() || pdf.inOrder(c.expected)) << pdf.allLines().join(QLatin1Char('\n')).toStdString();
        // The pages after the first repeat the emitter, the key and the item columns.
        for (int page = 2; page <= pdf.pageCount(); ++page) {
            const QString text = pdf.pages[page - 1];
            EXPECT_TRUE(text.contains(GroupedAccessKey(d.accessKey().digits()))) << "page " << page;
            EXPECT_TRUE(text.contains(QStringLiteral("DADOS DO PRODUTO / SERVIÇO"))) << "page " << page;
            // The receipt stub belongs to the first page only.
            EXPECT_FALSE(text.contains(QStringLiteral("RECEBEMOS DE"))) << "page " << page;
        }
    }
}

TEST_F(DanfeTest, theBarCodeOnEveryPageReadsAsTheAccessKey)
{
    const NfeDocument d = TestDocuments::nfe(150, QStringLiteral("11222333000181"), 77);
    QString pdf;
    const PdfText text = render(proc(d), {}, &pdf);
    ASSERT_GE(text.pageCount(), 3);
    // The first page has the receipt stub and the last is a continuation page, so decoding these
    // two covers both page layouts.
    for (int page : {1, text.pageCount()}) {
        QString error;
        const QStringList codes = DecodePdfBarcodes(pdf, page, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The list must hold exactly one code, so neither a second bar code nor one with other
        // digits passes.
        EXPECT_EQ(codes, QStringList{QStringLiteral("CODE-128:") + d.accessKey().digits()}) << "page " << page;
    }
}

TEST_F(DanfeTest, storedXmlThatIsNoAuthorisedDocumentOfItsOwnIsRefused)
{
    const NfeDocument d = TestDocuments::nfe(3);
    const QString other = TestDocuments::nfeKey(QStringLiteral("11222333000181"), 999);
    // Each case is a function that captures the document and the foreign key by reference; both
    // live until the loop ends. An empty message means that only the kind of error is checked. The
    // denied case changes the status code but not the reason, so its message pairs 302 with the
    // text of an authorisation.
    const struct {
        const char* name;
        std::function<QByteArray()> xml;
        QString message;
    } cases[] = {
        {"not well formed", [&] { return proc(d).left(900); }, QString()},
        {"no protocol", [&] { SupplierFileOptions o; o.withProtocol = false; return proc(d, o); },
         QStringLiteral("O XML da NF-e não traz o protocolo de autorização de uso.")},
        {"protocol of another key",
         [&] { return proc(d).replace("<chNFe>" + d.accessKey().digits().toLatin1(), "<chNFe>" + other.toLatin1()); },
         QStringLiteral("O protocolo do XML é de outra NF-e (chave %1).").arg(other)},
        {"protocol of other bytes", [&] {
             QByteArray x = proc(d);
             // The 8 is the length of "<digVal>", so this is the first character of the protocol's
             // digest.
             const int at = x.indexOf("<digVal>") + 8;
             // An 'A' becomes 'B' and anything else becomes 'A', so the digest differs whatever it
             // was, yet remains made of valid Base64 characters. The refusal then comes from the
             // comparison with the signature.
             x[at] = x[at] == 'A' ? 'B' : 'A';
             return x;
         }, QStringLiteral("O protocolo do XML não confere com a assinatura da NF-e.")},
        {"denied", [&] { return proc(d).replace("<cStat>100</cStat>", "<cStat>302</cStat>"); },
         QStringLiteral("A NF-e não tem autorização de uso (302 - Autorizado o uso da NF-e).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DanfeReport danfe(c.xml());
            ADD_FAILURE() << "printed";
        } catch (const FiscalError& e) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            } else {
                // The parser's own wording is not fixed here, only that cut-off XML is reported as
                // malformed.
                EXPECT_EQ(e.kind(), FiscalErrorKind::XmlMalformed);
            }
        }
    }
}

TEST_F(DanfeTest, awkwardDocumentsPrintWhatTheyHoldWithNothingCut)
{
    // 990 items with long descriptions, a long text of additional data, no
    // duplicates, carrier or volumes, a foreign recipient, letters beyond Latin-1.
    NfeDocument big = TestDocuments::nfe(990, QStringLiteral("11222333000181"), 990);
    // One repeat has 55 characters, so two give 110, enough to put a long description on every
    // item.
    const QString longText = QStringLiteral("DESCRICAO MUITO LONGA DO PRODUTO COM DETALHES TECNICOS ").repeated(2);
    for (NfeDocument::Item& item : big.det)
        item.prod.xProd = longText.left(118);
    // One item carries the letters beyond Latin-1. It is the first, so its text is expected on
    // page 1.
    big.det[0].prod.xProd = QStringLiteral("CAFÉ – €uro Ωmega Łódź");
    QString notes;
    // Fifty-five numbered sentences and a closing phrase make the notes long; the numbers and the
    // phrase let the test see that the beginning and the end were both printed.
    for (int i = 1; i <= 55; ++i)
        notes += QStringLiteral("Observacao numero %1 da nota com texto bastante comprido para ocupar a linha. ").arg(i);
    big.infAdic.infCpl = notes.trimmed() + QStringLiteral(" FIM DAS OBSERVACOES");
    // Clearing these leaves no duplicates, carrier or volumes: the duplicates' heading must then
    // vanish altogether, while the freight is still printed, as "9-SEM FRETE".
    big.cobr = {};
    big.transp = {};
    NfeDocument::Dest foreign;
    // A foreign recipient is identified by this field in place of a CNPJ or CPF, and the DANFE is
    // expected to print it.
    foreign.idEstrangeiro = QStringLiteral("AR2033445566");
    foreign.xNome = QStringLiteral("IMPORTADORA DEL SUR SA");
    NfeDocument::Address abroad;
    abroad.xLgr = QStringLiteral("AV CORRIENTES");
    abroad.nro = QStringLiteral("1234");
    abroad.xBairro = QStringLiteral("CENTRO");
    // The layout's conventional values for an address abroad are this city code, the name EXTERIOR
    // and the state EX; idDest 3 below marks the operation as a foreign one to match.
    abroad.cMun = QStringLiteral("9999999");
    abroad.xMun = QStringLiteral("EXTERIOR");
    abroad.UF = QStringLiteral("EX");
    abroad.cPais = QStringLiteral("0639");
    abroad.xPais = QStringLiteral("ARGENTINA");
    foreign.enderDest = abroad;
    big.dest = foreign;
    big.ide.idDest = QStringLiteral("3");

    // The logo is bytes that are no image. It must not stop the printing.
    const PdfText pdf = render(proc(big), {.logo = QByteArray("not a picture")});
    ASSERT_GE(pdf.pageCount(), 15);
    EXPECT_EQ(pdf.pageOf(QStringLiteral("CAFÉ – €uro Ωmega Łódź")), 1) << pdf.pages.value(0).toStdString();
    // Zero means that the heading is on no page.
    EXPECT_EQ(pdf.pageOf(QStringLiteral("FATURA / DUPLICATAS")), 0);
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("IMPORTADORA DEL SUR SA"), QStringLiteral("AR2033445566"), QStringLiteral("9-SEM FRETE")}));
    // Every item once, the last one included; the notes to their last words.
    const QStringList lines = pdf.allLines();
    for (const NfeDocument::Item& item : big.det) {
        // Counts the rows instead of stopping at the first: 0 would be a lost item, 2 one repeated
        // at a page break. The assertion is fatal, so a broken layout reports one item and not
        // hundreds.
        int rows = 0;
        for (const QString& line : lines)
            rows += line.startsWith(item.prod.cProd + QLatin1Char(' ')) ? 1 : 0;
        ASSERT_EQ(rows, 1) << item.prod.cProd.toStdString();
    }
    EXPECT_TRUE(pdf.inOrder({QStringLiteral("INFORMAÇÕES COMPLEMENTARES"), QStringLiteral("Observacao numero 1 "),
                             QStringLiteral("Observacao numero 55 "), QStringLiteral("FIM DAS OBSERVACOES")}));
    // arg() fills both places of %1 with the same number, so for 15 pages the last one must read
    // "Página 15 de 15".
    EXPECT_EQ(pdf.pages.last().contains(QStringLiteral("Página %1 de %1").arg(pdf.pageCount())), true);
}

TEST_F(DanfeTest, theCompanyLogoPrintsWhenItIsAPicture)
{
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray png;
    // The picture is encoded into memory, with the format named because a buffer has no file
    // extension to tell it by.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    QString pdf;
    render(proc(TestDocuments::nfe(2)), {.logo = png}, &pdf);
    const auto images = ListPdfImages(pdf);
    // Exactly one image in the whole PDF: the logo is drawn once and the bar code adds no image of
    // its own. Fatal, since images[0] is read next.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].page, 1);
}

TEST_F(DanfeTest, aPdfThatCannotBeWrittenIsTheEnginesErrorAndLeavesNoFile)
{
    // The folders do not exist, while the document itself is valid, so the error must come from
    // the output and be a ReportError, not a FiscalError.
    const QString missing = TestEnv::newDir(QStringLiteral("danfe-ro")) + QStringLiteral("/no/such/folder/danfe.pdf");
    EXPECT_THROW(PrintDanfe(proc(TestDocuments::nfe(1)), {}, {.device = ReportDevice::Pdf, .fileName = missing}), ReportError);
    // A failed output must not leave a file behind that could be taken for the printed document.
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
