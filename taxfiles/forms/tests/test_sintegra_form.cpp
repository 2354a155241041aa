// The invoices' Sintegra window on a shop copy, as the fiscal clerk uses it: the
// refusals in the screen's order with the focus where the fault is, a run for
// purchases, sales and both, a single document, the 50 switch carrying its items, and
// the save that asks first. Every file is read back by the manual's record tables.
#include "taxfiles/forms/TFrmSintegra.h"

#include "core/forms/testsupport/FormDriver.h"
#include "platform/taxfiles/tests/SintegraReader.h"
#include "registrations/tests/RegistrationsFixture.h"
#include "taxfiles/tests/SintegraShop.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <map>

using namespace sintegra_reader;

namespace {

class SintegraForm : public RegistrationsFixture
{
protected:
    void SetUp() override
    {
        RegistrationsFixture::SetUp();
        addParentRows();
        for (const char* sql : kSintegraShopRows)
            exec(QString::fromUtf8(sql));
        exec(QStringLiteral("UPDATE COMPANY SET COP_COMPLETION = 'Sala 2' WHERE COP_ID = 9"));
    }

    // The window with company 9, November 2026 and the records ticked.
    static void prepare(FormDriver& f, const char* side, std::initializer_list<int> items, bool r50 = true)
    {
        auto* w = f.as<TFrmSintegra>();
        f.type("edtEmpId", "9");
        f.key("edtEmpId", Qt::Key_Return);
        f.type("dtInicial", "01112026");
        f.type("dtFinal", "30112026");
        f.choose("rgType", QString::fromUtf8(side));
        f.choose("cbFinally", "Normal");
        f.type("edtNroNfe", "");
        f.tick("cbRecord50", r50);
        for (int i = 0; i < 4; ++i)
            w->clbRecord50->item(i)->setCheckState(Qt::Unchecked);
        w->cbRecord50->setChecked(r50);
        for (int i : items)
            w->clbRecord50->item(i)->setCheckState(Qt::Checked);
        w->askResponsible = [] { return QStringLiteral("José da Silva"); };
        f.boxes().clear();
    }

    // Each line with its types' order checked: one 75 per code and the 90 counts as
    // recomputed from the lines.
    static QList<Line> Read(const QByteArray& content)
    {
        const QList<Line> lines = ReadFile(content);
        EXPECT_GE(lines.size(), 3);
        static const QStringList order{"10", "11", "50", "51", "53", "54", "70", "75", "90"};
        int last = -1;
        std::map<QString, int> counts;
        QStringList codes;
        for (const Line& l : lines) {
            const int at = int(order.indexOf(l.type));
            EXPECT_GE(at, last) << l.raw.constData();
            last = at;
            if (l.type != "10" && l.type != "11" && l.type != "90")
                ++counts[l.type];
            if (l.type == "75") {
                EXPECT_FALSE(codes.contains(l.fields.value("produto"))) << l.raw.constData();
                codes << l.fields.value("produto");
            }
        }
        QByteArray pairs;
        for (const auto& [type, count] : counts)
            pairs += type.toLatin1() + QByteArray::number(count).rightJustified(8, '0');
        pairs += "99" + QByteArray::number(lines.size()).rightJustified(8, '0');
        const QByteArray& r90 = lines.last().raw;
        EXPECT_EQ(lines.last().type, "90");
        EXPECT_EQ(r90.mid(2, 28), lines.first().raw.mid(2, 28));
        EXPECT_EQ(r90.mid(30, pairs.size()), pairs);
        EXPECT_EQ(r90.mid(30 + pairs.size()).trimmed(), "1");
        return lines;
    }

    static QStringList Values(const QList<Line>& lines, const char* type, const QStringList& names)
    {
        QStringList out;
        for (const Line& l : lines) {
            if (l.type != QLatin1String(type))
                continue;
            QStringList v;
            for (const QString& n : names)
                v << l.fields.value(n).trimmed();
            out << v.join('|');
        }
        return out;
    }
};

} // namespace

