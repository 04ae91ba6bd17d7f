/*
 * Tests the map and JSON forms of the records. For Credit, Win and Machine it checks toJson key
 * order and fromJson round trips, and that fromJson fills absent optional fields. A parameterized
 * suite changes one field of a sound map per case and expects a RecordFormatError whose message
 * names the record and field; changed() and the CREDIT, WIN and MACHINE macros build those cases.
 * TicketStatistics::fromJson and AgencyAnswer::fromResult are lenient readers: they give zero,
 * empty or false for odd values instead of throwing.
 */
#include "core/models/agency_answer.h"
#include "core/models/credit.h"
#include "core/models/json_fields.h"
#include "core/models/machine.h"
#include "core/models/ticket_statistics.h"
#include "core/models/win.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Shared timestamp whose milliseconds check that dates are written with three decimals.
const QDateTime createdAt(QDate(2024, 5, 1), QTime(14, 3, 27, 123));

Json parse(const char* text) {
    return Json::parse(text);
}

} // namespace

TEST(Records, MapFormsKeepTheirKeyOrder) {
    // Money is written as a JSON real, so 100 units appear as 100.0, and an absent id as null.
    const Credit credit{std::nullopt,      "7",       Money::fromUnits(100),
                        Credit::pendiente, createdAt, false};
    EXPECT_EQ(credit.toJson().dump(),
              R"({"id":null,"machineId":"7","amount":100.0,"status":"pendiente",)"
              R"("createdAt":"2024-05-01T14:03:27.123","isSynced":false})");

    // 25050 cents are written as 250.5.
    const Win win{12, "3", Money::fromCents(25050), true, createdAt, true};
    EXPECT_EQ(win.toJson().dump(), R"({"id":12,"machineId":"3","amount":250.5,"paid":true,)"
                                   R"("createdAt":"2024-05-01T14:03:27.123","isSynced":true})");

    // An absent ipAddr is written as null rather than left out.
    EXPECT_EQ((Machine{1, "Caja 1", std::nullopt}).toJson().dump(),
              R"({"id":1,"name":"Caja 1","ipAddr":null})");
}

TEST(Records, FromJsonReadsBackToJsonAndFillsOptionalFields) {
    const Credit credit{5, "7", Money::fromUnits(100), Credit::entregado, createdAt, true};
    EXPECT_EQ(Credit::fromJson(credit.toJson()), credit);
    const Win win{std::nullopt, "3", Money::fromCents(25050), true, createdAt, false};
    EXPECT_EQ(Win::fromJson(win.toJson()), win);
    const Machine machine{2, "Caja 2", QStringLiteral("192.168.1.20")};
    EXPECT_EQ(Machine::fromJson(machine.toJson()), machine);

    // Integer amount becomes real; absent id and isSynced are none and false.
    const Credit minimal = Credit::fromJson(parse(
        R"({"machineId":"7","amount":250,"status":"fallido","createdAt":"2024-05-01T14:03:27.123"})"));
    // The integer amount 250 reads as 250 units; the missing id and isSynced become std::nullopt
    // and false.
    EXPECT_EQ(minimal, (Credit{std::nullopt, "7", Money::fromUnits(250), Credit::fallido, createdAt,
                               false}));
    EXPECT_EQ(Machine::fromJson(parse(R"({"id":4,"name":"Caja 4"})")).ipAddr, std::nullopt);
}

// name labels the case in output and in the test name, read must throw, and messagePart must
// appear in the error message.
struct WrongCase {
    const char* name;
    std::function<void()> read;
    const char* messagePart;
};

// googletest calls PrintTo to show a parameter, so failures print the case name instead of raw
// bytes.
void PrintTo(const WrongCase& wrong, std::ostream* out) {
    *out << wrong.name;
}

class FromJsonRefuses : public ::testing::TestWithParam<WrongCase> {};

TEST_P(FromJsonRefuses, WithAClearError) {
    // If read returns, FAIL marks the case; an exception of any other type escapes the catch and
    // fails the test too.
    try {
        GetParam().read();
        FAIL() << "accepted";
    } catch (const RecordFormatError& error) {
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(GetParam().messagePart)))
            << error.what();
    }
}

// A sound map form of each record with some members replaced or dropped.
Json changed(Json map, const char* replacements, const char* dropped = "") {
    // update merges the replacements over the copy; erasing a key the map lacks removes nothing.
    map.update(Json::parse(replacements));
    map.erase(dropped);
    return map;
}
// The sound maps use an integer amount and omit isSynced, and winMap omits id, so those forms must
// be accepted.
const Json creditMap = parse(
    R"({"id":5,"machineId":"7","amount":1,"status":"pendiente","createdAt":"2024-05-01T10:00:00.000"})");
const Json winMap =
    parse(R"({"machineId":"7","amount":1,"paid":false,"createdAt":"2024-05-01T10:00:00.000"})");
const Json machineMap = parse(R"({"id":1,"name":"Caja 1","ipAddr":"10.0.0.5"})");

// Each macro gives a lambda with no captures that builds and reads its changed copy only when the
// case runs.
#define CREDIT(...)                                                                                \
    [] {                                                                                           \
        Credit::fromJson(changed(creditMap, __VA_ARGS__));                                         \
    }
#define WIN(...)                                                                                   \
    [] {                                                                                           \
        Win::fromJson(changed(winMap, __VA_ARGS__));                                               \
    }
