#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QTransform>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A premultiplied ARGB32 picture shrunk in both directions exactly as
// QImage::transformed(escala, Qt::SmoothTransformation) shrinks it, to the
// byte: the same area sampling, in the same integer steps, but with its
// tables made once for each size and kept by the thread, no image made for
// the result (it is written where the caller wants it), and the source read
// a row at a time as it is unpacked (its rows of palette indices too, so
// the whole picture is never written out). Whatever it does not make
// exactly (a scale of 1 or more either way, a flip, a rotation, a size out
// of its bounds) it declines, and the caller asks Qt.
namespace Reduccion {

// The size QImage::transformed gives a picture of `fuente` under the scale
// `escala` with Qt::SmoothTransformation; an empty size for any other
// transform.
QSize tamano(QSize fuente, const QTransform &escala);

// One shrink, made row by row on the thread that made it ready. Not to be
// shared between threads; cheap to keep (its buffers are kept between two
// pictures).
class Encogedor
{
public:
    // Readies the shrink of a picture of `fuente` by `escala`: false when it
    // is not one made here (then nothing else may be asked of it).
    bool empezar(QSize fuente, const QTransform &escala);
    QSize tamano() const { return QSize(ancho, alto); }
    // The source's size; empty when not ready.
    QSize origen() const { return enX && enY ? QSize(enX->fuente, enY->fuente) : QSize(); }

    // Row `y` of the source, every row in order from the first: its
    // premultiplied ARGB32 pixels.
    void fila(int y, const quint32 *pixeles);
    // The same row as indices into `paleta` (premultiplied ARGB32), set
    // once for the picture before its first row; an index not below
    // `colores` makes `fueraDePaleta` true, and what is shrunk no picture.
    void paleta(const std::array<quint32, 256> &tabla, int colores);
    void filaDeIndices(int y, const uchar *indices);
    bool fueraDePaleta() const { return fuera; }

    // The shrunk picture, written into `destino` (premultiplied ARGB32)
    // with its top left corner at `en`, what falls outside left out. After
    // the source's last row.
    void escribir(QImage &destino, QPoint en) const;

    // Along one direction: which source pixels make each pixel of the
    // result, and with which weights (out of 1 << 14).
    struct Eje
    {
        int fuente = 0;
        int destino = 0;
        struct Tramo
        {
            int desde = 0;         // the first source pixel
            int hasta = 0;         // the last, past the first
            quint32 primero = 0;  // its first pixel's weight,
            quint32 ultimo = 0;   // its last's;
        };
        std::vector<Tramo> tramos;
        quint32 paso = 0;  // each between weighs this
        // For each source pixel, the results it has a part in
        // (`partes[inicio[i]]` up to `partes[inicio[i + 1]]`): the result's
        // index and the weight.
        std::vector<int> inicio;
        std::vector<std::pair<int, quint32>> partes;
    };

    // A result's sums, two of the pixel's four bytes in each 64-bit word, in
    // 32-bit fields: B and R in `par`, G and A in `impar`. They stay inside
    // their fields: a result's weights add up to 1 << 14.
    struct Par
    {
        quint64 par = 0;
        quint64 impar = 0;
    };

private:
    template<class Pixel>
    void sumarFila(int y, const Pixel &pixel);

    std::shared_ptr<const Eje> enX;
    std::shared_ptr<const Eje> enY;
    int ancho = 0;
    int alto = 0;
    bool fuera = false;
    int colores = 0;
    // Each palette entry spread out: its bytes B, G, R, A in 16-bit fields.
    std::array<quint64, 256> paletaAbierta{};
    // The result's pixels so far: the source rows weighed by their own
    // weight, and those that weigh `paso` summed to be weighed at the end
    // (the same integer).
    std::vector<Par> sumas;
    std::vector<Par> enteras;
    std::vector<Par> deLaFila;  // the row's part in each result
};

// Lets go of the tables the calling thread kept for each size (an
// Encogedor keeps those it holds).
void soltarHilo();

// The whole shrink of `fuente` (premultiplied ARGB32) into an image of its
// own: a null image when it is not one made here.
QImage encoger(const QImage &fuente, const QTransform &escala);

}
