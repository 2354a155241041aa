/*
 * Builds the declarations for the registrations of carriers, vehicles and drivers, plus the
 * vehicle's choice lists. The three builders follow one path: they take a base declaration from
 * TDmBasic with the query, table, key and search, add the city lookup, starting values and checks,
 * and return it by value. Their lambdas capture nothing and work only on the dataset or module
 * passed to them, so a declaration can be kept after its builder has returned.
 */
#include "registrations/TransportRegistrations.h"

#include "registrations/CityBankRegistrations.h"
#include "registrations/RegistrationChecks.h"
#include "registrations/RegistrationModule.h"
#include "registrations/TDmBasic.h"

#include "core/helpers/DocumentChecks.h"
#include "core/search/SearchKinds.h"
#include "platform/dataset/ClientDataSet.h"


// Rows store the position, so TRUCK is 0, TOCO 1 and OUTROS 5. A new entry belongs at the end: one
// put in the middle would change what the rows already saved mean.
QStringList VehicleTruckTypes()
{
    return {QStringLiteral("TRUCK"), QStringLiteral("TOCO"), QStringLiteral("CAVALO MECÂNICO"), QStringLiteral("VAN"),
            QStringLiteral("UTILITÁRIOS"), QStringLiteral("OUTROS")};
}

// The order is part of the stored data here too: NAO APLICÁVEL is 0 and SIDER is 5.
QStringList VehicleBodyTypes()
{
    return {QStringLiteral("NAO APLICÁVEL"), QStringLiteral("ABERTA"), QStringLiteral("FECHADA/BAU"), QStringLiteral("GRANELERA"),
            QStringLiteral("PORTA-CONTAINER"), QStringLiteral("SIDER")};
}

// Nenhum is 3 and not 0, so a stored 0 reads as TAC Agregado, not as no kind at all.
QStringList VehicleOwnerKinds()
{
    return {QStringLiteral("TAC Agregado"), QStringLiteral("TAC Independente"), QStringLiteral("Outros"), QStringLiteral("Nenhum")};
}

RegistrationDeclaration TransportRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqTransport, QStringLiteral("Transport"), QStringLiteral("TPR_ID"),
                                                   QStringLiteral("TPR_ID"), {QStringLiteral("Consulta Transporte"), skTransport});
    d.lookups = {CityLookup()};
    // TPR_TYPE is passed to the state registration's mask and to both document checks below, so a
    // new carrier starts with a value in it.
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("TPR_TYPE"))->setAsString(QStringLiteral("0")); };
    // A company's state registration shows in its state's mask.
    d.declareFields = [](ClientDataSet& cds) { ShowStateRegistrationInMask(cds, QStringLiteral("TPR_INSC"), QStringLiteral("TPR_TYPE")); };
    // The state registration is checked against the type and also against CIT_UF, the state, which
    // is why the city's own check is listed ahead of it.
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
    RegistrationDeclaration d = basic.Registration(basic.sqqVehicle, QStringLiteral("Vehicle"), QStringLiteral("VHC_ID"),
                                                   QStringLiteral("VHC_ID"), {QStringLiteral("Consulta Veículo"), skVehicle});
    d.lookups = {CityLookup()};
    d.defaults = [](ClientDataSet& cds) {
        // Zero is a real choice, the first entry in a list stored by position, and not a blank.
        for (const char* f : {"VHC_TYPE", "VHC_TYPECAM", "VHC_TYPECAR", "VHC_TYPEPROP"})
            cds.FieldByName(QString::fromLatin1(f))->setAsInteger(0);
    };
    // Of the four fields that start at 0 only VHC_TYPE is checked here; the other three rely on
    // their starting value when the user picks nothing.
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

RegistrationDeclaration ConductorRegistration(TDmBasic& basic)
{
    RegistrationDeclaration d = basic.Registration(basic.sqqConductor, QStringLiteral("Conductor"), QStringLiteral("CND_ID"),
                                                   QStringLiteral("CND_ID"), {QStringLiteral("Consulta Motorista"), skConductor});
    // Enter in the city words its refusal otherwise than the save does.
    RegistrationLookup city = CodeLookup(QStringLiteral("CIT_ID"), QStringLiteral("CITY"), {QStringLiteral("CIT_NAME"), QStringLiteral("CIT_UF")},
                                         QStringLiteral("O campo Cidade deve ser preenchido!"), QStringLiteral("O campo cidade é Inválido"),
                                         {QStringLiteral("Consulta Cidades"), skCity});
    city.clearDisplay = true;
    d.lookups = {city};
    // This must name the same field that the defaults set to 'A', so that a new driver starts as
    // active and the mark 'I' is looked for in the right place.
    d.inactiveField = QStringLiteral("CND_STATUS");
    d.defaults = [](ClientDataSet& cds) { cds.FieldByName(QStringLiteral("CND_STATUS"))->setAsString(QStringLiteral("A")); };
    // The city check carries its own wording here, while carriers and vehicles use the one
    // RequireLookup has by default.
    d.checks = {
        RequireText(QStringLiteral("CND_NAME"), QStringLiteral("O campo Nome deve ser preenchido!")),
        RequireText(QStringLiteral("CND_ADDRESS"), QStringLiteral("O campo Endereço deve ser preenchido!")),
        RequireLookup(QStringLiteral("CIT_ID"), QStringLiteral("O campo Cidade é inválido")),
        Rule(QStringLiteral("CND_DOC"), [](RegistrationModule& m) {
            // Trimming comes first, so a field holding only spaces is told to be filled in and not
            // that its number is invalid. Only a CPF passes, since there is no type field here to
            // choose another kind of document.
            const QString doc = m.Text(QStringLiteral("CND_DOC")).trimmed();
            if (doc.isEmpty())
                return QStringLiteral("O campo CPF deve ser preenchido!");
            return ValidateCPF(doc) ? QString() : QStringLiteral("C.P.F Inválido");
        }),
    };
    return d;
}
