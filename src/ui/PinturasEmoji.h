#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <optional>

class QThreadPool;

// The pictures of a text's colour emoji, each drawn once and kept: in memory,
// and in the cache folder for every later viewer and start. Qt's font engine
// unpacks an emoji's picture (a compressed image) again each time it measures
// or draws it, on the thread that paints: a text of a thousand different
// emoji stalled the window for tenths of a second on every jump down it, so
// the pictures are drawn off the window's thread, save a few a paint draws
// itself within a small bound of time. Lives on the GUI thread.
class PinturasEmoji : public QObject
{
    Q_OBJECT
public:
    struct Pintura
    {
        QImage imagen;
        QPoint origen;  // where, in the picture, the emoji's whole-pixel place on the baseline falls
    };

    // Pictures of emoji as the emoji font `letra` draws them.
    explicit PinturasEmoji(const QFont &letra, QObject *padre = nullptr);
    ~PinturasEmoji() override;

    // The picture of `grafema` at `proporcion` device pixels to a pixel; a
    // null image while it is being made (then it is asked for before the
    // rest). `enPantalla`: asked by a paint that shows it, which draws a
    // missing picture itself while its turn of the event loop has spent
    // less than kAquiMs on them (and always its first kAquiAlMenos).
    Pintura pintura(const QString &grafema, qreal proporcion, bool enPantalla = false);
    // Asks for these pictures after those already asked for. The first
    // `enVista` of them are those a first screen may show: made at once, at
    // the window's priority, as those a paint asks for.
    void adelantar(const QStringList &grafemas, qreal proporcion, qsizetype enVista = 0);
    // Some picture asked for is not made yet.
    bool pendiente() const
    {
        return cargando || !cola.isEmpty() || !urgentes.isEmpty() || enMarchaVista > 0 || enMarchaFondo > 0;
    }
    // Whether the picture is at hand, without asking for it.
    bool tiene(const QString &grafema, qreal proporcion) const;

    // The pictures drawn on the calling thread, whichever it is: text may be
    // drawn on a QImage off the GUI thread. On a worker it stands aside
    // between two pictures while the window waits for a processor
    // (SegundoPlano::cederALaVentana): called holding no lock.
    static QHash<QString, Pintura> pintar(const QFont &letra, const QStringList &grafemas, qreal proporcion);
    // Whether the pictures taken from the colour font's own bitmaps were
    // found to be Qt's, pixel for pixel, for `letra` at `proporcion` (else
    // Qt draws them): none until its first picture is drawn.
    static std::optional<bool> comoQt(const QFont &letra, qreal proporcion);
    // How many of its pictures were drawn from the font; those read back
    // from the cache folder are not counted.
    qint64 dibujadas() const { return dibujadasDeLaLetra; }
    // Makes and keeps in the cache folder, below the window's priority and
    // one picture at a time, the pictures of every emoji of the colour font
    // at the size text in each of `letras` shows them, where the folder
    // lacks them: a person's first text or chat of emoji then opens with them
    // kept. Stops where it stands when the application ends. Counted among
    // the pictures handed over to be kept (esperarGuardadas).
    // When it is over, its thread keeps no face of the font open and its
    // heap's free pages are given back.
    static void calentar(const QList<QFont> &letras, qreal proporcion);
    // The faces of the colour font that threads drawing pictures hold open
    // now (each thread opens its own).
    static int carasAbiertas();
    // The pool the pictures a screen waits for are drawn in: a test holds
    // it to see in which order what is asked for is drawn.
    static QThreadPool &grupoDeLaVista();
    // Waits, at most `plazoMs`, until every picture handed over to be kept
    // (by any PinturasEmoji, a closed one too) is in its file; false when
    // the time ran out first.
    static bool esperarGuardadas(int plazoMs);
    // The pictures kept in `fichero` for the key `clave` (what they depend
    // on); none when it is not a regular file of ours written for that key,
    // or anything in it is not as written. The cache's own reader, for its
    // tests and harness.
    static std::optional<QHash<QString, Pintura>> leerGuardadas(const QString &fichero, const QByteArray &clave,
                                                               qreal proporcion);

    // Kept at most; a text holds a few thousand different emoji at most, and
    // past this the pictures are made again as they are seen.
    static constexpr qsizetype kMaximo = 6000;
    // Clear pixels around each picture, as the glyphs' edges are rounded out.
    static constexpr int kMargen = 4;
    // What a paint draws itself of the pictures it lacks: these at least,
    // more while it has spent less than this on them in its turn.
    static constexpr int kAquiAlMenos = 4;
    static constexpr int kAquiMs = 6;

Q_SIGNALS:
    // Pictures asked for have come: what shows them is drawn again.
    void llegaron();

private:
    void cambiarProporcion(qreal proporcion);
    void lanzar();
    void lanzarLote(const QStringList &lote, bool enVista, int prioridad);
    void recibir(quint64 tanda, bool enVista, const QHash<QString, Pintura> &nuevas);
    void recibirGuardadas(quint64 tanda, const QHash<QString, Pintura> &guardadas);
    void tomar(const QHash<QString, Pintura> &nuevas, bool nuevasDeVerdad);
    void avisar();
    void guardarLuego();
    void guardarYa();

    QFont letra;
    // Where its pictures are kept: the cache folder when it was made. A save
    // that runs late, below the window's priority, writes there still.
    QString carpeta;
    qreal proporcionActual = 0;  // none yet
    quint64 tanda = 0;           // bumped when the density changes: late results are dropped
    bool cargando = false;       // the kept pictures of this density are being read
    QHash<QString, Pintura> hechas;
    QHash<QString, Pintura> sinGuardar;
    QStringList cola;      // asked for ahead
    QList<std::pair<QString, int>> urgentes;  // asked for where they are drawn, and in which paint
    QSet<QString> pedidas;
    QSet<QString> enVista;
    QSet<QString> enCaminoVista;  // being drawn for the screen
    QSet<QString> enCaminoFondo;  // being drawn ahead
    int enMarchaVista = 0;        // batches being drawn
    int enMarchaFondo = 0;
    int turnoVista = 0;           // the paint asking: later ones go first in their pool
    bool lanzarLuego = false;     // a paint's asks are handed over after it
    qint64 dibujadasDeLaLetra = 0;
    QTimer guardado;
    QTimer aviso;
    QElapsedTimer ultimoAviso;
    // The paint's own drawing in this turn of the event loop.
    bool turnoAbierto = false;
    int aquiEnTurno = 0;
    QElapsedTimer turno;
};
