// The cancel-reason and correction-letter dialogs as their callers use them: what
// the reason edit keeps of typed and pasted text, the length rule on Enter, and the
// letter dialog over any dataset of letters.

#include "core/forms/testsupport/FormDriver.h"
#include "invoicing/forms/TFrmLetterCorrection.h"
#include "invoicing/forms/TFrmMotiveCancel.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/DataSource.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives the two dialogs through FormDriver by typing, pasting and pressing keys, and reads the
// outcome from the dialogs' own accessors and the recorded message boxes. The cancel-reason tests
// look first at what the edit keeps of its input, then at how Enter and Esc end the dialog. The
// letter test attaches an in-memory ClientDataSet to the dialog's data source and then calls
// FormShow by hand, in that order, because the view button is checked against the rows present at
// that moment.
TEST(MotiveCancelDialog, KeepsUpperCasePlainTextWhetherTypedOrPasted)
{
    // Accented letters are dropped, not replaced by their plain form, so "Devolução" loses both ç
    // and ã and gives DEVOLUO. Punctuation goes too, turning 10.5% into 105, while angle brackets
    // stay. Tab and line break leave no space behind, which joins the three words into
    // LINHAUMDOIS.
    const struct {
        const char* input;
        const char* kept;
        bool pasted;
    } cases[] = {
        {"Ação", "AO", true},
        {"d'agua na caixa", "DAGUA NA CAIXA", false},
        {"Erro: valor, 10.5% (item)!", "ERRO VALOR 105 ITEM", true},
        {"Devolução pedida pelo cliente", "DEVOLUO PEDIDA PELO CLIENTE", true},
        {"linha\tum\ndois", "LINHAUMDOIS", true},
        {"nota <duplicada> 2x", "NOTA <DUPLICADA> 2X", false},
    };
    for (const auto& c : cases) {
        FormDriver f(new TFrmMotiveCancel);
        const QString input = QString::fromUtf8(c.input);
        if (c.pasted)
            f.paste(QStringLiteral("edtMotiveCancel"), input);
        else
            f.type(QStringLiteral("edtMotiveCancel"), input);
        EXPECT_EQ(f.text(QStringLiteral("edtMotiveCancel")), QString::fromUtf8(c.kept)) << c.input;
    }
    // Text that is too long is cut, not refused: of 300 pasted letters the first 255 stay, in
    // upper case.
    FormDriver f(new TFrmMotiveCancel);
    f.paste(QStringLiteral("edtMotiveCancel"), QString(300, QLatin1Char('a')));
    EXPECT_EQ(f.text(QStringLiteral("edtMotiveCancel")), QString(255, QLatin1Char('A')));
}

TEST(MotiveCancelDialog, EnterAcceptsFifteenCharactersAndEscGivesNoReason)
{
    {
        FormDriver f(new TFrmMotiveCancel);
        auto* dialog = f.as<TFrmMotiveCancel>();
        // Fourteen characters counting the two spaces, one short of the limit. The dialog must
        // stay open and hand out no reason.
        f.type(QStringLiteral("edtMotiveCancel"), QStringLiteral("ERRO NA EMISSA"));
        f.key(QStringLiteral("edtMotiveCancel"), Qt::Key_Return);
        EXPECT_EQ(f.boxes().texts(), QStringList{QStringLiteral("A Justificativa deve ter no minimo 15 caracteres!")});
        EXPECT_EQ(f.boxes().last().caption, QStringLiteral("INFORMAÇÃO"));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->reason().isEmpty());
        // The same text with its last letter makes exactly fifteen, the shortest reason accepted.
        // Typing replaces the refused text, since the reason read below holds this one alone.
        f.type(QStringLiteral("edtMotiveCancel"), QStringLiteral("ERRO NA EMISSAO"));
        f.key(QStringLiteral("edtMotiveCancel"), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(dialog->reason(), QStringLiteral("ERRO NA EMISSAO"));
    }
    // This text is long enough for Enter, so the empty reason after Esc comes from the rejection
    // and not from the length rule.
    FormDriver f(new TFrmMotiveCancel);
    f.type(QStringLiteral("edtMotiveCancel"), QStringLiteral("ERRO NA EMISSAO DA NOTA"));
    f.key(QStringLiteral("edtMotiveCancel"), Qt::Key_Escape);
    EXPECT_EQ(f.as<TFrmMotiveCancel>()->result(), QDialog::Rejected);
    EXPECT_TRUE(f.as<TFrmMotiveCancel>()->reason().isEmpty());
    EXPECT_TRUE(f.boxes().isEmpty());
}

// The size stays 0 for the types declared without a length here, Integer and Blob.
FieldDef def(const char* name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

TEST(LetterCorrectionDialog, ShowsTheCallersLettersAndViewsThemThroughOnePlace)
{
    // Declared ahead of both dialogs, so it outlives the data sources that point to it.
    ClientDataSet letters;
    letters.CreateDataSet({def("DVS_ID", FieldType::Integer), def("DVL_XML", FieldType::Blob),
                           def("DVL_DATE", FieldType::String, 10), def("DVL_STATUS", FieldType::String, 1),
                           def("DVS_NUMBER", FieldType::String, 10)});
    {
        // No letter yet: nothing to view.
        FormDriver f(new TFrmLetterCorrection);
        auto* dialog = f.as<TFrmLetterCorrection>();
        dialog->dsLetterCorretion->setDataSet(&letters);
        dialog->FormShow();
        EXPECT_FALSE(dialog->btnImprimir->isVisible());
    }
    letters.Append();
    letters.FieldByName(QStringLiteral("DVS_ID"))->setValue(7);
    letters.FieldByName(QStringLiteral("DVL_XML"))->setValue(QByteArray("<procEventoNFe/>"));
    letters.FieldByName(QStringLiteral("DVL_STATUS"))->setValue(QStringLiteral("L"));
    letters.FieldByName(QStringLiteral("DVS_NUMBER"))->setValue(QStringLiteral("321"));
    letters.Post();

    // A new dialog over the same dataset, which now holds one posted letter, so the view button
    // must show.
    FormDriver f(new TFrmLetterCorrection);
    auto* dialog = f.as<TFrmLetterCorrection>();
    dialog->dsLetterCorretion->setDataSet(&letters);
    dialog->FormShow();
    EXPECT_TRUE(dialog->btnImprimir->isVisible());
    // Enter in the fields' memo goes on to the corrections and stays out of the text.
    f.type(QStringLiteral("mField"), QStringLiteral("Peso bruto"));
    f.key(QStringLiteral("mField"), Qt::Key_Return);
    EXPECT_EQ(f.focused(), QStringLiteral("mCorrection"));
    EXPECT_EQ(dialog->fields(), QStringLiteral("Peso bruto"));
    f.type(QStringLiteral("mCorrection"), QStringLiteral("Peso bruto 12,5 kg"));

    // The letter's view is one routine; until the printed form exists it says so.
    ASSERT_TRUE(f.press(QStringLiteral("btnImprimir")));
    ASSERT_EQ(f.boxes().count(), 1);
    EXPECT_TRUE(f.boxes().last().text.contains(QStringLiteral("CC-e"))) << f.boxes().last().text.toStdString();
    EXPECT_TRUE(dialog->isVisible());

    // Unlike the view button, which leaves the dialog open, this one closes it as accepted, and
    // the typed corrections can still be read afterwards.
    ASSERT_TRUE(f.press(QStringLiteral("btnPrint")));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->corrections(), QStringLiteral("Peso bruto 12,5 kg"));
}

} // namespace
