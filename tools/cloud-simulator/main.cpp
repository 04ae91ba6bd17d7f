// Plays the agency's cloud backend for a technician or a demo: point the
// program's cloudBaseUrl at it and every upload, agency setup, import, clean-up
// and clock check runs against an in-memory store.

#include "simulators/cloud_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

[[noreturn]] void fail(const QString& message) {
    QTextStream(stderr) << "cloud-simulator: " << message << Qt::endl;
    std::exit(2);
}

// CODE,NAME,CONSORCIO_CODE,CONSORCIO_NAME[,inactive|installed]
CloudSimulator::Agency parseAgency(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4 || parts.size() > 5 || parts[0].trimmed().isEmpty())
        fail(QStringLiteral("--agency wants CODE,NAME,CONSORCIO_CODE,CONSORCIO_NAME[,inactive|"
                            "installed], got: ") +
             text);
    CloudSimulator::Agency agency;
    agency.code = parts[0].trimmed();
    agency.agenciaCode = agency.code;
    agency.agenciaName = parts[1].trimmed();
    agency.consorcioCode = parts[2].trimmed();
    agency.consorcioName = parts[3].trimmed();
    if (parts.size() == 5) {
        const QString state = parts[4].trimmed();
        if (state == QLatin1String("inactive"))
            agency.isActive = false;
        else if (state == QLatin1String("installed"))
            agency.isInstalled = true;
        else
            fail(QStringLiteral("unknown agency state: ") + state);
    }
    return agency;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloud-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated cloud backend for Veltrana POS (plain HTTP on loopback)."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 8090)."),
                                        QStringLiteral("port"), QStringLiteral("8090"));
    const QCommandLineOption tokenOption(
        QStringLiteral("token"),
        QStringLiteral("Bearer token, the program's cloudApiToken (required)."),
        QStringLiteral("token"));
    const QCommandLineOption offsetOption(
        QStringLiteral("clock-offset"),
        QStringLiteral("Seconds added to this PC's time in /api/audit/time (default 0)."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption agencyOption(
        QStringLiteral("agency"),
        QStringLiteral("An agency to resolve and install: CODE,NAME,CONSORCIO_CODE,"
                       "CONSORCIO_NAME[,inactive|installed]. Repeatable."),
        QStringLiteral("agency"));
    const QCommandLineOption failOption(
        QStringLiteral("fail"),
        QStringLiteral("ENDPOINT:FAULT, e.g. sync:500. Endpoints: %1. Faults: 500, not-json, "
                       "delay, refuse. Repeatable.")
            .arg(CloudSimulator::endpointNames().join(QStringLiteral(", "))),
        QStringLiteral("rule"));
    const QCommandLineOption delayOption(
        QStringLiteral("delay"),
        QStringLiteral("Seconds a 'delay' fault holds the answer (default 60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOptions(
        {hostOption, portOption, tokenOption, offsetOption, agencyOption, failOption, delayOption});
    parser.process(app);

    const QString token = parser.value(tokenOption);
    if (token.isEmpty())
        fail(QStringLiteral("--token is required"));
    const QHostAddress host(parser.value(hostOption));
    if (host.isNull())
        fail(QStringLiteral("--host is not an IP address"));
    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        fail(QStringLiteral("--port is not a port number"));
    const double offset = parser.value(offsetOption).toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("--clock-offset is not a number"));
    const double delay = parser.value(delayOption).toDouble(&ok);
    if (!ok || delay < 0)
        fail(QStringLiteral("--delay is not a number of seconds"));

    CloudSimulator simulator(token);
    simulator.setClockOffset(std::chrono::milliseconds(static_cast<qint64>(offset * 1000)));
    simulator.setDelay(std::chrono::milliseconds(static_cast<qint64>(delay * 1000)));
    for (const QString& agencyText : parser.values(agencyOption))
        simulator.addAgency(parseAgency(agencyText));
    for (const QString& rule : parser.values(failOption)) {
        const auto endpoint = CloudSimulator::endpointNamed(rule.section(QLatin1Char(':'), 0, 0));
        const auto fault = CloudSimulator::faultNamed(rule.section(QLatin1Char(':'), 1));
        if (!endpoint || !fault)
            fail(QStringLiteral("--fail wants ENDPOINT:FAULT, got: ") + rule);
        simulator.setFault(*endpoint, *fault);
    }
    if (!simulator.listen(host, static_cast<quint16>(port)))
        fail(QStringLiteral("cannot listen on %1:%2").arg(host.toString()).arg(port));

    QObject::connect(
        &simulator, &CloudSimulator::requestHandled, [](const CloudSimulator::Request& request) {
            out() << request.method << ' ' << request.path << " -> "
                  << (request.status ? QString::number(request.status) : QStringLiteral("dropped"))
                  << Qt::endl;
        });
    out() << "cloud-simulator listening on " << simulator.baseUrl() << Qt::endl;
    return app.exec();
}
