#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <optional>

// One video input the desktop offers: its id and the description it shows.
struct EntradaVideo
{
    QString id;
    QString descripcion;

    bool operator==(const EntradaVideo &otra) const = default;
};

// Where the iPhone's screen comes from: the desktop's video inputs, the live
// picture of one of them and the recording of it. It lives on the capture
// session's own worker thread and every call reaches it there, in order; its
// signals cross back to the GUI thread. Tests put a source of their own in
// place of the desktop's.
class FuenteVideo : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Why this source cannot show anything at all (a part of the program
    // is missing), or none.
    virtual std::optional<QString> impedimento() { return std::nullopt; }
    // The inputs offered now, in the desktop's order.
    virtual QList<EntradaVideo> entradas() = 0;
    // Shows this input, in place of any other; the reason it cannot, or none.
    virtual std::optional<QString> montar(const EntradaVideo &entrada) = 0;
    // Stops the picture; the input stays chosen for the next montar.
    virtual void parar() = 0;
    // Starts writing the picture into the file, which exists and is empty;
    // the reason it cannot, or none. Its end comes as grabacionTerminada. A
    // recorder may write somewhere else (it may add a suffix of its own): the
    // end says where.
    virtual std::optional<QString> grabar(const QString &ruta) = 0;
    virtual void pararGrabacion() = 0;
    // The file extension of the movies it writes, the one the recorder
    // itself gives them.
    virtual QString extension() = 0;
    // Lets a running recording end and then goes away.
    virtual void cerrar();

    // A new picture may be sent once the last one has been taken.
    void fotogramaTomado() { enVuelo = false; }
    // Whether a picture sent now would be taken (from any thread).
    bool esperaFotograma() const { return !enVuelo.load(); }

Q_SIGNALS:
    void fotograma(const QImage &imagen);
    // The recording is over; `error` is empty when it ended well, and `ruta`
    // is the file the recorder really wrote (empty: the one it was given).
    void grabacionTerminada(const QString &error, const QString &ruta);
    // The picture stopped by itself (the device went away, an error).
    void perdida(const QString &motivo);

protected:
    // Sends the picture unless the GUI thread has not taken the last one
    // yet: a slow window drops frames instead of piling them up.
    void enviar(const QImage &imagen);

private:
    std::atomic_bool enVuelo{false};
};
