#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The apps' icons that the engine leaves in the icons folder, one
// "<bundle id>.png" each, read in the thread pool and kept while the lists
// that show them live. A list asks with `icono` while it draws and draws the
// placeholder until `leido` says the file has been read.
class IconosDeApps : public QObject
{
    Q_OBJECT
public:
    explicit IconosDeApps(QObject *padre = nullptr);

    // The icon file of `identificador` in `carpeta`, or none when the
    // identifier cannot be a file name of that folder: anything but letters,
    // digits, ".", "_" and "-", and the names "." and "..".
    static std::optional<QString> fichero(const QString &carpeta, const QString &identificador);

    // The icon read, scaled to `lado` pixels; a null image while it is being
    // read and when there is none (no file, not an image, a name refused).
    QImage icono(const QString &carpeta, const QString &identificador);

    // Forgets every read: the folder may have changed (after an icons run).
    void olvidar();

    static constexpr int lado = 60;

Q_SIGNALS:
    void leido(const QString &identificador);

private:
    QHash<QString, QImage> leidos;     // by folder and identifier
    QSet<QString> pedidos;
    quint64 generacion = 0;
};
