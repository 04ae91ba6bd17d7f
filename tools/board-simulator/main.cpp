// Plays one or more machine controller boards for a technician or a demo:
// each board listens on its own 127.0.0.N:8080, answers the program's
// commands as told, and reports keep-alives and prizes to the program.

#include "core/platform/async.h"
#include "simulators/board_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One static stream on stdout is shared by every board's log handler. Qt::endl flushes each line
// as it is written.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Exits with status 2 after writing the message to stderr. It is used for bad arguments and for a
// board that cannot listen.
[[noreturn]] void fail(const QString& message) {
    QTextStream(stderr) << "board-simulator: " << message << Qt::endl;
    std::exit(2);
}

struct Prize {
    QString machineId;
    double amount = 0.0;
};

// With keep-alives off (every is 0), prizes go out at once. Otherwise the first keep-alive is
// sent, periodic ones start, and if that first one was not answered with 200 and prizes are
// waiting, it is retried every second until it is. Without prizes, a refused first keep-alive is
// not retried beyond the periodic ones.
QCoro::Task<void> runBoard(BoardSimulator* board, std::vector<double> prizes,
                           std::chrono::seconds every) {
    // The program learns a board's address from its keep-alive, so prizes
    // follow the first one it accepted: a board may start before the program.
    if (every.count() > 0) {
        const bool accepted = co_await board->sendKeepAlive() == 200;
        // Periodic keep-alives start whether or not the first one was accepted.
        board->startKeepAlives(every);
        if (!accepted && !prizes.empty()) {
            while (co_await board->sendKeepAlive() != 200)
                co_await QCoro::sleepFor(std::chrono::seconds(1));
        }
    }
    // Prizes are sent one at a time in command-line order, each awaited before the next; their
    // results are not checked.
    for (const double amount : prizes)
        co_await board->sendWin(amount);
}

} // namespace

