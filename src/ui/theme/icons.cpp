/*
 * Loads an SVG by name from the :/icons/ resource, swaps every currentColor for the requested
 * colour, and renders it into a 96x96 transparent pixmap that becomes the QIcon. cachedIcon keeps
 * one icon per name and colour, so each pair is rendered once. The cache is emptied by a post
 * routine when the application shuts down. Each public accessor only supplies its file name.
 */
#include "ui/theme/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// The files are drawn on a 24-unit grid in currentColor and rendered at four
// times that: sharp at every size the bars use.
constexpr int iconCanvas = 96;

QIcon renderIcon(const QString& name, const QColor& colour) {
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    // A missing or unreadable file yields a null icon, and that null icon is cached like any
    // other.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // HexRgb writes #rrggbb with no alpha, so the SVG itself is drawn fully opaque. The alpha is
    // applied through the painter's opacity below.
    svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(iconCanvas, iconCanvas);
    // A new QPixmap's contents are undefined, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each shape takes the colour's alpha on its own, as a translucent pen would.
    painter.setOpacity(colour.alphaF());
    // Scales the SVG to fill the whole canvas, four canvas pixels to each grid unit.
    renderer.render(&painter, QRectF(0, 0, iconCanvas, iconCanvas));
    // The painter is ended before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QHash<QString, QIcon>& iconCache() {
    // A function-local static, built on first use.
    static QHash<QString, QIcon> cache;
    return cache;
}

void dropIconCache() {
    iconCache().clear();
}

// Screens ask for the same few icons again and again: each name and colour is
// rendered once.
QIcon cachedIcon(const QString& name, const QColor& colour) {
    QHash<QString, QIcon>& cache = iconCache();
    // The cache is empty before its first insert and, after that, only once the post routine has
    // cleared it, so the routine is registered on first use.
    if (cache.isEmpty())
        // Pixmaps must not outlive the application.
        qAddPostRoutine(dropIconCache);
    // HexArgb keeps the alpha in the key: opaque white gives settings/#ffffffff, and white at
    // alpha 128 gives settings/#80ffffff, so each is rendered separately.
    const QString key = name + QLatin1Char('/') + colour.name(QColor::HexArgb);
    auto found = cache.constFind(key);
    if (found == cache.constEnd())
        found = cache.insert(key, renderIcon(name, colour));
    return *found;
}

} // namespace

// Each name has to match the base name of an SVG under :/icons/, or the accessor returns a null
// icon.
QIcon Icons::settings(const QColor& colour) {
    return cachedIcon(QStringLiteral("settings"), colour);
}

QIcon Icons::services(const QColor& colour) {
    return cachedIcon(QStringLiteral("services"), colour);
}

QIcon Icons::minimize(const QColor& colour) {
    return cachedIcon(QStringLiteral("minimize"), colour);
}

QIcon Icons::close(const QColor& colour) {
    return cachedIcon(QStringLiteral("close"), colour);
}

QIcon Icons::clock(const QColor& colour) {
    return cachedIcon(QStringLiteral("clock"), colour);
}

QIcon Icons::refresh(const QColor& colour) {
    return cachedIcon(QStringLiteral("refresh"), colour);
}

QIcon Icons::healing(const QColor& colour) {
    return cachedIcon(QStringLiteral("healing"), colour);
}

QIcon Icons::arrowLeft(const QColor& colour) {
    return cachedIcon(QStringLiteral("arrow_left"), colour);
}

QIcon Icons::arrowRight(const QColor& colour) {
    return cachedIcon(QStringLiteral("arrow_right"), colour);
}

QIcon Icons::arrowBack(const QColor& colour) {
    return cachedIcon(QStringLiteral("arrow_back"), colour);
}

QIcon Icons::agency(const QColor& colour) {
    return cachedIcon(QStringLiteral("agency"), colour);
}

QIcon Icons::credits(const QColor& colour) {
    return cachedIcon(QStringLiteral("credits"), colour);
}

QIcon Icons::deleteForever(const QColor& colour) {
    return cachedIcon(QStringLiteral("delete_forever"), colour);
}

QIcon Icons::configMode(const QColor& colour) {
    return cachedIcon(QStringLiteral("config_mode"), colour);
}

QIcon Icons::cards(const QColor& colour) {
    return cachedIcon(QStringLiteral("cards"), colour);
}

QIcon Icons::logs(const QColor& colour) {
    return cachedIcon(QStringLiteral("logs"), colour);
}

QIcon Icons::deleteOutline(const QColor& colour) {
    return cachedIcon(QStringLiteral("delete_outline"), colour);
}

QIcon Icons::info(const QColor& colour) {
    return cachedIcon(QStringLiteral("info"), colour);
}

QIcon Icons::document(const QColor& colour) {
    return cachedIcon(QStringLiteral("document"), colour);
}

QIcon Icons::edit(const QColor& colour) {
    return cachedIcon(QStringLiteral("edit"), colour);
}

QIcon Icons::deleteBin(const QColor& colour) {
    return cachedIcon(QStringLiteral("delete_bin"), colour);
}

QIcon Icons::network(const QColor& colour) {
    return cachedIcon(QStringLiteral("network"), colour);
}

QIcon Icons::bell(const QColor& colour) {
    return cachedIcon(QStringLiteral("bell"), colour);
}

QIcon Icons::trophy(const QColor& colour) {
    return cachedIcon(QStringLiteral("trophy"), colour);
}

QIcon Icons::print(const QColor& colour) {
    return cachedIcon(QStringLiteral("print"), colour);
}

QIcon Icons::share(const QColor& colour) {
    return cachedIcon(QStringLiteral("share"), colour);
}

QIcon Icons::checkCircle(const QColor& colour) {
    return cachedIcon(QStringLiteral("check_circle"), colour);
}

QIcon Icons::errorCircle(const QColor& colour) {
    return cachedIcon(QStringLiteral("error_circle"), colour);
}

QIcon Icons::warning(const QColor& colour) {
    return cachedIcon(QStringLiteral("warning"), colour);
}

QIcon Icons::sync(const QColor& colour) {
    return cachedIcon(QStringLiteral("sync"), colour);
}

QIcon Icons::plus(const QColor& colour) {
    return cachedIcon(QStringLiteral("plus"), colour);
}

QIcon Icons::send(const QColor& colour) {
    return cachedIcon(QStringLiteral("send"), colour);
}

QIcon Icons::money(const QColor& colour) {
    return cachedIcon(QStringLiteral("money"), colour);
}

QIcon Icons::pending(const QColor& colour) {
    return cachedIcon(QStringLiteral("pending"), colour);
}

QIcon Icons::receipt(const QColor& colour) {
    return cachedIcon(QStringLiteral("receipt"), colour);
}

QIcon Icons::payment(const QColor& colour) {
    return cachedIcon(QStringLiteral("payment"), colour);
}

QIcon Icons::trendingUp(const QColor& colour) {
    return cachedIcon(QStringLiteral("trending_up"), colour);
}

QIcon Icons::cleaning(const QColor& colour) {
    return cachedIcon(QStringLiteral("cleaning"), colour);
}
