#pragma once

#include "insight/MotorCaptura.h"

#include <QMediaFormat>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QMediaRecorder;
class QObject;
class QVideoSink;

// The desktop's video inputs through Qt Multimedia: one camera, one capture
// session, a video sink whose frames become pictures, and a recorder made for
// each movie. Built into the media module only; made on the capture's worker,
// where every object it makes lives.
class CapturaQtMultimedia : public MotorCaptura
{
public:
    explicit CapturaQtMultimedia(Avisos avisos);
    ~CapturaQtMultimedia() override;

    QList<EntradaVideo> entradas() override;
    std::optional<QString> montar(const EntradaVideo &entrada) override;
    void parar() override;
    std::optional<QString> grabar(const QString &ruta) override;
    void pararGrabacion() override;
    QString extension() override;
    void cerrar() override;

    // MPEG-4, with H.264 when the back-end can encode it (else the video codec
    // it picks); what the back-end offers when it cannot write MPEG-4 at all.
    // QuickTime is not asked for: some back-ends give it a suffix of their own
    // and write the movie beside the name it was given.
    static QMediaFormat formatoDeGrabacion();

    // Where the input's pictures arrive, once a mount was tried; a test
    // hands it frames of its own.
    QVideoSink *sumideroDeVideo() const { return sumidero; }

private:
    void prepararSesion();
    void quitarGrabador();

    Avisos avisos;
    // Parent of everything below and the context of their connections: they
    // go with it.
    std::unique_ptr<QObject> raiz;
    QMediaCaptureSession *sesion = nullptr;
    QVideoSink *sumidero = nullptr;
    QCamera *camara = nullptr;
    QMediaRecorder *grabador = nullptr;
    bool cerrando = false;
};
