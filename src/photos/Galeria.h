#pragma once

#include "photos/FotoDelCarrete.h"

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// The thumbnails of one showing of the camera-roll picker. They are kept on
// disk for good, one JPEG for each iPhone, camera-roll folder and base name
// (so IMG_0001 of 100APPLE never shows as IMG_0001 of 105APPLE, nor one
// iPhone's as another's), and in memory while the picker shows. Missing ones
// are made in the background: from the full-size copy when the computer has
// it, else by the engine, one run at a time for each iPhone, stopped when the
// picker goes; what the engine writes shows as it arrives. Images are decoded
// off the GUI thread and reach it ready; the GUI thread only looks them up.
class Galeria : public QObject
{
    Q_OBJECT
public:
    explicit Galeria(const QString &carpeta = carpetaDeSiempre(), QObject *padre = nullptr);
    ~Galeria() override;

    // ~/Brezal/.miniaturas
    static QString carpetaDeSiempre();

    QString carpeta() const { return dir; }
    bool preparando() const { return campos.preparando; }
    qint64 preparadas() const { return campos.preparadas; }
    qint64 porPreparar() const { return campos.porPreparar; }

    // The iPhone whose roll is shown; set before the first image is asked for.
    void ponerIPhone(const QString &udid);
    // The thumbnail file of `foto` of that iPhone: a folder for the iPhone,
    // one for its camera-roll folder, its base name and ".jpg". None for a
    // name that is not one safe path component.
    std::optional<QString> ficheroDe(const FotoDelCarrete &foto) const;
    // Memory and `llegada` know a thumbnail by ElementoGaleria::clave: folder,
    // "/" and base name, as the picker's items are known.

    // The image in memory. When there is none, a load of the thumbnail file
    // is asked for in the background and `llegada` tells when it is in.
    std::optional<QImage> miniatura(const FotoDelCarrete &foto);
    // True when neither memory nor disk has the thumbnail.
    bool falta(const FotoDelCarrete &foto) const;

    // Makes the missing thumbnails of `fotos` of the iPhone `udid`, whose
    // full-size copies may be under `carpetaFotos`. Returns at once.
    void preparar(const QList<FotoDelCarrete> &fotos, const QString &udid, const QString &carpetaFotos);

    // The memory kept for images, in kilobytes, beyond which the least used go.
    static constexpr int kMemoriaKB = 256 * 1024;
    // Most of the GUI thread's time that one turn of taking in arrivals may
    // use; what is left waits for the next turn, so the window keeps answering.
    static constexpr int kTurnoMs = 6;

Q_SIGNALS:
    void cambiado();
    // An image for every file of this key (clave) is now in memory.
    void llegada(const QString &clave);

private:
    struct Buzon;
    enum class Clase { Cargada, Hecha, Fin };

    struct Campos
    {
        bool preparando = false;
        qint64 preparadas = 0;
        qint64 porPreparar = 0;
    };

    void guardar(const QString &clave, const QImage &imagen);
    void cargarEnSegundoPlano(const QString &clave, const QString &fichero);
    void empezar(const QList<FotoDelCarrete> &elegidas, const QString &udid, const QString &carpetaFotos);
    // Takes in what the workers left in the mailbox, for one turn at most.
    void recoger();

    std::shared_ptr<Buzon> buzon;

    QString dir;
    QString udid;
    Campos campos;
    QCache<QString, QImage> listas;
    QSet<QString> pedidas;       // paths asked for by this object; it only grows
    QSet<QString> mirando;       // paths whose files are being looked for on disk
    QSet<QString> cargando;      // keys whose file is being read
    QHash<QString, qint64> fallos;   // key → when its file was last found missing
    QElapsedTimer reloj;
};
