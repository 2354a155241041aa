// The payables windows as the clerk works them: a payable entered and split by its
// payment form, refused on its field, edited and deleted; the payables searched,
// marked, settled through "Baixa Integral", reversed under the supervisor's
// password, one instalment adjusted, and the printed list checked at its columns.
#include "finance/TDMAccPayble.h"
#include "finance/forms/PayableDialogs.h"
#include "finance/forms/TFrmAccountPayble.h"
#include "finance/forms/TFrmReleasePayble.h"
#include "finance/forms/tests/FinanceFormShop.h"

#include "core/forms/testsupport/FormDriver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/textprint/TextPrintPreview.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/PanelStatusBar.h"

#include <QLineEdit>
#include <QPushButton>

using namespace financetest;

namespace {

// Money counts in ten-thousandths, hence the factor of 100: M(10000) is 1000000 units, or 100,00.
Money M(std::int64_t cents)
{
    return Money::fromUnits(cents * 100);
}

class PayablesForm : public FinanceFormShop
{
protected:
    void SetUp() override
    {
        FinanceFormShop::SetUp();
        exec("UPDATE TYPEOPERATION SET TPT_DESCNF = 'PAGAMENTO' WHERE TPT_ID = 1");
        exec("INSERT INTO SUPPLIER (SUP_ID, SUP_NAME, SUP_STATUS, SYS_DATE) VALUES (1, 'DISTRIBUIDORA ALFA', 'A', CURRENT_DATE)");
        exec("INSERT INTO OPERATIONCOSTCENTER (OCC_ID, OCC_DESCRIPTION, OCC_STATUS) VALUES (1, 'ALUGUEL', 'A')");
        // The sequence stands at 1000, well above the small ids that payable() writes itself, so
        // numbers drawn from it do not meet those.
        exec("INSERT INTO SEQUENCES (SEQ_NAME, SEQ_CTRLNBR, SEQ_START, SEQ_END, SEQ_VALUE, SEQ_STATUS, SEQ_REGUSER) "
             "VALUES ('ACP_ID', 1, 1, 99999999, 1000, 'A', 'ADM')");
    }

    // A payable of a purchase invoice (or none), due `dueIn` days from today.
    void payable(int id, int dueIn, const char* value = "100.00", int invoice = 0)
    {
        // Days and value are put into the SQL text, so the value needs a decimal point
        // ("12345.60"), while the rest is bound. An invoice of 0 becomes NULL, a payable without a
        // purchase. The id also serves as title number, which the printed list shows, and the row
        // is always open and instalment 1.
        exec(QStringLiteral("INSERT INTO ACCOUNTPAYABLE (ACP_ID, SUP_ID, SYS_DATE, COP_ID, ACP_DATEEMITION, ACP_DATEVENCTO, "
                            "ACP_VALUE, ACP_VALUEDOWNLOADED, ACP_VALUEACRESC, ACP_VALUEDISCOUNT, PAY_ID, USU_ID, ACP_STATUS, "
                            "ACP_NUMBERPARC, ACP_NUMBERTIT, DVB_ID) VALUES (:ID, 1, CURRENT_DATE, 1, CURRENT_DATE, "
                            "CURRENT_DATE + %1, %2, 0, 0, 0, 1, 1, 'O', 1, :TIT, :DVB)")
                 .arg(dueIn)
                 .arg(QString::fromLatin1(value)),
             {{"ID", id}, {"TIT", QString::number(id)}, {"DVB", invoice ? QVariant(invoice) : QVariant()}});
    }

    // The purchase invoice 7, open with status 'O'. Payables carry its id in DVB_ID, and settling
    // or reversing them moves this status.
    void invoice()
    {
        exec("INSERT INTO DRIVEBUY (DVB_ID, COP_ID, SUP_ID, PAY_ID, TPT_ID, USU_ID, DVB_STATUS, DVB_SERIE, DVB_NUMBER, "
             "DVB_DATE, DVB_DATEDELIVERY) VALUES (7, 1, 1, 1, 1, 1, 'O', 1, 777, CURRENT_DATE, CURRENT_DATE)");
    }