// Parses and checks the options, builds one BoardSimulator per board with the same answers, and
// logs each board's traffic to stdout. Boards start their keep-alive and prize coroutines only
// after all of them are listening.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("board-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated machine controller boards for Veltrana POS."));
    parser.addHelpOption();
    const QCommandLineOption boardsOption(QStringLiteral("boards"),
                                          QStringLiteral("Number of boards (default 1)."),
                                          QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption firstIdOption(
        QStringLiteral("first-id"),
        QStringLiteral("Machine id of the first board; the others count up (default 1)."),
        QStringLiteral("id"), QStringLiteral("1"));
    const QCommandLineOption addressOption(
        QStringLiteral("address-from"),
        QStringLiteral("Address of the first board, e.g. 127.0.0.11; the others count up "
                       "(default: a free random 127.0.0.N each)."),
        QStringLiteral("ip"));
    const QCommandLineOption serverOption(
        QStringLiteral("server"),
        QStringLiteral("Host of the program's server (default 127.0.0.1)."), QStringLiteral("host"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption serverPortOption(
        QStringLiteral("server-port"),
        QStringLiteral("Port of the program's server (default 8081)."), QStringLiteral("port"),
        QStringLiteral("8081"));
    const QCommandLineOption tokenOption(
        QStringLiteral("token"),
        QStringLiteral("Machine link token, the program's machineLinkToken (required)."),
        QStringLiteral("token"));
    const QCommandLineOption keepAliveOption(
        QStringLiteral("keepalive-every"),
        QStringLiteral("Seconds between keep-alives; 0 sends none (default 30)."),
        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware"),
                                            QStringLiteral("Firmware version (default 2.1)."),
                                            QStringLiteral("version"), QStringLiteral("2.1"));
    const QCommandLineOption winOption(
        QStringLiteral("win"),
        QStringLiteral("A prize the board with this machine id reports once, after its first "
                       "keep-alive; may be repeated."),
        QStringLiteral("id:amount"));
    const QString answerHelp = QStringLiteral(
        " answer: ack, ack-text, nack, error:N, status:N, not-json, silent, drop-after-read, "
        "delay:MS (default ack).");
    const QCommandLineOption creditAnswerOption(QStringLiteral("credit-answer"),
                                                QStringLiteral("/api/v1/credit") + answerHelp,
                                                QStringLiteral("answer"), QStringLiteral("ack"));
    const QCommandLineOption configAnswerOption(QStringLiteral("config-answer"),
                                                QStringLiteral("/api/v1/config") + answerHelp,
                                                QStringLiteral("answer"), QStringLiteral("ack"));
    const QCommandLineOption hostIpAnswerOption(QStringLiteral("host-ip-answer"),
                                                QStringLiteral("/api/v1/host-ip") + answerHelp,
                                                QStringLiteral("answer"), QStringLiteral("ack"));
    const QCommandLineOption dropAfterReadOption(
        QStringLiteral("drop-after-read"),
        QStringLiteral("Every path: read the request, then close the connection without "
                       "answering (as drop-after-read for each answer)."));
    parser.addOptions({boardsOption, firstIdOption, addressOption, serverOption, serverPortOption,
                       tokenOption, keepAliveOption, firmwareOption, winOption, creditAnswerOption,
                       configAnswerOption, hostIpAnswerOption, dropAfterReadOption});
    // process prints help and exits by itself for --help or an unknown option.
    parser.process(app);

    bool ok = false;
    const int boards = parser.value(boardsOption).toInt(&ok);
    if (!ok || boards < 1 || boards > 250)
        fail(QStringLiteral("--boards must be between 1 and 250"));
    const int firstId = parser.value(firstIdOption).toInt(&ok);
    if (!ok)
        fail(QStringLiteral("--first-id must be a number"));
    // toUShort rejects anything above 65535; 0 is rejected separately.
    const auto serverPort = parser.value(serverPortOption).toUShort(&ok);
    if (!ok || serverPort == 0)
        fail(QStringLiteral("--server-port must be a port number"));
    const int keepAliveSeconds = parser.value(keepAliveOption).toInt(&ok);
    if (!ok || keepAliveSeconds < 0)
        fail(QStringLiteral("--keepalive-every must be 0 or more seconds"));
    const QString token = parser.value(tokenOption);
    if (token.isEmpty())
        fail(QStringLiteral("--token is required (the program's machineLinkToken)"));

    // Zero means --address-from was not given, and each board then takes its own address as the
    // option's help describes.
    quint32 firstAddress = 0;
    if (parser.isSet(addressOption)) {
        const QHostAddress address(parser.value(addressOption));
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            fail(QStringLiteral("--address-from must be an IPv4 address"));
        // Kept as a number so the loop below can add the board index. An address ending in .11
        // gives the third board .13.
        firstAddress = address.toIPv4Address();
    }

    QMap<QString, BoardReply> answers;
    for (const auto& [option, path] :
         {std::pair{&creditAnswerOption, BoardSimulator::creditPath},
          std::pair{&configAnswerOption, BoardSimulator::configPath},
          std::pair{&hostIpAnswerOption, BoardSimulator::hostIpPath}}) {
        // --drop-after-read replaces all three per-path answers, even ones given explicitly.
        // Otherwise parse returns no value for unknown text, which stops the program.
        const auto reply = parser.isSet(dropAfterReadOption)
                               ? std::optional(BoardReply::dropAfterReading())
                               : BoardReply::parse(parser.value(*option));
        if (!reply)
            fail(QStringLiteral("unknown answer \"%1\" for --%2")
                     .arg(parser.value(*option), option->names().first()));
        answers.insert(path, *reply);
    }

    QMap<QString, std::vector<double>> prizes;
    for (const QString& win : parser.values(winOption)) {
        // Splits at the first colon: "7:250" gives id "7" and amount 250. Everything after the
        // first colon must parse as a positive number.
        const QString id = win.section(QLatin1Char(':'), 0, 0).trimmed();
        const double amount = win.section(QLatin1Char(':'), 1).toDouble(&ok);
        if (id.isEmpty() || !ok || amount <= 0)
            fail(QStringLiteral("--win wants id:amount, e.g. 7:250 (got \"%1\")").arg(win));
        // Repeated --win options for one id are kept in the order given.
        prizes[id].push_back(amount);
    }

    // Every prize id must belong to a board: with --first-id 5 and --boards 3, only 5, 6 and 7 are
    // accepted.
    for (auto it = prizes.cbegin(); it != prizes.cend(); ++it) {
        const int id = it.key().toInt(&ok);
        if (!ok || id < firstId || id >= firstId + boards)
            fail(QStringLiteral("--win names machine id %1, which no board plays").arg(it.key()));
    }

    // The vector owns the boards for the whole run, and the coroutines receive raw pointers to
    // them.
    std::vector<std::unique_ptr<BoardSimulator>> simulators;
    for (int i = 0; i < boards; ++i) {
        BoardSimulator::Options options;
        options.machineId = QString::number(firstId + i);
        options.token = token;
        options.firmware = parser.value(firmwareOption);
        options.serverHost = parser.value(serverOption);
        options.serverPort = serverPort;
        if (firstAddress != 0)
            options.address = QHostAddress(firstAddress + static_cast<quint32>(i));
        auto board = std::make_unique<BoardSimulator>(options);
        for (auto it = answers.cbegin(); it != answers.cend(); ++it)
            board->setReply(it.key(), it.value());
        // One board failing to listen stops the whole program. The message shows a placeholder
        // address when none was fixed.
        if (!board->start())
            fail(QStringLiteral("board %1 could not listen on %2:8080")
                     .arg(options.machineId, options.address.isNull()
                                                 ? QStringLiteral("127.0.0.N")
                                                 : options.address.toString()));
        // The log prefix uses the board's own ip() after start, which also covers addresses that
        // were not fixed on the command line.
        const QString name =
            QStringLiteral("[máquina %1 %2] ").arg(board->machineId(), board->ip());
        // Each handler writes one line; the application object is the connection context.
        QObject::connect(board.get(), &BoardSimulator::requestReceived, &app,
                         [name](const BoardRequest& request) {
                             out()
                                 << name << request.method << ' ' << request.path << ' '
                                 << QString::fromUtf8(request.rawBody)
                                 << (request.authorized ? "" : "  (token incorrecto)") << Qt::endl;
                         });
        QObject::connect(board.get(), &BoardSimulator::requestAnswered, &app,
                         [name](const QString&, int status, const QByteArray& body) {
                             out() << name << "  -> " << status << ' ' << QString::fromUtf8(body)
                                   << Qt::endl;
                         });
        QObject::connect(board.get(), &BoardSimulator::requestDropped, &app,
                         [name](const QString&) {
                             out() << name << "  -> conexión cerrada sin respuesta" << Qt::endl;
                         });
        QObject::connect(board.get(), &BoardSimulator::reportSent, &app,
                         [name](const QString& path, int status, const QString& error) {
                             // A status of 0 carries no HTTP status, so the error text is printed
                             // in its place.
                             out() << name << "POST " << path << " al programa -> "
                                   << (status == 0 ? error : QString::number(status)) << Qt::endl;
                         });
        out() << name << "escuchando en " << board->ip() << ":8080" << Qt::endl;
        simulators.push_back(std::move(board));
    }
    // Each board gets only the prizes listed under its machine id, or an empty list when none were
    // given.
    for (const auto& board : simulators)
        Async::fireAndForget(runBoard(board.get(), prizes.value(board->machineId()),
                                      std::chrono::seconds(keepAliveSeconds)));
    // The event loop serves every board and drives the coroutines started above.
    return QCoreApplication::exec();
}
