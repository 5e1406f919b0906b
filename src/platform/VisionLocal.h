#pragma once

#include "platform/Vision.h"

#include <memory>

struct ReservasVision;

// The vision of this computer, offline: dlib's HOG face detector, dlib's face
// recognition network with its 5-point aligner (model files under the
// resources' "modelos" folder), Tesseract for Spanish and English text, and
// labels made only from what those measure plus the picture's size, metadata
// and colours. Labels that can occur: screenshot, person, people, portrait,
// text, document, receipt, sign, book, night, sky, sunset, snow, grass, sea,
// water. Nothing guesses objects it cannot measure. It is built into the
// "vision" module, which the program loads on first use (Vision::actual).
class VisionLocal : public Vision
{
public:
    // `carpetaModelos`: the folder of the face-model files.
    explicit VisionLocal(QString carpetaModelos);
    ~VisionLocal() override;

    Clasificado clasificar(ImagenAnalizada imagen) override;
    QList<QRectF> caras(const QImage &miniatura) override;
    std::optional<Huella> huella(const QImage &recorte, const QRect &cara) override;
    std::optional<float> distancia(const Huella &a, const Huella &b) override;
    QStringList leerTexto(const QImage &miniatura) override;

    // Whether the face-print model files are there to be loaded.
    bool hayModelos() const override;
    void soltar() override;
    int cargas() const override;
    // Face networks and OCR engines kept for the next call.
    int juegosGuardados() const;

    // Face detections that run at once, across every instance.
    static constexpr int kDetectoresALaVez = 2;
    // The most that ran at once since the last call.
    static int detectoresALaVezPico();

    // The labels that text alone says, from the recognised lines.
    static QList<Clasificacion> etiquetasDelTexto(const QStringList &lineas);
    // The labels that colours say, from the upright thumbnail, leaving out
    // the faces found in it (boxes as `caras` gives them) and what lies
    // around them.
    static QList<Clasificacion> etiquetasDeColor(const QImage &miniatura, bool conTexto,
                                                 const QList<QRectF> &caras = {});
    // A phone's screen, in either orientation.
    static bool tamanoDePantalla(const QSize &tamano);
    // The points the face aligner of the file `alineador` finds for the face
    // at `cara` (pixels) in `imagen`; none when the file cannot be read.
    static QList<QPoint> puntosDeCara(const QString &alineador, const QImage &imagen, const QRect &cara);

    // What the long steps (face detection, text reading) call between two
    // pieces of work that hold no lock of theirs: the program's
    // SegundoPlano::cederALaVentana, which a module cannot link to. Until it
    // is given, they go straight on.
    using Ceder = void (*)();
    static void ponerCesion(Ceder ceder);

private:
    // What the colour labels look at: the thumbnail made small.
    static QImage muestraDeColor(const QImage &miniatura);
    // The labels that colours say, from that sample.
    static QList<Clasificacion> etiquetasDeMuestra(const QImage &muestra, bool conTexto,
                                                   const QList<QRectF> &caras);

    QString modelos;
    std::unique_ptr<ReservasVision> reservas;
};