    // The cast is unchecked, so stbTotals has to be a PanelStatusBar. The tests read panel 1 for
    // the marked total and panel 2 for the sum of the listed payables.
    static QString panel(FormDriver& f, int index)
    {
        return static_cast<PanelStatusBar*>(f.control("stbTotals"))->panelText(index);
    }

    // Rows count from 1. Space toggles the mark, so a second call on the same row takes it off
    // again.
    static void mark(FormDriver& f, int row)
    {
        f.as<TFrmAccountPayble>()->DMAccPayble().cdsSearchAccPayable->SetRecNo(row);
        f.key("dbgPayable", Qt::Key_Space);
    }
};

TEST_F(PayablesForm, APayableIsEnteredSplitEditedAndRefusedOnItsField)
{
    FormDriver f("TFrmReleasePayble");
    f.press("btnInsert");
    EXPECT_EQ(f.text("edtCopName"), "LOJA MODELO LTDA");
    EXPECT_EQ(f.focused(), "edtTptId");
    f.type("edtTptId", "1");
    f.key("edtTptId", Qt::Key_Return);
    EXPECT_EQ(f.text("edtTptDesc"), "PAGAMENTO");
    f.type("edtPayId", "4");
    f.key("edtPayId", Qt::Key_Return);
    EXPECT_EQ(f.text("edtPayDesc"), "3 VEZES");
    EXPECT_EQ(f.text("edtQtdeParcel"), "3");
    EXPECT_EQ(f.control<DBDateEdit>("dtVencto")->value(), today()) << "three instalments, no FIRSTPAY: the emission day";
    f.type("edtOccId", "1");
    f.type("edtValue", "100,00");
    f.press("btnPost");
    EXPECT_EQ(f.boxes().texts(), QStringList{"O Campo fornecedor deve ser preenchido!"});
    EXPECT_EQ(f.focused(), "edtSupId");
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 0);
    f.boxes().clear();

    // The refused save leaves the form in its entry with the fields kept, so adding the supplier
    // is enough to save.
    f.type("edtSupId", "1");
    f.press("btnPost");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 3);
    // 100,00 does not divide evenly by three (33,33 each would give 99,99), so this holds the
    // split to the full amount with no cent lost.
    EXPECT_EQ(money("SELECT SUM(ACP_VALUE) FROM ACCOUNTPAYABLE"), M(10000));
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEPAYMENT IS NULL AND ACP_DATEVENCTO - CURRENT_DATE IN (0, 30, 60)"), 3);
    // Kept for the end of the test, where this instalment becomes the paid one.
    const int first = value("SELECT MIN(ACP_ID) FROM ACCOUNTPAYABLE").toInt();

    // A payment form typed and never confirmed still splits what is saved.
    f.press("btnInsert");
    f.type("edtTptId", "1");
    f.type("edtSupId", "1");
    f.type("edtPayId", "2");
    f.type("edtOccId", "1");
    f.type("dtVencto", today().addDays(30).toString("ddMMyyyy"));
    f.type("edtValue", "90,00");
    f.press("btnPost");
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
    // Payment form 2 splits into two, so 90,00 becomes twice 45,00, although Return was never
    // pressed on its field.
    EXPECT_EQ(count("ACCOUNTPAYABLE", "PAY_ID = 2"), 2);

    // An edit changes the one payable and splits nothing again.
    const int second = value("SELECT MAX(ACP_ID) FROM ACCOUNTPAYABLE WHERE PAY_ID = 2 AND ACP_NUMBERPARC = 1").toInt();
    // Typing a code and pressing Return loads that payable into the form.
    f.type("edtCodigo", QString::number(second));
    f.key("edtCodigo", Qt::Key_Return);
    EXPECT_EQ(f.text("edtValue"), "45,00");
    f.press("btnEdit");
    f.type("edtValue", "50,00");
    f.press("btnPost");
    // Still two rows: the changed value of 50,00 belongs to this instalment alone and the other
    // one is not recalculated.
    EXPECT_EQ(count("ACCOUNTPAYABLE", "PAY_ID = 2"), 2);
    EXPECT_EQ(money("SELECT ACP_VALUE FROM ACCOUNTPAYABLE WHERE ACP_ID = :ID", {{"ID", second}}), M(5000));

    // A paid payable is neither edited nor deleted.
    const int paid = first;
    // The payment is written straight to the table, so the code is typed again below to have the
    // form read the paid row.
    exec("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = CURRENT_DATE WHERE ACP_ID = :ID", {{"ID", paid}});
    f.type("edtCodigo", QString::number(paid));
    f.key("edtCodigo", Qt::Key_Return);
    f.press("btnEdit");
    // An enabled btnInsert shows that the form did not enter edit mode.
    EXPECT_TRUE(f.isEnabled("btnInsert")) << "no edit of a paid payable";
    f.press("btnDelete");
    // The question comes before the check: deleting asks first and refuses only after the answer.
    // The five rows left are the three and the two entered above.
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Deseja excluir este Registro? ", "Um título pago não pode ser excluído!"}));
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 5);
}

