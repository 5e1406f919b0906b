#pragma once

#include "photoanalysis/FichaFoto.h"

#include <QEnableSharedFromThis>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The analysed photos of one folder, kept in ".indice-fotos.json" inside it so
// that each photo is analysed once. Loading, walking the folder, the analyses
// and every write of the file run off the GUI thread; the records, the
// progress and the running flag are published on the GUI thread only.
//
// Made through `crear`: a run keeps its index alive until it ends, so records
// analysed after the page that started it has gone still reach the file.
class IndiceFotos : public QObject, public QEnableSharedFromThis<IndiceFotos>
{
    Q_OBJECT
public:
    static QSharedPointer<IndiceFotos> crear(const QString &carpeta);
    ~IndiceFotos() override;

    const QList<FichaFoto> &fichas() const { return lista; }
    bool indexando() const { return corriendo; }
    int hechas() const { return hechasPublicadas; }
    int total() const { return totalCorrida; }
    const QString &carpeta() const { return carpetaIndice; }
    // The file has been read (or found missing); until then `fichas` is empty.
    bool cargado() const { return yaCargado; }
    // Its file was there and gave no records (damaged, no file, unreadable):
    // what it held is not known, until the next save has set it aside (it is
    // never written over).
    bool anteriorIlegible() const { return ilegible; }

    // One run over the photos that have no record yet; returns at once and
    // does nothing while a run goes on.
    void indexar();
    // One run over the photos that have faces and no face print, whose
    // records it replaces where they stand.
    void reanalizarSinHuella();
    // Both in one run: the faces page's way to have every face printed.
    void analizarCaras();
    // Changes each time the records change.
    int version() const { return versionLista; }

    QList<FichaFoto> buscar(const QString &consulta) const;
    // What `buscar` answers, over any records: safe on any thread.
    static QList<FichaFoto> filtrar(const QList<FichaFoto> &fichas, const QString &consulta);
    QList<FichaFoto> documentos() const;
    QList<FichaFoto> conCaras() const;

    static inline const QString nombreArchivo = QStringLiteral(".indice-fotos.json");

    // The photos under `carpeta` (any depth, nothing hidden, links only when
    // they lead to a file inside it) whose path is not in `excluir`.
    static QStringList listarFotos(const QString &carpeta, const QSet<QString> &excluir);
    static bool esFoto(const QString &ruta);
    // The records of a folder's index file that still name a photo inside the
    // folder. Damaged records are skipped, the good ones kept.
    struct Lectura
    {
        QList<FichaFoto> fichas;
        // Something is at the index's name and gave no records: no JSON
        // array at all, no regular file, too large, or unreadable.
        bool danado = false;
    };
    static Lectura leerArchivo(const QString &carpeta);
    // Analyses at a time for a number of processors.
    static int anchoPara(int procesadores);
    // Of a run of at most `ancho` analyses at a time, how many go on while
    // `otros` threads of other work want a processor too: those left free,
    // and never fewer than two thirds, so that on a machine as busy as it
    // has processors the analysis, at its moderate priority, still makes
    // over a quarter of the photos it makes on a quiet one (with half,
    // about a fifth).
    static int anchoOcupado(int ancho, int procesadores, double otros);
    // Of the `permitidos` analyses at a time the machine's load leaves, how
    // many go on when, of late, each worker got `parte` of the processor it
    // wanted (its processor time over that and its wait for one; negative:
    // not known yet). `estrecho` carries the choice from one call to the
    // next, so that the width does not swing.
    //
    // Where the kernel shares time between sessions or control groups, not
    // threads, a busy program of its own gets as much as all of ours
    // together: each worker then gets a small part of a processor, adds
    // next to nothing to the analysis, and thins our share on every
    // processor, so that the window, woken where a busy program runs, waits
    // behind it. Beside as many busy loops as processors, two workers made
    // more photos a second than seven (2.35 against 2.04) and the window's
    // longest wait fell from 80 to 25 ms. Where the kernel shares by thread,
    // each worker gets about half a processor beside a busy program, and
    // the load's width stands.
    static int anchoSegunParte(int permitidos, double parte, bool &estrecho);
    inline static constexpr double kParteEscasa = 0.3;
    inline static constexpr double kParteHolgada = 0.75;
    // How many times so far a run went down to two workers for that reason.
    static quint64 estrechadas();
    // Tests fix how many analyses run at a time; 0 goes back to the machine's.
    static void ponerAncho(int n);
    // How many threads of other work want a processor now, given how many of
    // the analysis' own are at work: from the system's count of runnable
    // threads. Tests put their own reading; none goes back to the system's.
    static double otrosEnMarcha(int propios);
    static void ponerCarga(std::function<double()> lectura);
    // Tests fix the part of the processor the workers are taken to get at
    // each photo (from 0 to 1); a negative one goes back to measuring it.
    static void ponerParte(double parte);
    // Waits up to `ms` for the index's own thread: its writes, and the
    // release of what an ended run held. For measuring what stays after.
    static bool esperarPropios(int ms);

    inline static constexpr int lote = 40;
    // Whether a run writes the file now, with `sinGuardar` records published
    // since its last write and `registros` in the index.
    static bool debeGuardar(int sinGuardar, int registros);

Q_SIGNALS:
    void cambiado();
    // A write of the file ended (after each published batch).
    void guardado(bool bien);

private:
    enum class Corre { nuevas, sinHuella, ambas };
    explicit IndiceFotos(const QString &carpeta);
    void empezar(Corre modo);
    void arrancar(Corre modo);
    void analizarTodas(const QStringList &rutas);
    void alTerminarUna(const std::optional<FichaFoto> &ficha);
    void publicar(bool ultima);
    void terminar();
    void guardar();

    QString carpetaIndice;
    QList<FichaFoto> lista;
    bool corriendo = false;
    int hechasPublicadas = 0;
    int totalCorrida = 0;
    bool yaCargado = false;
    bool archivoDanado = false;
    bool ilegible = false;
    int versionLista = 0;
    std::optional<Corre> pendiente; // a run asked for before the file was read

    struct Corrida;
    Corrida *corrida = nullptr;
    QSharedPointer<IndiceFotos> mantener;
};
