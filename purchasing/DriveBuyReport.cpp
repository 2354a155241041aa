#include "purchasing/DriveBuyReport.h"

#include "core/helpers/StateRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisplayFormat.h"
#include "platform/dataset/EditMask.h"
#include "platform/report/ReportContext.h"
#include "purchasing/TDmDriveBuy.h"

#include <vector>

namespace {

constexpr double kWidth = 200;
constexpr double kCell = 7;

const ReportFont kCaption = ReportFont().withSize(5);
const ReportFont kValue = ReportFont().withSize(7);
const ReportFont kSection = ReportFont().withSize(6).withBold();
const QString kMaster = QStringLiteral("MasterCompra");

QString Masked(const char* mask, const QString& value)
{
    const QString v = value.trimmed();
    return v.isEmpty() ? QString() : FormatMaskText(QString::fromLatin1(mask), v);
}

QString Text(const ReportContext& c, const char* field)
{
    const QVariant v = c.value(kMaster, QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString().trimmed();
}

QString MasterAmount(const ReportContext& c, const char* field)
{
    return DisplayFormat::FormatMoney(QStringLiteral(",0.00"), AmountOf(c.value(kMaster, QString::fromLatin1(field))));
}

QString MasterDate(const ReportContext& c, const char* field)
{
    return DisplayFormat::FormatValue(QStringLiteral("dd/mm/yyyy"), c.value(kMaster, QString::fromLatin1(field)));
}

using Rule = ReportElement::TextRule;

Rule Field(const char* field)
{
    return [field](const ReportContext& c) { return Text(c, field); };
}

Rule Amount(const char* field)
{
    return [field](const ReportContext& c) { return MasterAmount(c, field); };
}

Rule Blank()
{
    return [](const ReportContext&) { return QString(); };
}

// A box with its caption above the value printed in it.
ReportElement& Cell(ReportBand& b, double x, double y, double w, const QString& caption, Rule rule,
                    Qt::Alignment align = Qt::AlignLeft)
{
    b.addBox({x, y, w, kCell});
    b.addLabel({x + 0.6, y + 0.3, w - 1.2, 2.4}, caption).setFont(kCaption);
    return b.addLabel({x + 0.6, y + 2.9, w - 1.2, 3.8}, QString())
        .setFont(kValue)
        .setAlignment(align | Qt::AlignTop)
        .setTextRule(std::move(rule));
}

void Section(ReportBand& b, double y, const QString& caption)
{
    b.addLabel({0, y + 0.3, kWidth, 2.6}, caption).setFont(kSection);
}

QString NumberText(const ReportContext& c)
{
    const QString d = QStringLiteral("%1").arg(c.value(kMaster, QStringLiteral("DVB_NUMBER")).toLongLong(), 9, 10,
                                               QLatin1Char('0'));
    return QStringLiteral("N. ") + d.left(3) + QLatin1Char('.') + d.mid(3, 3) + QLatin1Char('.') + d.mid(6);
}

} // namespace

QString BuyReportAddressText(const QString& address, const QString& number, const QString& neighbour)
{
    return address.trimmed() + QStringLiteral(", ") + number.trimmed() + QStringLiteral(" - ") + neighbour.trimmed();
}

QString BuyReportCityText(const QString& cep, const QString& city, const QString& state)
{
    return QStringLiteral("CEP:") + Masked(MaskCep, cep) + QStringLiteral(" - ") + city.trimmed() + QStringLiteral(" - ") +
           state.trimmed();
}

QString BuyReportPhoneText(const QString& telephone)
{
    return telephone.trimmed().isEmpty() ? QString() : QStringLiteral("Fone:") + Masked(MaskPhone, telephone);
}

QString BuyReportDocumentText(int type, const QString& document)
{
    return Masked(type != 0 ? MaskCnpj : MaskCpf, document);
}

QString BuyReportStateRegistrationText(int type, const QString& registration, const QString& state)
{
    return type == 0 ? QStringLiteral("ISENTO") : FormatStateRegistration(registration.trimmed(), state.trimmed());
}

DriveBuyReport::DriveBuyReport(TDmDriveBuy& dm)
    : ppCompra(QStringLiteral("ppCompra"))
    , ppMasterCompra(*dm.cdsDriveBuy)
    , ppItemCompra(*dm.cdsItemDriveBuy)
{
    declare();
}

void DriveBuyReport::declare()
{
    Report& r = ppCompra;
    r.setDocumentName(QStringLiteral("DANFE"));
    r.page().margins = QMarginsF(5, 5, 5, 5);
    r.setPipeline(&ppItemCompra, QStringLiteral("ItemCompra"));
    r.addPipeline(kMaster, &ppMasterCompra);

    ReportBand& t = r.title();
    // Receipt stub.
    t.addBox({0, 0, 160, 14});
    t.addLabel({1, 0.5, 158, 6}, QString())
        .setFont(ReportFont().withSize(6))
        .setWordWrap(true)
        .setTextRule([](const ReportContext& c) {
            return QStringLiteral("RECEBEMOS DE ") + Text(c, "COP_NAME") +
                   QStringLiteral(" OS PRODUTOS/SERVIÇOS CONSTANTES DA NOTA FISCAL INDICA AO LADO");
        });
    Cell(t, 0, 7, 40, QStringLiteral("DATA DO RECEBIMENTO"), Blank());
    Cell(t, 40, 7, 120, QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), Blank());
    t.addBox({160, 0, 40, 14});
    t.addLabel({161, 1, 38, 4}, QStringLiteral("NF-e")).setFont(ReportFont().withSize(9).withBold()).setAlignment(Qt::AlignHCenter);
    t.addLabel({161, 5.5, 38, 4}, QString())
        .setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter)
        .setTextRule(NumberText);
    t.addLabel({161, 9.5, 38, 4}, QString())
        .setFont(ReportFont().withSize(7.5).withBold())
        .setAlignment(Qt::AlignHCenter)
        .setTextRule([](const ReportContext& c) { return QStringLiteral("SÉRIE ") + Text(c, "DVB_SERIE"); });

    // Issuer.
    double y = 16;
    t.addBox({0, y, 80, 30});
    t.addImage({1.5, y + 2, 24, 24}, kMaster, QStringLiteral("COP_PICTURE")).setImageFit(ImageFit::Proportional);
    t.addLabel({27, y + 1.5, 52, 7}, QString()).setFont(ReportFont().withSize(8).withBold()).setWordWrap(true)
        .setTextRule(Field("COP_NAME"));
    t.addLabel({27, y + 9, 52, 6}, QString()).setFont(ReportFont().withSize(6.5)).setWordWrap(true)
        .setTextRule([](const ReportContext& c) {
            return BuyReportAddressText(Text(c, "COP_ADDRESS"), Text(c, "COP_NUMBER"), Text(c, "COP_NEIGHBOR"));
        });
    t.addLabel({27, y + 16, 52, 3.5}, QString()).setFont(ReportFont().withSize(6.5))
        .setTextRule([](const ReportContext& c) {
            return BuyReportCityText(Text(c, "COP_CEP"), Text(c, "CITCOMPANY"), Text(c, "CITUF"));
        });
    t.addLabel({27, y + 20, 52, 3.5}, QString()).setFont(ReportFont().withSize(6.5))
        .setTextRule([](const ReportContext& c) { return BuyReportPhoneText(Text(c, "COP_TELEPHONE1")); });
    t.addLabel({27, y + 24, 52, 3.5}, QString()).setFont(ReportFont().withSize(6.5)).setTextRule(Field("COP_HOMEPAGE"));
    t.addBox({80, y, 35, 30});
    t.addLabel({81, y + 1, 33, 5}, QStringLiteral("DANFE")).setFont(ReportFont().withSize(11).withBold()).setAlignment(Qt::AlignHCenter);
    t.addLabel({81, y + 6, 33, 3}, QStringLiteral("Documento Auxiliar da")).setFont(kCaption).setAlignment(Qt::AlignHCenter);
    t.addLabel({81, y + 8.5, 33, 3}, QStringLiteral("N. Fiscal Eletrônica")).setFont(kCaption).setAlignment(Qt::AlignHCenter);
    t.addLabel({83, y + 12, 20, 2.5}, QStringLiteral("0 - Entrada")).setFont(kCaption);
    t.addLabel({83, y + 14.5, 20, 2.5}, QStringLiteral("1 - Saída")).setFont(kCaption);
    t.addBox({104, y + 12, 6, 5});
    t.addLabel({104, y + 12.4, 6, 4.2}, QStringLiteral("0")).setFont(ReportFont().withSize(9).withBold()).setAlignment(Qt::AlignHCenter);
    t.addLabel({81, y + 19, 33, 3.5}, QString()).setFont(ReportFont().withSize(7.5).withBold()).setAlignment(Qt::AlignHCenter)
        .setTextRule(NumberText);
    t.addLabel({81, y + 22.5, 33, 3.5}, QString()).setFont(ReportFont().withSize(7.5).withBold()).setAlignment(Qt::AlignHCenter)
        .setTextRule([](const ReportContext& c) { return QStringLiteral("SÉRIE ") + Text(c, "DVB_SERIE"); });
    t.addSystemValue({81, y + 26, 33, 3.5}, SystemValue::PageSetDesc).setFont(ReportFont().withSize(6.5)).setAlignment(Qt::AlignHCenter);
    t.addBox({115, y, 85, 30});
    t.addBarcode({118, y + 1.5, 79, 10}, BarcodeType::Code128, kMaster, QStringLiteral("DVB_KEYACCESS"))
        .setShowText(false)
        .setVisibleRule([](const ReportContext& c) { return !Text(c, "DVB_KEYACCESS").isEmpty(); });
    t.addLabel({116, y + 12.5, 83, 2.4}, QStringLiteral("CHAVE DE ACESSO")).setFont(kCaption);
    t.addLabel({116, y + 15, 83, 4}, QString())
        .setName(QStringLiteral("ppKeyAccess"))
        .setFont(ReportFont().withSize(7).withBold())
        .setAlignment(Qt::AlignHCenter)
        .setTextRule([](const ReportContext& c) {
            return Masked("0000.0000.0000.0000.0000.0000.0000.0000.0000.0000.0000;0", Text(c, "DVB_KEYACCESS"));
        });
    t.addLabel({116, y + 21, 83, 7},
               QStringLiteral("Consulta de autenticidade no portal nacional da NF-e www.nfe.fazenda.gov.br/portal "
                              "ou no site da Sefaz Autorizadora"))
        .setFont(ReportFont().withSize(6))
        .setWordWrap(true)
        .setAlignment(Qt::AlignHCenter);
    y += 30;
    Cell(t, 0, y, 115, QStringLiteral("NATUREZA DA OPERAÇÃO"), Field("TPT_DESCNF"));
    Cell(t, 115, y, 85, QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO"), [](const ReportContext& c) {
        const QString protocol = Text(c, "DVB_NUMBERPROT");
        return protocol.isEmpty() ? QString() : protocol + QStringLiteral(" - ") + MasterDate(c, "DVB_DATE");
    });
    y += kCell;
    Cell(t, 0, y, 67, QStringLiteral("INSCRIÇÃO ESTADUAL"), [](const ReportContext& c) {
        return BuyReportStateRegistrationText(c.value(kMaster, QStringLiteral("COP_TYPE")).toInt(),
                                              Text(c, "COP_INSESTADUAL"), Text(c, "CITUF"));
    });
    Cell(t, 67, y, 67, QStringLiteral("INSC. ESTADUAL DA SUB. TRIBUTÁRIA"), Blank());
    Cell(t, 134, y, 66, QStringLiteral("CNPJ"), [](const ReportContext& c) {
        return BuyReportDocumentText(c.value(kMaster, QStringLiteral("COP_TYPE")).toInt(), Text(c, "COP_DOC"));
    });
    y += kCell;

    // The supplier.
    Section(t, y, QStringLiteral("DESTINÁRIO / REMETENTE"));
    y += 3;
    Cell(t, 0, y, 120, QStringLiteral("NOME / RAZÃO SOCIAL"), Field("SUP_NAME"));
    Cell(t, 120, y, 50, QStringLiteral("CNPJ / CPF"), [](const ReportContext& c) {
        return BuyReportDocumentText(c.value(kMaster, QStringLiteral("SUP_TYPE")).toInt(), Text(c, "SUP_DOC"));
    });
    Cell(t, 170, y, 30, QStringLiteral("DATA DA EMISSÃO"), [](const ReportContext& c) { return MasterDate(c, "DVB_DATE"); });
    y += kCell;
    Cell(t, 0, y, 100, QStringLiteral("ENDEREÇO"), [](const ReportContext& c) {
        const QString number = Text(c, "SUP_NUMBER");
        return number.isEmpty() ? Text(c, "SUP_ADDRESS") : Text(c, "SUP_ADDRESS") + QStringLiteral(", ") + number;
    });
    Cell(t, 100, y, 45, QStringLiteral("BAIRRO"), Field("SUP_NEIGHBOR"));
    Cell(t, 145, y, 25, QStringLiteral("CEP"), [](const ReportContext& c) { return Masked(MaskCep, Text(c, "SUP_CEP")); });
    Cell(t, 170, y, 30, QStringLiteral("DATA DA ENTRADA"), [](const ReportContext& c) { return MasterDate(c, "DVB_DATEDELIVERY"); });
    y += kCell;
    Cell(t, 0, y, 80, QStringLiteral("MUNICÍPIO"), Field("CIT_NAME"));
    Cell(t, 80, y, 35, QStringLiteral("FONE / FAX"), [](const ReportContext& c) {
        return Masked(MaskPhone, Text(c, "SUP_TELEPHONE1"));
    });
    Cell(t, 115, y, 10, QStringLiteral("UF"), Field("CIT_UF"));
    Cell(t, 125, y, 45, QStringLiteral("INSCRIÇÃO ESTADUAL"), Field("SUP_INSESTADUAL"));
    Cell(t, 170, y, 30, QStringLiteral("HORA"), Field("DVB_HOURS"));
    y += kCell;

    Section(t, y, QStringLiteral("FATURA"));
    y += 3;
    Cell(t, 0, y, kWidth, QStringLiteral("FORMA DE PAGAMENTO"), Field("PAY_DESCRIPTION"));
    y += kCell;

    Section(t, y, QStringLiteral("CÁLCULO DO IMPOSTO"));
    y += 3;
    const double cw = kWidth / 5;
    Cell(t, 0, y, cw, QStringLiteral("BASE DE CÁLCULO DO ICMS"), Amount("DVB_VALUEBASECALC"), Qt::AlignRight);
    Cell(t, cw, y, cw, QStringLiteral("VALOR DO ICMS"), Amount("DVB_VALUEICMS"), Qt::AlignRight);
    Cell(t, 2 * cw, y, cw, QStringLiteral("BASE DE CÁLCULO DO ICMS ST"), Amount("DVB_VALUEBCICMSST"), Qt::AlignRight);
    Cell(t, 3 * cw, y, cw, QStringLiteral("VALOR DO ICMS ST"), Amount("DVB_VALUEICMSST"), Qt::AlignRight);
    Cell(t, 4 * cw, y, cw, QStringLiteral("VALOR TOTAL DOS PRODUTOS"), Amount("DVB_VALUETOTUNIT"), Qt::AlignRight)
        .setName(QStringLiteral("ppTotalProducts"));
    y += kCell;
    Cell(t, 0, y, cw, QStringLiteral("VALOR DO FRETE"), Amount("DVB_VALUEFRETE"), Qt::AlignRight);
    Cell(t, cw, y, cw, QStringLiteral("VALOR DO SEGURO"), Amount("DVB_VALUESEG"), Qt::AlignRight);
    Cell(t, 2 * cw, y, cw * 0.5, QStringLiteral("DESCONTO"), Amount("DVB_VALUEDISCOUNT"), Qt::AlignRight);
    Cell(t, 2.5 * cw, y, cw * 0.5, QStringLiteral("OUTRAS DESPESAS"), Amount("DVB_VALUEDESP"), Qt::AlignRight);
    Cell(t, 3 * cw, y, cw, QStringLiteral("VALOR DO IPI"), Amount("DVB_VALUEIPI"), Qt::AlignRight);
    Cell(t, 4 * cw, y, cw, QStringLiteral("VALOR TOTAL DA NOTA"), Amount("DVB_VALUETOTGERAL"), Qt::AlignRight)
        .setName(QStringLiteral("ppTotalInvoice"));
    y += kCell;

    Section(t, y, QStringLiteral("TRANSPORTADOR/VOLUMES TRANSPORTADOS"));
    y += 3;
    Cell(t, 0, y, 62, QStringLiteral("NOME / RAZÃO SOCIAL"), Field("TPR_NAME"));
    Cell(t, 62, y, 30, QStringLiteral("FRETE POR CONTA"), [](const ReportContext& c) {
        return Text(c, "DVB_PREPAID") == QLatin1String("S") ? QStringLiteral("1") : QStringLiteral("0");
    });
    Cell(t, 92, y, 22, QStringLiteral("CÓDIGO ANTT"), Blank());
    Cell(t, 114, y, 22, QStringLiteral("PLACA DO VEÍCULO"), Field("VHC_PLAQUE"));
    Cell(t, 136, y, 9, QStringLiteral("UF"), Field("CITUFVEHICLE"));
    Cell(t, 145, y, 55, QStringLiteral("CNPJ / CPF"), [](const ReportContext& c) {
        const QString d = Text(c, "TPR_DOC");
        return Masked(d.size() == 11 ? MaskCpf : MaskCnpj, d);
    });
    y += kCell;
    Cell(t, 0, y, 92, QStringLiteral("ENDEREÇO"), Field("TPR_ADDRESS"));
    Cell(t, 92, y, 44, QStringLiteral("MUNICÍPIO"), Field("CITTRANSPORT"));
    Cell(t, 136, y, 9, QStringLiteral("UF"), Field("CITUFTRANSPORT"));
    Cell(t, 145, y, 55, QStringLiteral("INSCRIÇÃO ESTADUAL"), Field("TPR_INSC"));
    y += kCell;
    Cell(t, 0, y, 50, QStringLiteral("QUANTIDADE"), [](const ReportContext& c) {
        return DisplayFormat::FormatValue(QStringLiteral(",0.000"), c.value(kMaster, QStringLiteral("DVB_QUANTIDY")));
    }, Qt::AlignRight);
    Cell(t, 50, y, 75, QStringLiteral("PESO BRUTO"), [](const ReportContext& c) {
        return DisplayFormat::FormatValue(QStringLiteral(",0.000"), c.value(kMaster, QStringLiteral("DVB_TOTPSOBRUTO")));
    }, Qt::AlignRight);
    Cell(t, 125, y, 75, QStringLiteral("PESO LÍQUIDO"), [](const ReportContext& c) {
        return DisplayFormat::FormatValue(QStringLiteral(",0.000"), c.value(kMaster, QStringLiteral("DVB_TOTPSOLIQUIDO")));
    }, Qt::AlignRight);
    y += kCell;

    // Item columns.
    Section(t, y, QStringLiteral("DADOS DO PRODUTO/SERVIÇO"));
    y += 3;
    const auto itemText = [](const char* field) -> Rule {
        return [field](const ReportContext& c) {
            const QVariant v = c.value(QString::fromLatin1(field));
            return v.isNull() ? QString() : v.toString().trimmed();
        };
    };
    const auto itemAmount = [](const char* field, const char* format) -> Rule {
        return [field, format](const ReportContext& c) {
            return DisplayFormat::FormatMoney(QString::fromLatin1(format), AmountOf(c.value(QString::fromLatin1(field))));
        };
    };
    struct Column {
        const char* caption;
        double width;
        Qt::Alignment align;
        Rule rule;
    };
    const std::vector<Column> columns{
        {"CÓDIGO", 16, Qt::AlignLeft, itemText("PRD_CODFISCAL")},
        {"DESCRIÇÃO", 50, Qt::AlignLeft, itemText("PRD_DESCRIPTION")},
        {"NCM", 13, Qt::AlignHCenter, itemText("IDB_NCM")},
        {"CST", 9, Qt::AlignHCenter,
         [](const ReportContext& c) {
             const QString csosn = c.value(QStringLiteral("IDB_CSOSN")).toString().trimmed();
             return csosn.isEmpty() ? c.value(QStringLiteral("IDB_CST")).toString().trimmed() : csosn;
         }},
        {"CFOP", 9, Qt::AlignHCenter, itemText("CFO_CODE")},
        {"UN", 8, Qt::AlignHCenter, itemText("IDB_EMBSALE")},
        {"QUANT.", 14, Qt::AlignRight, itemAmount("IDB_QUANTIDY", ",0.000")},
        {"VALOR UNIT.", 15, Qt::AlignRight, itemAmount("IDB_VALUEUNIT", ",0.00")},
        {"BC ICMS", 14, Qt::AlignRight, itemAmount("IDB_BCICMS", ",0.00")},
        {"VALOR ICMS", 12, Qt::AlignRight, itemAmount("IDB_VALUEICMS", ",0.00")},
        {"VALOR IPI", 11, Qt::AlignRight, itemAmount("IDB_VALUEIPI", ",0.00")},
        {"ALÍQ. IPI", 8, Qt::AlignRight, itemAmount("IDB_IPI", ",0.00")},
        {"ALÍQ. ICMS", 8, Qt::AlignRight, itemAmount("IDB_ALIQICMS", ",0.00")},
        {"VALOR TOTAL", 13, Qt::AlignRight, itemAmount("IDB_VALUETOT", ",0.00")},
    };
    ReportBand& row = r.detail();
    double x = 0;
    for (const Column& col : columns) {
        t.addBox({x, y, col.width, 5});
        t.addLabel({x + 0.3, y + 0.3, col.width - 0.6, 4.4}, QString::fromUtf8(col.caption))
            .setFont(ReportFont().withSize(4.5))
            .setWordWrap(true)
            .setAlignment(Qt::AlignHCenter);
        ReportElement& cell = QString::fromUtf8(col.caption) == QStringLiteral("DESCRIÇÃO")
                                  ? row.addMemo({x + 0.4, 0.4, col.width - 0.8, 2.6}, QString())
                                  : row.addLabel({x + 0.4, 0.4, col.width - 0.8, 2.6}, QString());
        cell.setFont(ReportFont().withSize(5.5)).setAlignment(col.align).setTextRule(col.rule);
        x += col.width;
    }
    row.addLine({0, 0, kWidth, 0}).setPenWidth(0.05);
    row.setHeight(3.2);
    t.setHeight(y + 5);

    // ISSQN and the additional data.
    ReportBand& s = r.summary();
    double sy = 1.5;
    Section(s, sy, QStringLiteral("CÁLCULO DO ISSQN"));
    sy += 3;
    Cell(s, 0, sy, 50, QStringLiteral("INSCRIÇÃO MUNICIPAL"), Field("COP_INSMUNICIPAL"));
    Cell(s, 50, sy, 50, QStringLiteral("VALOR TOTAL DOS SERVIÇOS"), Blank(), Qt::AlignRight);
    Cell(s, 100, sy, 50, QStringLiteral("BASE DE CÁLCULO DO ISSQN"), Blank(), Qt::AlignRight);
    Cell(s, 150, sy, 50, QStringLiteral("VALOR DO ISSQN"), Blank(), Qt::AlignRight);
    sy += kCell;
    Section(s, sy, QStringLiteral("DADOS ADICIONAIS"));
    sy += 3;
    s.addLabel({0, sy, 140, 2.4}, QStringLiteral("INFORMAÇÕES COMPLEMENTARES")).setFont(kCaption);
    s.addLabel({142, sy, 58, 2.4}, QStringLiteral("RESERVADO AO FISCO")).setFont(kCaption);
    s.addMemo({0, sy + 2.6, 140, 3}, kMaster, QStringLiteral("DVB_OBS")).setFont(ReportFont().withSize(6));
    s.setHeight(sy + 7);
}
