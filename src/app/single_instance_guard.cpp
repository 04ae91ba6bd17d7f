#include "app/single_instance_guard.h"

#include "app/my_app.h"
#include "core/platform/app_paths.h"
#include "core/platform/console.h"
#include "ui/theme/theme.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {

const QString alreadyOpenText = QStringLiteral("Veltrana POS ya está abierto");

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QString dataDir, QObject* parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
    , m_lock(AppPaths::join(m_dataDir, lockFileName)) {
    // Held for the whole run: stale only when its process is gone, never by age.
    m_lock.setStaleLockTime(0);
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (m_server)
        m_server->close();
}

bool SingleInstanceGuard::acquire() {
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return false;
        // A folder that cannot be written: the database will say so, and
        // one copy can do no harm there.
        Console::print(QStringLiteral("No se pudo bloquear la carpeta de datos ") + m_dataDir);
        return true;
    }
    _listen();
    return true;
}

void SingleInstanceGuard::handOver() {
    if (m_notice)
        m_notice();
    else
        _showAlreadyOpen();
    if (!askRunningToRaise())
        Console::print(QStringLiteral("La copia abierta no respondió"));
}

bool SingleInstanceGuard::askRunningToRaise() const {
    // Before the event loop runs: waiting here delays only a start that ends anyway.
    QLocalSocket socket;
    socket.connectToServer(serverNameFor(m_dataDir));
    if (!socket.waitForConnected(answerTimeoutMs))
        return false;
    socket.write(raiseRequest);
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(answerTimeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

QString SingleInstanceGuard::serverNameFor(const QString& dataDir) {
    const QString path = QDir(dataDir).absolutePath();
    return QStringLiteral("veltranapos-") +
           QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(24));
}

void SingleInstanceGuard::bringForward(QWidget* window) {
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void SingleInstanceGuard::_listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverNameFor(m_dataDir);
    // The lock is ours, so a socket of that name is what a crashed copy left.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        Console::print(QStringLiteral("No se pudo atender a otras copias del programa: ") +
                       m_server->errorString());
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            _serve(socket);
    });
}

void SingleInstanceGuard::_serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A caller that says nothing is not kept.
    QTimer::singleShot(answerTimeoutMs, socket, &QLocalSocket::abort);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() < raiseRequest.size())
            return;
        if (socket->read(raiseRequest.size()) == raiseRequest)
            emit raiseRequested();
        socket->disconnectFromServer();
    });
}

void SingleInstanceGuard::_showAlreadyOpen() {
    Console::print(alreadyOpenText);
    // Nobody could answer a modal message there, and the start must end.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QMessageBox box(QMessageBox::Information, MyApp::title(), alreadyOpenText,
                    QMessageBox::NoButton);
    box.setObjectName(QStringLiteral("alreadyOpenDialog"));
    Theme::styleMessageBox(&box);
    box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    box.exec();
}
