#pragma once
// The fiscal printer as the point of sale drives it, over a serial line in the
// virtual fiscal printer's frames (no maker's driver: every model of the terminal's
// list is driven this way): settings, activate() with an identification round, the
// coupon, linked-coupon, management-report and non-fiscal commands, paper, drawer and
// readings, and the questions (state, clock, counters, serial and shop numbers).
// Each command waits up to the time-out for its answer; with retry on, a printer
// that does not answer asks onMsgRetentar whether to send it again (the printer
// answers a repeated request without running it twice). A command the printer
// refuses throws FiscalPrinterError with the printer's message. Events: near end of
// paper (once per document), before the subtotal, after the closing, after the Z.
// Owned by the UI thread; not thread-safe.

#include "platform/devices/fiscal/FiscalPrinterState.h"

#include "platform/base/Money.h"
#include "platform/devices/serial/SerialSettings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SerialPort;

// The component's models, as the terminal's list orders them (FiscalPrinterModelList).
enum FiscalPrinterModel : int {
    ecfNenhum = 0,
    ecfNaoFiscal = 1,
    ecfBematech = 2,
    ecfSweda = 3,
    ecfDaruma = 4,
    ecfSchalter = 5,
    ecfMecaf = 6,
    ecfYanco = 7,
    ecfDataRegis = 8,
    ecfUrano = 9,
    ecfICash = 10,
    ecfQuattro = 11,
    ecfFiscNET = 12,
    ecfEpson = 13,
};

struct FiscalPrinterSettings {
    int model = ecfNenhum;
    SerialSettings line;    // port and line; the port text is the terminal's PST_PORT
    int timeoutSeconds = 6;
    int intervalMs = 0;     // a pause after every command
    bool retry = false;
    bool messages = true;
    bool roundByQuantity = false;
    bool longDescription = false;
    QString operatorName;
    int linesBetweenCoupons = 3;
    // The software house's register data the printer's files carry.
    struct Register {
        QString companyName, coo, cnpj, stateRegistration, municipalRegistration;
        QString applicationName, applicationNumber, applicationVersion;
    } softwareHouse;
};

class FiscalPrinter final
{
public:
    FiscalPrinter();
    ~FiscalPrinter();
    FiscalPrinter(const FiscalPrinter&) = delete;
    FiscalPrinter& operator=(const FiscalPrinter&) = delete;

    FiscalPrinterSettings& settings() { return m_settings; }
    const FiscalPrinterSettings& settings() const { return m_settings; }

    void activate();
    void deactivate();
    bool isActive() const { return m_port != nullptr; }

    std::function<void()> onMsgPoucoPapel;
    std::function<void()> onAntesSubtotalizaCupom;
    std::function<void()> onDepoisFechaCupom;
    std::function<void()> onDepoisReducaoZ;
    // The printer did not answer: true sends the command again.
    std::function<bool(const QString& message)> onMsgRetentar;

    FiscalPrinterState Estado();
    QDateTime DataHora();
    QString NumSerie();
    QString NumSerieMFD();
    QString NumECF();
    QString NumLoja();
    QString MFAdicional();
    QString NumCOO();
    QString NumCCF();
    QString NumGNF();
    QString NumCRZ();
    QString NumCRO();
    QString NumCupom() { return NumCOO(); }
    Money Subtotal();
    Money TotalPago();
    int LinhasEntreCupons() const { return m_settings.linesBetweenCoupons; }

    void AbreCupom(const QString& cpfCnpj = {}, const QString& name = {});
    // `rate` is a rate code ("T01"), a percentage the rate table holds ("18,00") or
    // the letters I, N and F; the discount is left out when zero.
    void VendeItem(const QString& code, const QString& description, const QString& rate, Money quantity, Money unitPrice,
                   Money discount = {}, const QString& unit = QStringLiteral("UN"), const QString& discountType = QStringLiteral("$"),
                   const QString& discountKind = QStringLiteral("D"), int department = -1);
    void CancelaItemVendido(int item);
    // A negative adjustment is a discount, a positive one a surcharge.
    void SubtotalizaCupom(Money adjustment = {}, const QString& message = {});
    void EfetuaPagamento(const QString& paymentIndex, Money value, const QString& observation = {}, bool linked = false);
    // The approximate taxes the next coupon's footer shows ("Val Aprox Tributos R$ ...
    // Fonte: IBPT"), printed by FechaCupom before its observation.
    void InfoRodapeCupom(Money approximateTaxes, const QString& source);
    void FechaCupom(const QString& observation = {}, int pictureIndex = 0);
    void CancelaCupom();
    void AbreCupomVinculado(const QString& coo, const QString& paymentIndex, Money value);
    void LinhaCupomVinculado(const QString& lines);
    void AbreRelatorioGerencial(int index = 0);
    void LinhaRelatorioGerencial(const QString& lines, int index = 0);
    void FechaRelatorio();
    // A whole management report of `lines`, `copies` times.
    void RelatorioGerencial(const QStringList& lines, int copies = 1, int index = 0);
    void AbreNaoFiscal(const QString& cpfCnpj = {});
    void RegistraItemNaoFiscal(const QString& description, Money value);
    void SubtotalizaNaoFiscal(Money adjustment = {}, const QString& message = {});
    void EfetuaPagamentoNaoFiscal(const QString& paymentIndex, Money value, const QString& observation = {});
    void FechaNaoFiscal(const QString& observation = {});
    void CancelaNaoFiscal();
    void Sangria(Money value, const QString& description = QStringLiteral("DINHEIRO"));
    void Suprimento(Money value, const QString& description = QStringLiteral("DINHEIRO"));
    void PulaLinhas(int lines);
    void CortaPapel(bool partial = false);
    void AbreGaveta();
    void LeituraX();
    void ReducaoZ();
    void CorrigeEstadoErro();

    // The rate codes and percentages, and the payment indexes and names.
    QStringList Aliquotas();
    QStringList FormasPagamento();

private:
    QStringList send(const QString& command, const QStringList& args = {});
    QString rateCode(const QString& rate);

    FiscalPrinterSettings m_settings;
    std::unique_ptr<SerialPort> m_port;
    int m_sequence = 0;
    bool m_paperWarned = false;
    QStringList m_rates;
    QString m_footerTaxes; // the next coupon's approximate-taxes line
};
