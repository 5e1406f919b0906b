#pragma once

#include "platform/Vision.h"

#include <QColor>
#include <QHash>
#include <QMutex>
#include <QSize>

#include <functional>

// A vision backend that answers from a script. The pictures it is given are
// told apart by their colour: a test paints each photo in one flat colour and
// says what the backend answers for that colour. Safe on several threads.
class VisionGuionada : public Vision
{
public:
    struct Guion
    {
        QList<Clasificacion> clasificaciones;
        QList<QRectF> caras;            // normalised, origin bottom-left
        std::optional<Huella> huella;   // what a print of its largest face gives
        QStringList texto;
    };

    void poner(const QColor &color, const Guion &guion);
    // Distances by the first number of each print; a missing pair fails.
    void ponerDistancias(std::function<std::optional<float>(int, int)> d);

    // A print of the model's length whose first number is `id`.
    static Huella huellaDe(int id);
    // A flat picture of that colour written to `ruta`.
    static bool pintar(const QString &ruta, const QColor &color, QSize tamano = {64, 48});

    Clasificado clasificar(ImagenAnalizada imagen) override;
    QList<QRectF> caras(const QImage &miniatura) override;
    std::optional<Huella> huella(const QImage &recorte, const QRect &cara) override;
    std::optional<float> distancia(const Huella &a, const Huella &b) override;
    QStringList leerTexto(const QImage &miniatura) override;
    bool hayModelos() const override { return conModelos; }
    void soltar() override;
    // As a computer without the face-print model files.
    bool conModelos = true;

    // What was asked; a classification of a picture without faces reads
    // its text.
    int lecturasDeTexto() const;
    int clasificaciones() const;
    // How many classifications had been made each time what is kept was let go.
    QList<int> sueltas() const;
    QList<QSize> recortes() const;
    QList<QRect> carasEnRecorte() const;
    QList<QSize> tamanosOriginales() const;

private:
    Guion guion(const QImage &imagen) const;

    mutable QMutex cerrojo;
    QHash<QRgb, Guion> guiones;
    std::function<std::optional<float>(int, int)> distancias;
    int textos = 0;
    int clasificadas = 0;
    QList<int> soltadas;
    QList<QSize> tamRecortes;
    QList<QRect> carasRecorte;
    QList<QSize> originales;
};