TEST_F(SintegraForm, RefusesInTheScreensOrderWithTheFocusOnTheFault)
{
    FormDriver f(new TFrmSintegra);
    auto* w = f.as<TFrmSintegra>();
    struct Case {
        const char* start;
        const char* end;
        bool r50;
        const char* company;
        const char* responsible;
        const char* message; // empty: nothing shown
        const char* focus;
    };
    const Case cases[] = {
        {"01112026", "", true, "9", "Ana", "O Periodo deve ser preenchido!", "dtInicial"},
        {"", "30112026", true, "9", "Ana", "O Periodo deve ser preenchido!", "dtInicial"},
        {"01122026", "30112026", true, "9", "Ana", "A data inicial deve ser anterior à data final!", "dtInicial"},
        {"01112026", "30112026", false, "9", "Ana", "Selecione o tipo do registro a ser gerado!", "cbRecord50"},
        {"01112026", "30112026", true, "77", "Ana", "Empresa não cadastrada!", "edtEmpId"},
        {"01112026", "30112026", true, "9", "", "", nullptr},
    };
    for (const Case& c : cases) {
        prepare(f, "Entrada", {}, c.r50);
        f.type("edtEmpId", QString::fromLatin1(c.company));
        f.type("dtInicial", QString::fromLatin1(c.start));
        f.type("dtFinal", QString::fromLatin1(c.end));
        bool asked = false;
        w->askResponsible = [&] {
            asked = true;
            return QString::fromUtf8(c.responsible);
        };
        ASSERT_TRUE(f.press("BtnProcess"));
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(f.boxes().texts(), message.isEmpty() ? QStringList() : QStringList{message}) << c.message;
        if (c.focus) {
            EXPECT_EQ(f.focused(), QString::fromLatin1(c.focus)) << c.message;
        }
        // The responsible is asked only once period and records are right.
        EXPECT_EQ(asked, QString::fromUtf8(c.message).startsWith("Empresa") || message.isEmpty()) << c.message;
        EXPECT_TRUE(w->reSintegra->toPlainText().isEmpty());
        EXPECT_TRUE(w->content().isEmpty());
    }
    // Nothing built, nothing to save: no question.
    f.boxes().clear();
    ASSERT_TRUE(f.press("BtnPost"));
    EXPECT_TRUE(f.boxes().isEmpty());
}

TEST_F(SintegraForm, PurchasesSalesAndBothGiveTheirRecordsOncePerDocumentAndCfop)
{
    FormDriver f(new TFrmSintegra);
    auto* w = f.as<TFrmSintegra>();
    EXPECT_EQ(f.text("edtDescEmp"), QString());

    prepare(f, "Entrada", {0, 1, 2, 3});
    EXPECT_EQ(f.text("edtDescEmp"), "Papelaria Sao Joao");
    f.choose("cbFinally", QString::fromUtf8("Retificação"));
    ASSERT_TRUE(f.press("BtnProcess"));
    EXPECT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(' ').toStdString();
    QList<Line> lines = Read(w->content());
    EXPECT_EQ(TypeSequence(lines), "10 11 50 51 53 54 70 75 90");
    EXPECT_EQ(w->reSintegra->toPlainText().split('\n').size(), lines.size());
    // Record 10 ends with agreement 3, nature 3 and "2" for a rectification; record 11
    // holds the complement and the responsible person in capitals.
    EXPECT_EQ(lines[0].raw.right(3), "332");
    EXPECT_EQ(Values(lines, "11", {"compl", "contato"}), QStringList{"Sala 2|JOSE DA SILVA"});
    // Purchase 1: two CFOPs, each once in 50, 51 and 53 (never the document's totals twice).
    EXPECT_EQ(Values(lines, "50", {"numero", "cfop", "emitente", "total"}),
              (QStringList{"234567|1102|T|0000000012400", "234567|1403|T|0000000005800"}));
    EXPECT_EQ(Values(lines, "51", {"numero", "cfop", "ipi"}),
              (QStringList{"234567|1102|0000000000000", "234567|1403|0000000000300"}));
    EXPECT_EQ(Values(lines, "53", {"cfop", "basest", "retido"}),
              (QStringList{"1102|0000000000000|0000000000200", "1403|0000000006000|0000000000500"}));
    EXPECT_EQ(Values(lines, "54", {"item", "produto"}),
              (QStringList{"001|P001", "002|P001", "003|P002", "991|", "992|"}));
    // The freight bill: its series' first character, two blank sub-series positions, paid "2".
    ASSERT_EQ(Values(lines, "70", {"numero"}), QStringList{"000077"});
    QByteArray r70;
    for (const Line& l : lines)
        if (l.type == "70")
            r70 = l.raw;
    EXPECT_EQ(r70.mid(42, 3), "1  ");
    EXPECT_EQ(r70.mid(124, 2), "2S");
    EXPECT_EQ(Values(lines, "75", {"produto"}), (QStringList{"P001", "P002"}));

    // Sales: a denied invoice ("2") and a cancelled one ("S"); no 70 for sales.
    prepare(f, "Saída", {0, 1, 2, 3});
    ASSERT_TRUE(f.press("BtnProcess"));
    lines = Read(w->content());
    EXPECT_EQ(TypeSequence(lines), "10 11 50 51 53 54 75 90");
    EXPECT_EQ(lines[0].raw.right(1), "1");
    EXPECT_EQ(Values(lines, "50", {"numero", "cfop", "situacao"}),
              (QStringList{"000501|5102|2", "000501|5405|2", "000502|5102|S"}));

    // Both sides with the switches as ticked: 51 written when asked, no 54 when not.
    prepare(f, "Todos", {0});
    ASSERT_TRUE(f.press("BtnProcess"));
    lines = Read(w->content());
    EXPECT_EQ(TypeSequence(lines), "10 11 50 51 90");
    EXPECT_EQ(Values(lines, "50", {"numero"}).size(), 5);

    // One document: its number alone, items included.
    prepare(f, "Todos", {2});
    f.type("edtNroNfe", "501");
    ASSERT_TRUE(f.press("BtnProcess"));
    lines = Read(w->content());
    EXPECT_EQ(Values(lines, "50", {"numero"}), (QStringList{"000501", "000501"}));
    EXPECT_EQ(Values(lines, "54", {"numero", "item"}), (QStringList{"000501|001", "000501|002", "000501|991", "000501|999"}));
}

