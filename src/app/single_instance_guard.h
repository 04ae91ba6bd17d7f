#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;
class QWidget;

// One program per data folder: a second copy on the same folder would write
// the same database and run without its machine server. The first start
// holds a lock on the folder for the whole run and listens for later
// starts; a later start is refused, tells the operator, asks the running
// copy to bring its window forward and ends.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    static inline const QString lockFileName = QStringLiteral("veltranapos.lock");
    static inline const QByteArray raiseRequest = QByteArrayLiteral("raise");
    static constexpr int answerTimeoutMs = 2000;

    explicit SingleInstanceGuard(QString dataDir, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // Takes the folder and starts listening; false when a running copy
    // holds it. A lock left by a copy that is gone is taken over.
    bool acquire();
    // The refused start's part: tells the operator, then asks the running
    // copy to come forward.
    void handOver();
    // False when the running copy could not be reached in time.
    bool askRunningToRaise() const;

    // What a refused start shows; by default a modal message (only printed
    // where no one could answer it: the offscreen platform).
    void setNotice(std::function<void()> notice) { m_notice = std::move(notice); }

    // The listening name: from the folder's path, so copies on two folders
    // never meet.
    static QString serverNameFor(const QString& dataDir);
    // Shown, out of the minimised state, raised and activated.
    static void bringForward(QWidget* window);

signals:
    // A later start asked for the window.
    void raiseRequested();

private:
    void _listen();
    void _serve(QLocalSocket* socket);
    static void _showAlreadyOpen();

    QString m_dataDir;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_notice;
};
