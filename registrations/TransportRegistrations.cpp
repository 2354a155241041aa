#include "registrations/TransportRegistrations.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/TDmBasic.h"

#include "core/helpers/StateRegistration.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"

#include <QPointer>

QStringList VehicleTruckTypes()
{
    return {QStringLiteral("TRUCK"), QStringLiteral("TOCO"), QStringLiteral("CAVALO MECÂNICO"), QStringLiteral("VAN"),
            QStringLiteral("UTILITÁRIOS"), QStringLiteral("OUTROS")};
}

QStringList VehicleBodyTypes()
{
    return {QStringLiteral("NAO APLICÁVEL"), QStringLiteral("ABERTA"), QStringLiteral("FECHADA/BAU"), QStringLiteral("GRANELERA"),
            QStringLiteral("PORTA-CONTAINER"), QStringLiteral("SIDER")};
}

QStringList VehicleOwnerKinds()
{
    return {QStringLiteral("TAC Agregado"), QStringLiteral("TAC Independente"), QStringLiteral("Outros"), QStringLiteral("Nenhum")};
}

RegistrationDeclaration TransportRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Transport");
    basic.Declare(d, basic.sqqTransport);
    d.keyField = QStringLiteral("TPR_ID");
    d.sequence = QStringLiteral("TPR_ID");
    d.search = {QStringLiteral("Consulta Transporte"), skTransport};
    d.lookups = {CityLookup()};
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("TPR_TYPE"))->setAsString(QStringLiteral("0")); };
    d.declareFields = [](ClientDataSet& cds) {
        // A company's state registration shows in its state's mask.
        QPointer<ClientDataSet> owner = &cds;
        cds.DeclareField(QStringLiteral("TPR_INSC"))->setOnGetText([owner](const DataField& f) {
            const DataField* uf = owner ? owner->FindField(QStringLiteral("CIT_UF")) : nullptr;
            const DataField* type = owner ? owner->FindField(QStringLiteral("TPR_TYPE")) : nullptr;
            if (uf && type && !uf->isNull() && type->asString().trimmed() == QLatin1String("1"))
                return FormatStateRegistration(f.asString(), uf->asString().trimmed());
            return f.asString();
        });
    };
    d.checks = {
        RequireText(QStringLiteral("TPR_NAME"), QStringLiteral("O campo Descrição deve ser preenchido!")),
        RequireText(QStringLiteral("TPR_ADDRESS"), QStringLiteral("O campo Endereço deve ser preenchido!")),
        RequireText(QStringLiteral("TPR_NEIGHBOR"), QStringLiteral("O campo Bairro deve ser preenchido!")),
        RequireText(QStringLiteral("TPR_TELEPHONE1"), QStringLiteral("O campo Telefone deve ser preenchido!")),
        RequireText(QStringLiteral("TPR_CEP"), QStringLiteral("O campo Cep deve ser preenchido!")),
        RequireLookup(QStringLiteral("CIT_ID")),
        CheckDocument(QStringLiteral("TPR_DOC"), QStringLiteral("TPR_TYPE")),
        CheckStateRegistration(QStringLiteral("TPR_INSC"), QStringLiteral("TPR_TYPE"), QStringLiteral("CIT_UF")),
    };
    return d;
}

RegistrationDeclaration VehicleRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d;
    d.name = QStringLiteral("Vehicle");
    basic.Declare(d, basic.sqqVehicle);
    d.keyField = QStringLiteral("VHC_ID");
    d.sequence = QStringLiteral("VHC_ID");
    d.search = {QStringLiteral("Consulta Veículo"), skVehicle};
    d.lookups = {CityLookup()};
    d.defaults = [](ClientDataSet& cds) {
        for (const char* f : {"VHC_TYPE", "VHC_TYPECAM", "VHC_TYPECAR", "VHC_TYPEPROP"})
            cds.FieldByName(QString::fromLatin1(f))->setAsInteger(0);
    };
    d.checks = {
        RequireText(QStringLiteral("VHC_TYPE"), QStringLiteral("O campo Tipo deve ser informado!")),
        RequireText(QStringLiteral("VHC_RNTRC"), QStringLiteral("O campo RNTRC deve ser preenchido!")),
        RequireText(QStringLiteral("VHC_PLAQUE"), QStringLiteral("O campo Placa deve ser preenchido!")),
        RequireText(QStringLiteral("VHC_RENAVAM"), QStringLiteral("O campo Renavam deve ser preenchido!")),
        RequireLookup(QStringLiteral("CIT_ID")),
        RequireText(QStringLiteral("VHC_TARA"), QStringLiteral("O campo Tara deve ser preenchido!")),
    };
    return d;
}