#define MACHINE(...)                                                                               \
    [] {                                                                                           \
        Machine::fromJson(changed(machineMap, __VA_ARGS__));                                       \
    }

// Integers must be JSON integers, so an id of 5.0 is refused; booleans must be true or false, so 1
// is refused. A top-level array gets its own message naming what arrived. The last argument names
// each test after its case, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Records, FromJsonRefuses,
    ::testing::Values(
        WrongCase{"CreditAmountAsText", CREDIT(R"({"amount":"100"})"),
                  "Credit: el campo \"amount\" debe ser un monto con dos decimales y es un texto"},
        WrongCase{"CreditIdAsReal", CREDIT(R"({"id":5.0})"), "\"id\" debe ser un número entero"},
        WrongCase{"CreditIdAsText", CREDIT(R"({"id":"5"})"), "\"id\" debe ser un número entero"},
        WrongCase{"CreditIsSyncedAsNumber", CREDIT(R"({"isSynced":1})"),
                  "\"isSynced\" debe ser un booleano"},
        WrongCase{"CreditMachineIdAsNumber", CREDIT(R"({"machineId":7})"),
                  "\"machineId\" debe ser un texto"},
        WrongCase{"CreditBadDate", CREDIT(R"({"createdAt":"ayer"})"),
                  "\"createdAt\" no es una fecha ISO 8601"},
        WrongCase{"CreditStatusNull", CREDIT(R"({"status":null})"),
                  "\"status\" debe ser un texto y es null"},
        WrongCase{"CreditMissingStatus", CREDIT("{}", "status"),
                  "Credit: falta el campo \"status\""},
        WrongCase{"WinPaidAsNumber", WIN(R"({"paid":1})"),
                  "Win: el campo \"paid\" debe ser un booleano"},
        WrongCase{"WinMissingPaid", WIN("{}", "paid"), "Win: falta el campo \"paid\""},
        WrongCase{"MachineIdAsText", MACHINE(R"({"id":"1"})"),
                  "Machine: el campo \"id\" debe ser un número entero"},
        WrongCase{"MachineIpAsNumber", MACHINE(R"({"ipAddr":10})"), "\"ipAddr\" debe ser un texto"},
        WrongCase{"MachineMissingName", MACHINE("{}", "name"), "falta el campo \"name\""},
        WrongCase{"NotAnObject", [] { Machine::fromJson(parse(R"([1,"A"])")); },
                  "Machine: se esperaba un objeto JSON y llegó un arreglo"}),
    [](const auto& info) { return std::string(info.param.name); });

// The screens read typed figures: what the map lacks, or holds as something
// other than a number, counts 0.
TEST(Records, TicketStatisticsReadTheirFiguresAndCountOddOnesZero) {
    // The key totalPayedCents is spelled as the reader expects it.
    const Json read =
        Json::parse(R"({"totalTickets":4,"totalSoldCents":1500075,"totalPayedCents":300000,)"
                    R"("pendingAmountCents":125001,"paymentRate":20.0})");
    // Fields in order: tickets, sold, paid, pending, and the rate.
    EXPECT_EQ(TicketStatistics::fromJson(read),
              (TicketStatistics{4, Money::fromCents(1500075), Money::fromCents(300000),
                                Money::fromCents(125001), 20.0}));
    // Cents are whole: a real where cents belong is not read as money.
    const Json odd = Json::parse(
        R"({"totalTickets":"4","totalSoldCents":null,"totalPayedCents":1.5,"paymentRate":[1]})");
    // Text, null, a real and an array each count 0, and the missing pendingAmountCents counts 0
    // too.
    EXPECT_EQ(TicketStatistics::fromJson(odd), TicketStatistics{});
    // Input that is not an object gives all zeros.
    EXPECT_EQ(TicketStatistics::fromJson(Json::array()), TicketStatistics{});
}

// Identifiers may come as numbers; a flag is only ever true when it is the
// boolean true; data that is not an object leaves the agency empty.
TEST(Records, AgencyAnswersReadTextNumbersAndFlagsOnce) {
    const AgencyAnswer read = AgencyAnswer::fromResult(Json::parse(
        R"({"success":true,"data":{"agenciaCode":1001,"agenciaName":"Banca Central",)"
        R"("consorcioCode":"C-07","agenciaAddress":null,"isActive":true,"isInstalled":"yes"}})"));
    EXPECT_TRUE(read.success);
    EXPECT_EQ(read.data.agenciaCode, "1001");
    EXPECT_EQ(read.data.agenciaName, "Banca Central");
    EXPECT_EQ(read.data.consorcioCode, "C-07");
    EXPECT_FALSE(read.data.agenciaAddress);
    EXPECT_TRUE(read.data.isActive);
    // The number 1001 is read as the text "1001", a null address stays empty, and "yes" leaves
    // isInstalled false because only boolean true counts.
    EXPECT_FALSE(read.data.isInstalled);

    const AgencyAnswer refused =
        AgencyAnswer::fromResult(Json::parse(R"({"success":false,"message":"No","data":[1]})"));
    // The message is still read when success is false, and data given as an array leaves every
    // agency field empty.
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, "No");
    EXPECT_FALSE(refused.data.agenciaCode);
    // A result that is not an object reads as a failure.
    EXPECT_FALSE(AgencyAnswer::fromResult(Json::array()).success);
}