TEST_F(SintegraForm, ARecordThatCannotBeLaidOutLeavesAWholeFile)
{
    // A discount above the item's value: a negative total for purchase 707.
    exec(QStringLiteral("INSERT INTO DRIVEBUY (DVB_ID, PAY_ID, USU_ID, DVB_DATE, DVB_DATEDELIVERY, DVB_STATUS, DVB_NUMBER, "
                        "COP_ID, TPT_ID, SUP_ID, DVB_MODELNFE, DVB_SERIE) "
                        "VALUES (7, 1, 91, '2026-11-20', '2026-11-20', 'A', 707, 9, 91, 1, '01', '1')"));
    exec(QStringLiteral("INSERT INTO ITEMDRIVEBUY (DVB_ID, IDB_ID, PRD_ID, CFO_ID, IDB_QUANTIDY, IDB_VALUETOT, "
                        "IDB_VALUEUNITDISCOUNT) VALUES (7, 1, 2, 1, 1, 5, 10)"));
    FormDriver f(new TFrmSintegra);
    auto* w = f.as<TFrmSintegra>();
    prepare(f, "Entrada", {});
    ASSERT_TRUE(f.press("BtnProcess"));
    const QList<Line> lines = Read(w->content());
    EXPECT_EQ(Values(lines, "50", {"numero"}), (QStringList{"234567", "234567"}));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Erro ao gerar Registro 50 Compra Nf-e: 707")));
}

TEST_F(SintegraForm, The50SwitchCarriesItsItemsAndTheSaveAsksFirst)
{
    FormDriver f(new TFrmSintegra);
    auto* w = f.as<TFrmSintegra>();
    const auto ticks = [w] {
        QString s = w->cbRecord50->isChecked() ? "1" : "0";
        for (int i = 0; i < 4; ++i)
            s += w->clbRecord50->item(i)->checkState() == Qt::Checked ? "1" : "0";
        return s;
    };
    EXPECT_EQ(ticks(), "00000");
    w->clbRecord50->item(3)->setCheckState(Qt::Checked);
    f.tick("cbRecord50", true);
    EXPECT_EQ(ticks(), "11111");
    f.tick("cbRecord50", false);
    EXPECT_EQ(ticks(), "00001");
    // An item that needs the documents' 50 ticks it, so the screen shows what runs.
    w->clbRecord50->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->cbRecord50->isChecked());

    prepare(f, "Entrada", {2});
    ASSERT_TRUE(f.press("BtnProcess"));
    ASSERT_FALSE(w->content().isEmpty());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("novembro.txt");
    int chosen = 0;
    w->chooseSavePath = [&] {
        ++chosen;
        return path;
    };
    f.boxes().answer(mrNo);
    ASSERT_TRUE(f.press("BtnPost"));
    EXPECT_EQ(f.boxes().texts(), QStringList{"Deseja Salvar o Arquivo Sintegra ?"});
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(QFile::exists(path));

    f.boxes().clear();
    ASSERT_TRUE(f.press("BtnPost"));
    EXPECT_EQ(chosen, 1);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), w->content());

    // A folder that does not exist: the error names the file, nothing half-written.
    w->chooseSavePath = [&] { return folder.filePath("falta/novembro.txt"); };
    f.boxes().clear();
    ASSERT_TRUE(f.press("BtnPost"));
    ASSERT_EQ(f.boxes().count(), 2);
    EXPECT_TRUE(f.boxes().last().text.startsWith("Não foi possível gravar o arquivo Sintegra")) << f.boxes().last().text.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"novembro.txt"});
}