TEST_F(PayablesForm, TheSaveRefusesEachBadFieldWithTheFocusOnIt)
{
    FormDriver f("TFrmReleasePayble");
    // Each case spoils one field of an otherwise valid payable. The focus is listed apart from the
    // control because they can differ: choosing "Cheque" makes the bank account required, so the
    // focus lands on edtBanId.
    struct Case {
        const char* control;
        const char* text;
        const char* box;
        const char* focus;
    } cases[] = {
        {"edtCopId", "", "O Campo Empresa deve ser preenchido!", "edtCopId"},
        {"edtCopId", "9", "O campo Empresa é inválido!", "edtCopId"},
        {"edtTptId", "77", "O Campo Tipo de Operação é invalido!", "edtTptId"},
        {"edtSupId", "5", "O campo Fornecedor é inválido", "edtSupId"},
        {"edtOccId", "", "O Campo Centro de Custo deve ser preenchido!", "edtOccId"},
        {"dtEmition", "", "O Campo Data da Emissão deve ser preenchido!", "dtEmition"},
        {"dtVencto", "", "O Campo Data de Vencto deve ser preenchido!", "dtVencto"},
        {"edtValue", "0,00", "O Campo Valor do Titulo deve ser preenchido!", "edtValue"},
        {"rgTypeDoc", "Cheque", "O Campo Conta Bancária deve ser preenchido!", "edtBanId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // The valid values go in first and the bad one last, so it overwrites its field and is the
        // only thing to refuse. The company is not typed because a new entry already brings one.
        f.press("btnInsert");
        f.type("edtTptId", "1");
        f.type("edtSupId", "1");
        f.type("edtPayId", "1");
        f.type("edtOccId", "1");
        f.type("dtVencto", today().toString("ddMMyyyy"));
        f.type("edtValue", "10,00");
        // rgTypeDoc is a choice among options and cannot be typed into like the others.
        if (QString::fromLatin1(c.control) == QLatin1String("rgTypeDoc"))
            f.choose(c.control, QString::fromLatin1(c.text));
        else
            f.type(c.control, QString::fromLatin1(c.text));
        f.press("btnPost");
        // Exactly one box is expected, so the save has to stop at the first bad field.
        EXPECT_EQ(f.boxes().texts(), QStringList{QString::fromUtf8(c.box)});
        EXPECT_EQ(f.focused(), QString::fromLatin1(c.focus));
        f.boxes().clear();
        // Drops the refused entry, so the next case starts from a new one.
        f.press("btnCancel");
    }
    EXPECT_EQ(count("ACCOUNTPAYABLE"), 0);
}

TEST_F(PayablesForm, MarkedPayablesAreSettledAndReversedUnderTheSupervisorsPassword)
{
    invoice();
    // Payables 1 and 2 belong to the invoice and the third to none, so settling the first two pays
    // the invoice in full and leaves one row open.
    payable(1, 5, "60.00", 7);
    payable(2, 8, "40.00", 7);
    payable(3, 10, "10.00");
    logOnAs(kJose, "JOSE", 0);
    FormDriver f("TFrmAccountPayble");
    f.press("btnSeach");
    EXPECT_EQ(f.as<TFrmAccountPayble>()->DMAccPayble().cdsSearchAccPayable->RecordCount(), 3);
    // 60,00 + 40,00 + 10,00.
    EXPECT_EQ(panel(f, 2), "Valor à Vencer: R$ 110,00");
    EXPECT_EQ(f.text("btnClosing"), "&Baixa");
    mark(f, 1);
    mark(f, 2);
    EXPECT_EQ(panel(f, 1), "Total Marcado(s): R$ 100,00");
    // Off and on again: row 2 must end up marked, or only one payable would be settled below.
    mark(f, 2);
    mark(f, 2);

    // The dialog refuses a missing payment date and stays.
    f.modals().then([&f, this](QWidget* d) {
        f.within(d, [&] {
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts().last(), "A Data de Pagamento deve ser preenchido!");
            f.type("dtPgto", today().toString("ddMMyyyy"));
            f.type("edtIdTypeOperation", "1");
            f.press("btnPost");
        });
    });
    f.press("btnClosing");
    EXPECT_EQ(f.boxes().texts().first(), "Confirma a baixa do(s) registro(s) selecionado(s) ?");
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEPAYMENT IS NOT NULL"), 2);
    // Both payables of the invoice are paid, so its status goes from 'O' to 'P'.
    EXPECT_EQ(value("SELECT DVB_STATUS FROM DRIVEBUY WHERE DVB_ID = 7").toString(), "P");
    EXPECT_EQ(f.as<TFrmAccountPayble>()->DMAccPayble().cdsSearchAccPayable->RecordCount(), 1) << "searched again";
    f.boxes().clear();

    f.choose("rgStatus", "Pagos");
    f.press("btnSeach");
    // The same button settles or reverses depending on the status searched, and its caption
    // follows.
    EXPECT_EQ(f.text("btnClosing"), "&Estorno");
    EXPECT_EQ(panel(f, 2), "Valor Pago(s): R$ 100,00");
    mark(f, 1);
    // The password is asked before the confirmation: with a wrong one the question never appears
    // and nothing is reversed.
    supervisorPassword(f.modals(), "ERRADA");
    f.press("btnClosing");
    EXPECT_EQ(f.boxes().texts(), (QStringList{"Senha de Supervisor Inválida!", "Nenhum a registro baixado"}));
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEPAYMENT IS NOT NULL"), 2);
    f.boxes().clear();
    // No row is marked again here, so the mark has to survive the refused attempt.
    supervisorPassword(f.modals(), "SUP1");
    f.press("btnClosing");
    EXPECT_EQ(f.boxes().texts(), QStringList{"Confirma o estorno do(s) registro(s) selecionado(s) ?"});
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEPAYMENT IS NOT NULL"), 1);
    // One paid payable taken back is enough to reopen the invoice, even though the other one is
    // still paid.
    EXPECT_EQ(value("SELECT DVB_STATUS FROM DRIVEBUY WHERE DVB_ID = 7").toString(), "O");
    EXPECT_EQ(count("ACCOUNTPAYABLE", "ACP_DATEREDUCTION IS NOT NULL"), 2) << "the reversal keeps the reduction date";
}

TEST_F(PayablesForm, OneInstalmentIsAdjustedAndAPaidOneIsShownOnly)
{
    payable(1, 5, "60.00");
    payable(2, 8, "40.00");
    // Payable 2 is paid before the search, so the open list holds only payable 1 and the
    // adjustment falls on it.
    exec("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = CURRENT_DATE, ACP_VALUEDOWNLOADED = 40 WHERE ACP_ID = 2");
    FormDriver f("TFrmAccountPayble");
    f.press("btnSeach");
    f.modals().then([&f](QWidget* d) {
        f.within(d, [&] {
            EXPECT_EQ(f.text("edtTotal"), "60,00");
            f.type("edtAcresc", "5,00");
            f.type("edtDiscount", "2,00");
            // The empty due date must block the save without closing the dialog; the same dialog
            // is then corrected and saved.
            f.type("dtVencto", "");
            f.press("btnPost");
            EXPECT_EQ(f.boxes().texts().last(), "O Campo Data de Vencto deve ser preenchido!") << "refused, the dialog stays";
            f.type("dtVencto", QDate::currentDate().addDays(20).toString("ddMMyyyy"));
            f.press("btnPost");
        });
    });
    f.press("btnAdjust");
    EXPECT_EQ(money("SELECT ACP_VALUEACRESC - ACP_VALUEDISCOUNT FROM ACCOUNTPAYABLE WHERE ACP_ID = 1"), M(300));
    EXPECT_EQ(value("SELECT ACP_DATEVENCTO - CURRENT_DATE FROM ACCOUNTPAYABLE WHERE ACP_ID = 1").toInt(), 20);
    // 60,00 + 5,00 - 2,00 = 63,00. The total has to follow the adjustment without a new search.
    EXPECT_EQ(panel(f, 2), "Valor à Vencer: R$ 63,00");

    f.choose("rgStatus", "Pagos");
    f.press("btnSeach");
    // Starts as true so that the test also fails if the dialog never opens and the handler never
    // runs.
    bool postEnabled = true;
    f.modals().then([&f, &postEnabled](QWidget* d) {
        f.within(d, [&] {
            postEnabled = f.isEnabled("btnPost");
            // The dialog must be closed here, or the press of btnAdjust would not return.
            f.press("btnCancel");
        });
    });
    f.press("btnAdjust");
    EXPECT_FALSE(postEnabled);
}

// The list's last column printed the open balance under "Valor Baixado" and the paid
// value under "Total"; each value now sits under its own heading.
TEST_F(PayablesForm, TheListPrintsFortySixRowsAPageAtItsColumns)
{
    // One row more than a page holds, so the second page has a single row. The due dates spread
    // over five days, so the large value is not assumed to be on any given line.
    for (int i = 1; i <= 47; ++i)
        payable(i, 1 + i % 5, i == 1 ? "12345.60" : "10.00");
    FormDriver f("TFrmAccountPayble");
    f.press("btnSeach");
    // Lives outside the handler because the preview is gone by the time the lines are checked; the
    // document is copied out before the preview is closed.
    TextDocument doc;
    f.modals().then([&doc](QWidget* d) {
        auto* preview = qobject_cast<TextPrintPreview*>(d);
        ASSERT_NE(preview, nullptr);
        doc = preview->document();
        preview->reject();
    });
    f.press("btnImprimir");
    ASSERT_EQ(doc.pages().size(), 2);
    EXPECT_EQ(doc.orientation(), TextDocument::Orientation::Landscape);
    const QStringList one = doc.pageText(0), two = doc.pageText(1);
    // Four heading lines, 46 rows and the page total make 51. On the second page the only row is
    // already at index 3, followed by the page total, the grand total and the page number.
    ASSERT_EQ(one.size(), 51) << one.join('\n').toStdString();
    ASSERT_EQ(two.size(), 8) << two.join('\n').toStdString();
    EXPECT_EQ(one[0], QString::fromUtf8("Ctas à Pagar [ A Vencer ]"));
    EXPECT_EQ(doc.pages()[0].lines[0].pointSize, 14);
    EXPECT_EQ(doc.pages()[0].lines[1].pointSize, 8);
    EXPECT_EQ(one[1], QString(170, '-'));
    const QString& head = one[2];
    const struct {
        int column;
        const char* text;
    } headings[] = {{0, "Lancamento"}, {12, "Pedido"},     {20, "NF-E"},        {30, "Titulo"},
                    {40, "Parcela"},   {50, "Fornecedor"}, {82, "Vencimento"},  {95, "Forma de Pagto"},
                    {110, "Dt. Pgto"}, {125, "Baixa"},     {144, "Vlr Titulo"}, {163, "Total"}};
    // The length is counted in bytes, which equals characters only while the headings in this
    // table have no accents.
    for (const auto& h : headings)
        EXPECT_EQ(head.mid(h.column, int(strlen(h.text))), QString::fromUtf8(h.text)) << h.text;
    EXPECT_FALSE(head.contains("Valor Baixado"));

    // The row of 12.345,60: each value ends under its heading.
    const QString row = one.filter("12.345,60").value(0);
    // value(0) gives an empty text when no line matches, so a missing row is reported here and not
    // by each column check.
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.mid(0, 10), today().toString("dd/MM/yyyy"));
    EXPECT_EQ(row.mid(30, 1), "1");
    EXPECT_EQ(row.mid(40, 6), "     1");
    EXPECT_EQ(row.mid(50, 30), QString("DISTRIBUIDORA ALFA").leftJustified(30));
    EXPECT_EQ(row.mid(95, 13), QString("DINHEIRO").leftJustified(13));
    // The value fills columns 140 to 153 and ends with its heading, which starts at 144 and is 10
    // long. The last column ends at 168 in the same way: 154 + 14 and 163 + 5.
    EXPECT_EQ(row.mid(140, 14), QString("12.345,60").rightJustified(14));
    EXPECT_EQ(row.mid(154, 14), QString("12.345,60").rightJustified(14));
    // The first page holds the large value and 45 rows of 10,00: 12.345,60 + 450,00 = 12.795,60.
    // The label and the field of 22 end at 154, so the sums stand under the values.
    EXPECT_EQ(one[50].mid(125), "Total: " + QString("12.795,60").rightJustified(22) + QString("12.795,60").rightJustified(14));
    EXPECT_EQ(two[3].mid(140, 14), QString("10,00").rightJustified(14));
    EXPECT_EQ(two[5].mid(125), "Total: " + QString("10,00").rightJustified(22) + QString("10,00").rightJustified(14));
    // The grand total adds both pages, 12.795,60 + 10,00. Its label is six characters longer than
    // "Total: " and starts six columns earlier, so the sums stay aligned.
    EXPECT_EQ(two[6].mid(119), "Total Geral: " + QString("12.805,60").rightJustified(22) + QString("12.805,60").rightJustified(14));
    EXPECT_EQ(two[7], "Pagina(002)");

    // Paid 9,00 on a title of 10,00: two different figures, so swapped columns would show up.
    exec("UPDATE ACCOUNTPAYABLE SET ACP_DATEPAYMENT = CURRENT_DATE, ACP_VALUEDOWNLOADED = 9 WHERE ACP_ID = 2");
    f.choose("rgStatus", "Pagos");
    f.press("btnSeach");
    f.modals().then([&doc](QWidget* d) {
        auto* preview = qobject_cast<TextPrintPreview*>(d);
        ASSERT_NE(preview, nullptr);
        doc = preview->document();
        preview->reject();
    });
    f.press("btnImprimir");
    const QStringList paid = doc.pageText(0);
    // In the paid list this longer heading takes the place of "Total"; it starts at 155 so that it
    // still ends at 168.
    EXPECT_EQ(paid[2].mid(155, 13), "Valor Baixado");
    EXPECT_EQ(paid[4].mid(140, 14), QString("10,00").rightJustified(14));
    EXPECT_EQ(paid[4].mid(154, 14), QString("9,00").rightJustified(14)) << "the paid value under its heading";
}

} // namespace
